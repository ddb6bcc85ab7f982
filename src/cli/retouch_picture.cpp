#include "cli/retouch_picture.h"

#include <optional>
#include <tuple>

#include "cli/messages.h"
#include "cli/picture_files.h"
#include "core/work_crew.h"
#include "files/read_picture.h"
#include "retouch/full_retouch.h"
#include "retouch/preview.h"

namespace {

// The canvas buffer the window's loader fits a picture to.
constexpr int PREVIEW_DISPLAY_WIDTH = 640;
constexpr int PREVIEW_DISPLAY_HEIGHT = 480;

// The working copy: the whole upright picture, or with --preview the window's reduced copy.
PixbufPtr working_copy(const CommandLine &command_line, PixbufPtr picture, ParameterValues &values)
{
    if (!command_line.preview)
        return picture;
    const PreviewFit fit = fit_preview(gdk_pixbuf_get_width(picture.get()),
                                       gdk_pixbuf_get_height(picture.get()), PREVIEW_DISPLAY_WIDTH,
                                       PREVIEW_DISPLAY_HEIGHT);
    values[std::size_t(ParameterId::speed_up)] = fit.speed_up;
    return scale_to_working_size(picture.get(), fit.speed_up);
}

// The picture streamed from its file through the retouch into its output, when nothing asks for
// it whole: a JPEG or PNG upright as stored, written as JPEG or PNG.  Masks are scaled to it row
// by row, and a picture with alpha written as JPEG is flattened row by row.  The picture is read
// whole where its first row written needs more than its first rows read (an EXIF turn: a quarter
// turn's first row is a column), where the faces are found on it, and where --preview reduces it.
// False when it is read whole instead.
bool streams(const Job &job, const CommandLine &command_line, const OpenedRows &rows)
{
    return rows.opening == RowOpening::opened && rows.reader->info.orientation == 1 &&
           !command_line.preview && !command_line.faces &&
           encoded_in_rows(output_type_for_file(job.output.c_str()));
}

// The selection plane encoded as its rows leave stage A, into memory, on a thread of its own:
// stage A's thread sets the pace of the whole run.  It is written beside the picture once the
// picture is.
struct SelectionInRows {
    std::string bytes;
    GError *error = nullptr; // the encoder's first
    GreyPngRows png;
    RowHandOver rows;

    SelectionInRows(int width, int height)
        : png(width, height,
              [this](const char *data, gsize size, GError **) {
                  bytes.append(data, size);
                  return true;
              }),
          // After a failure the encoder refuses every row and keeps the first error.
          rows(std::size_t(width), [this](const guint8 *row) { png.write_row(row, &error); })
    {}
    ~SelectionInRows() { g_clear_error(&error); }
    SelectionInRows(const SelectionInRows &) = delete;
    SelectionInRows &operator=(const SelectionInRows &) = delete;

    bool write(FileWriter &file, GError **file_error)
    {
        rows.finish();
        if (!png.finish(&error)) {
            g_propagate_error(file_error, error);
            error = nullptr;
            return false;
        }
        return file.write(bytes.data(), bytes.size(), file_error);
    }
};

bool masks_for_picture(const Masks &masks, const Job &job, int width, int height, int orientation,
                       PixbufPtr &add, PixbufPtr &remove);

bool retouch_in_rows(const Job &job, const CommandLine &command_line, const Masks &masks,
                     FullRetouchRequest request, RowReader &reader)
{
    PixbufPtr add_mask;
    PixbufPtr remove_mask;
    if (!masks_for_picture(masks, job, reader.info.width, reader.info.height, 1, add_mask, remove_mask))
        return false;
    request.add_mask = add_mask.get();
    request.remove_mask = remove_mask.get();
    print_notes(job.input, reader.info.notes, command_line);
    const RetouchedOutput output =
        retouched_output(job, command_line, reader.info.width, reader.info.height, reader.info.icc_profile);
    std::optional<SelectionInRows> selection;
    std::function<bool(FileWriter &, GError **)> write_selection;
    if (!job.selection.empty()) {
        selection.emplace(reader.info.width, reader.info.height);
        request.selection_rows = [&](int, const guint8 *row) { selection->rows.give(row); };
        write_selection = [&](FileWriter &file, GError **error) { return selection->write(file, error); };
    }
    return write_in_rows(
        job, command_line,
        [&](FileWriter &file, GError **error) {
            return retouch_in_rows(reader, request, output, file.sink(), error);
        },
        write_selection);
}

} // namespace

bool picture_streams(const Job &job, const CommandLine &command_line)
{
    return streams(job, command_line, open_picture_in_rows(job.input, command_line.max_megapixels).rows);
}

bool read_masks(const CommandLine &command_line, Masks &masks)
{
    masks.add_file = command_line.add_mask;
    masks.remove_file = command_line.remove_mask;
    for (auto [file, mask] : {std::pair{&command_line.add_mask, &masks.add},
                              std::pair{&command_line.remove_mask, &masks.remove}}) {
        if (file->empty())
            continue;
        *mask = read_input(*file, command_line);
        if (!mask->upright)
            return false;
    }
    return true;
}

