#include "cli/picture_files.h"

#include "cli/interruption.h"
#include "cli/messages.h"
#include "engine/metadata.h"
#include "cli/selection_image.h"
#include "engine/read_picture.h"
#include "engine/save_image.h"

namespace {

bool failed(const std::string &file, GError *error)
{
    const bool exists = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_EXIST);
    print_error(shown_name(file) + ": " + error->message + (exists ? " (--overwrite replaces it)" : ""));
    g_error_free(error);
    return false;
}

std::string problem_line(const PictureFile &read)
{
    switch (read.status) {
    case ReadStatus::incomplete:
        return "incomplete picture: " + read.problem;
    case ReadStatus::too_large:
        return read.problem + " (--max-megapixels changes the limit)";
    default:
        return read.problem;
    }
}

bool encode_output(const Job &job, const CommandLine &command_line, const GdkPixbuf *retouched,
                   const std::string &icc_profile, FileData &encoded)
{
    RetouchedOutput output;
    output.type = output_type_for_file(job.output.c_str());
    output.quality = command_line.quality;
    output.strip = command_line.strip;
    output.metadata.icc_profile = icc_profile;
    output.metadata.exif_source = output.type == "jpeg" ? job.input : "";
    output.metadata.width = gdk_pixbuf_get_width(retouched);
    output.metadata.height = gdk_pixbuf_get_height(retouched);
    EncodeStep failed_step;
    GError *error = nullptr;
    if (!encode_retouched_picture(retouched, output, encoded, failed_step, &error))
        return failed(failed_step == EncodeStep::encoding ? job.output : job.input, error);
    return true;
}

} // namespace

PixbufPtr read_input(const std::string &file, const CommandLine &command_line, std::string *icc_profile)
{
    PictureFile read = read_picture_file(file, command_line.max_megapixels);
    if (read.status != ReadStatus::complete) {
        print_error(shown_name(file) + ": " + problem_line(read));
        return nullptr;
    }
    if (!command_line.quiet)
        for (const std::string &note : read.notes)
            print_error(shown_name(file) + ": " + note);
    if (icc_profile)
        *icc_profile = read.icc_profile;
    PixbufPtr picture(gdk_pixbuf_apply_embedded_orientation(read.picture.get()));
    if (!picture)
        print_error(shown_name(file) + ": not enough memory to turn the picture upright");
    return picture;
}

bool write_outputs(const Job &job, const CommandLine &command_line, const GdkPixbuf *retouched,
                   const std::string &icc_profile, const std::vector<guint8> &selection)
{
    std::vector<OutputFile> files(1);
    files[0].name = job.output;
    if (!encode_output(job, command_line, retouched, icc_profile, files[0].data))
        return false;
    GError *error = nullptr;
    if (!job.selection.empty()) {
        files.push_back({job.selection, {}});
        if (!encode_selection_png(selection, gdk_pixbuf_get_width(retouched), gdk_pixbuf_get_height(retouched),
                                  files.back().data, &error))
            return failed(job.selection, error);
    }
    const auto writing = hold_off_interruptions();
    std::string failed_file;
    if (!write_files_together(files, command_line.overwrite, failed_file, &error))
        return failed(failed_file, error);
    return true;
}
