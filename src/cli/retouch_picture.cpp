#include "cli/retouch_picture.h"

#include "cli/messages.h"
#include "cli/picture_files.h"
#include "files/read_picture.h"
#include "retouch/full_retouch.h"
#include "retouch/preview.h"

namespace {

// The canvas buffer the window's loader fits a picture to.
constexpr int PREVIEW_DISPLAY_WIDTH = 640;
constexpr int PREVIEW_DISPLAY_HEIGHT = 480;

// The working copy: the whole upright picture, or with --preview the window's reduced copy.
PixbufPtr working_copy(const Job &job, const CommandLine &command_line, ParameterValues &values,
                       std::string &icc_profile)
{
    PixbufPtr picture = read_input(job.input, command_line, &icc_profile);
    if (!picture)
        return nullptr;
    if (!command_line.preview)
        return picture;
    const PreviewFit fit = fit_preview(gdk_pixbuf_get_width(picture.get()),
                                       gdk_pixbuf_get_height(picture.get()), PREVIEW_DISPLAY_WIDTH,
                                       PREVIEW_DISPLAY_HEIGHT);
    values[std::size_t(ParameterId::speed_up)] = fit.speed_up;
    return scale_to_working_size(picture.get(), fit.speed_up);
}

// The picture streamed from its file through the retouch into its output, when nothing asks for
// it whole: no preview, selection or faces, a JPEG or PNG upright as stored, written as JPEG or PNG.
// An EXIF turn needs the whole picture before its first row can be written; the picture is then
// read whole.  False when it is read whole instead.
bool streams(const Job &job, const CommandLine &command_line, const OpenedRows &rows)
{
    return rows.opening == RowOpening::opened && rows.reader->info.orientation == 1 &&
           !command_line.preview && job.selection.empty() && !command_line.faces &&
           encoded_in_rows(output_type_for_file(job.output.c_str()));
}

bool retouch_in_rows(const Job &job, const CommandLine &command_line, FullRetouchRequest request,
                     RowReader &reader)
{
    print_notes(job.input, command_line, reader.info.notes);
    const RetouchedOutput output =
        retouched_output(job, command_line, reader.info.width, reader.info.height, reader.info.icc_profile);
    return write_in_rows(job, command_line, [&](FileWriter &file, GError **error) {
        return retouch_in_rows(reader, request, output, file.sink(), error);
    });
}

} // namespace

bool picture_streams(const Job &job, const CommandLine &command_line)
{
    return streams(job, command_line, open_picture_in_rows(job.input, command_line.max_megapixels).rows);
}

bool read_masks(const CommandLine &command_line, Masks &masks)
{
    for (auto [file, mask] : {std::pair{&command_line.add_mask, &masks.add},
                              std::pair{&command_line.remove_mask, &masks.remove}}) {
        if (file->empty())
            continue;
        *mask = read_input(*file, command_line);
        if (!*mask)
            return false;
    }
    return true;
}

bool retouch_picture(const Job &job, const CommandLine &command_line, const Masks &masks, FaceFinder *finder,
                     int threads)
{
    ReportingFor reporting(job.input);
    if (!job.conflict.empty()) {
        print_error(shown_name(job.input) + ": " + job.conflict);
        return false;
    }
    FullRetouchRequest request;
    request.values = command_line.parameters;
    request.add_mask = masks.add.get();
    request.remove_mask = masks.remove.get();
    request.threads = threads;
    PictureInRows opened = open_picture_in_rows(job.input, command_line.max_megapixels);
    if (streams(job, command_line, opened.rows))
        return retouch_in_rows(job, command_line, request, *opened.rows.reader);
    opened.rows.reader.reset();
    std::string icc_profile;
    PixbufPtr working = working_copy(job, command_line, request.values, icc_profile);
    if (!working)
        return false;
    request.picture = working.get();
    request.want_selection = !job.selection.empty();
    const FaceSkinModel faces =
        finder ? learn_picture_skin(*finder, working.get(), builtin_skin_model()) : FaceSkinModel{};
    SkinModel model = builtin_skin_model();
    model.faces = &faces;
    request.model = &model;
    const FullRetouchResult result = retouch_full_picture(request);
    if (!result.ok)
        return false;
    // The photograph's pixels are no longer needed while the retouched picture is written.
    working.reset();
    return write_outputs(job, command_line, result.retouched.get(), icc_profile, result.selection);
}