namespace {

// True when a mask of `width` x `height` is the picture scaled by one factor, each side rounded
// to within a pixel.
bool proportions_fit(int width, int height, int picture_width, int picture_height)
{
    return (width - 1.0) / picture_width <= (height + 1.0) / picture_height &&
           (height - 1.0) / picture_height <= (width + 1.0) / picture_width;
}

PixbufPtr reference(const PixbufPtr &picture)
{
    return PixbufPtr(GDK_PIXBUF(g_object_ref(picture.get())));
}

// The picture turned as the EXIF orientation turns a photograph upright.
PixbufPtr turned_by_orientation(const GdkPixbuf *picture, int orientation)
{
    PixbufPtr copy(gdk_pixbuf_copy(picture));
    if (!copy)
        return nullptr;
    gdk_pixbuf_set_option(copy.get(), "orientation", std::to_string(orientation).c_str());
    return PixbufPtr(gdk_pixbuf_apply_embedded_orientation(copy.get()));
}

} // namespace

PixbufPtr mask_for_picture(const InputPicture &mask, const std::string &file, int width, int height,
                           int orientation, std::string &problem)
{
    if (!mask.upright)
        return nullptr;
    const int mask_width = gdk_pixbuf_get_width(mask.upright.get());
    const int mask_height = gdk_pixbuf_get_height(mask.upright.get());
    if (proportions_fit(mask_width, mask_height, width, height))
        return reference(mask.upright);
    const bool sideways = orientation >= 5;
    const int stored_width = sideways ? height : width;
    const int stored_height = sideways ? width : height;
    if (orientation > 1 && proportions_fit(gdk_pixbuf_get_width(mask.stored.get()),
                                           gdk_pixbuf_get_height(mask.stored.get()), stored_width, stored_height)) {
        PixbufPtr turned = turned_by_orientation(mask.stored.get(), orientation);
        if (!turned)
            problem = "not enough memory to turn the mask " + shown_name(file);
        return turned;
    }
    problem = text_printf("the mask %s (%d x %d pixels) does not fit: a mask is meant upright, as the picture is "
                          "shown, with the proportions of %d x %d pixels",
                          shown_name(file).c_str(), mask_width, mask_height, width, height);
    if (orientation > 1)
        problem += text_printf(", or as the picture is stored, %d x %d pixels", stored_width, stored_height);
    return nullptr;
}

namespace {

// Both masks for the upright picture of this size, turned from its stored one by `orientation`;
// false after printing why one does not fit.
bool masks_for_picture(const Masks &masks, const Job &job, int width, int height, int orientation,
                       PixbufPtr &add, PixbufPtr &remove)
{
    for (auto [mask, file, chosen] : {std::tuple{&masks.add, &masks.add_file, &add},
                                      std::tuple{&masks.remove, &masks.remove_file, &remove}}) {
        std::string problem;
        *chosen = mask_for_picture(*mask, *file, width, height, orientation, problem);
        if (!problem.empty()) {
            print_error(shown_name(job.input) + ": " + problem);
            return false;
        }
    }
    return true;
}

} // namespace

bool retouch_picture(const Job &job, const CommandLine &command_line, const Masks &masks, FaceFinder *finder,
                     int threads)
{
    const ReportingTo reporting(reporter_for(&job.input));
    if (!job.conflict.empty()) {
        print_error(shown_name(job.input) + ": " + job.conflict);
        return false;
    }
    FullRetouchRequest request;
    request.values = command_line.parameters;
    request.threads = threads;
    request.reporter = reporter_for(&job.input);
    PictureInRows opened = open_picture_in_rows(job.input, command_line.max_megapixels);
    if (streams(job, command_line, opened.rows))
        return retouch_in_rows(job, command_line, masks, request, *opened.rows.reader);
    opened.rows.reader.reset();
    InputPicture input = read_input(job.input, command_line);
    PixbufPtr add_mask;
    PixbufPtr remove_mask;
    if (!input.upright || !masks_for_picture(masks, job, gdk_pixbuf_get_width(input.upright.get()),
                                             gdk_pixbuf_get_height(input.upright.get()), input.orientation,
                                             add_mask, remove_mask))
        return false;
    input.stored.reset();
    PixbufPtr working = working_copy(command_line, std::move(input.upright), request.values);
    if (!working)
        return false;
    request.picture = working.get();
    request.add_mask = add_mask.get();
    request.remove_mask = remove_mask.get();
    request.want_selection = !job.selection.empty();
    const FaceSkinModel faces = picture_faces(finder, working.get());
    const SkinModel model = skin_model_with(&faces);
    request.model = &model;
    const FullRetouchResult result = retouch_full_picture(request);
    if (!result.ok)
        return false;
    // The photograph's pixels are no longer needed while the retouched picture is written.
    working.reset();
    return write_outputs(job, command_line, result.retouched.get(), input.icc_profile, result.selection);
}
