#include "cli/picture_files.h"

#include <algorithm>
#include <cstdlib>

#include "cli/interruption.h"
#include "cli/messages.h"
#include "files/metadata.h"
#include "cli/selection_image.h"
#include "files/read_picture.h"
#include "files/save_image.h"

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

} // namespace

RetouchedOutput retouched_output(const Job &job, const CommandLine &command_line, int width, int height,
                                 const std::string &icc_profile)
{
    RetouchedOutput output;
    output.type = output_type_for_file(job.output.c_str());
    output.quality = command_line.quality;
    output.strip = command_line.strip;
    output.metadata.icc_profile = icc_profile;
    output.metadata.exif_source = job.input;
    output.metadata.width = width;
    output.metadata.height = height;
    return output;
}

// Said once for a picture with transparency written in a type that keeps none.
std::string flattened_note(const std::string &type)
{
    return "the transparent parts are flattened over white: " + std::string(type == "jpeg" ? "JPEG" : "BMP") +
           " keeps no transparency (PNG, TIFF and ICO do)";
}

void print_notes(const std::string &file, const std::vector<std::string> &notes, const CommandLine &command_line)
{
    if (!command_line.quiet)
        for (const std::string &note : notes)
            print_error(shown_name(file) + ": " + note);
}

void print_unreadable(const std::string &file, const PictureFile &read)
{
    print_error(shown_name(file) + ": " + problem_line(read));
}

InputPicture read_input(const std::string &file, const CommandLine &command_line)
{
    InputPicture input;
    PictureFile read = read_picture_file(file, command_line.max_megapixels);
    if (read.status != ReadStatus::complete) {
        print_unreadable(file, read);
        return input;
    }
    print_notes(file, read.notes, command_line);
    input.icc_profile = read.icc_profile;
    const gchar *orientation = gdk_pixbuf_get_option(read.picture.get(), "orientation");
    input.orientation = orientation ? std::clamp(std::atoi(orientation), 1, 8) : 1;
    input.upright.reset(gdk_pixbuf_apply_embedded_orientation(read.picture.get()));
    if (!input.upright)
        print_error(shown_name(file) + ": not enough memory to turn the picture upright");
    input.stored = std::move(read.picture);
    return input;
}

bool write_outputs(const Job &job, const CommandLine &command_line, const GdkPixbuf *retouched,
                   const std::string &icc_profile, const std::vector<guint8> &selection)
{
    std::vector<OutputFile> files;
    if (!job.selection.empty())
        files.push_back({job.selection, [&](FileWriter &file, GError **error) {
                             FileData encoded;
                             return encode_selection_png(selection, gdk_pixbuf_get_width(retouched),
                                                         gdk_pixbuf_get_height(retouched), encoded, error) &&
                                    file.write(encoded.bytes.get(), encoded.size, error);
                         }});
    // The picture is encoded straight into its file, and comes last: it needs no copy kept to
    // restore on failure.
    const RetouchedOutput output = retouched_output(job, command_line, gdk_pixbuf_get_width(retouched),
                                                    gdk_pixbuf_get_height(retouched), icc_profile);
    EncodeStep failed_step = EncodeStep::encoding;
    std::vector<std::string> notes;
    files.push_back({job.output, [&](FileWriter &file, GError **error) {
                         return write_retouched_picture(retouched, output, file.sink(), failed_step, notes, error);
                     }});
    GError *error = nullptr;
    std::string failed_file;
    // An interruption waits until the files are written or removed again.
    const auto writing = hold_off_interruptions();
    const bool written = write_files_together(files, command_line.overwrite, failed_file, &error);
    print_notes(job.input, notes, command_line);
    if (written) {
        if (flattens_transparency(retouched, output.type) && !command_line.quiet)
            print_error(shown_name(job.input) + ": " + flattened_note(output.type));
        return true;
    }
    const bool metadata = failed_file == job.output && failed_step == EncodeStep::metadata;
    return failed(metadata ? job.input : failed_file, error);
}

bool write_in_rows(const Job &job, const CommandLine &command_line,
                   const std::function<RowsResult(FileWriter &file, GError **error)> &retouch,
                   const std::function<bool(FileWriter &file, GError **error)> &write_selection)
{
    RowsResult result;
    std::vector<OutputFile> files = {{job.output, [&](FileWriter &file, GError **error) {
                                          result = retouch(file, error);
                                          return result.end == RowsEnd::written;
                                      }}};
    if (write_selection)
        files.push_back({job.selection, write_selection});
    GError *error = nullptr;
    std::string failed_file;
    // The picture is written while it is retouched: an interruption waits until it is written or
    // removed again.
    const auto writing = hold_off_interruptions();
    const bool written = write_files_together(files, command_line.overwrite, failed_file, &error);
    print_notes(job.input, result.notes, command_line);
    if (written) {
        if (result.flattened && !command_line.quiet)
            print_error(shown_name(job.input) + ": " + flattened_note(output_type_for_file(job.output.c_str())));
        return true;
    }
    if (result.end == RowsEnd::incomplete) {
        g_clear_error(&error);
        PictureFile read;
        read.status = ReadStatus::incomplete;
        read.problem = result.problem;
        print_unreadable(job.input, read);
        return false;
    }
    if (!error) // the retouch reported why
        return false;
    const bool metadata = result.end == RowsEnd::unwritten && result.failed_step == EncodeStep::metadata;
    return failed(metadata ? job.input : failed_file, error);
}
