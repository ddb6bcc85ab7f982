#include "cli/retouch_picture.h"

#include <tuple>

#include "cli/interruption.h"
#include "cli/messages.h"

namespace {

// The job's picture and outputs as the command line names them.  The picture streams from its
// file through the retouch into its output where it can (files/picture_job.h): its masks scaled
// row by row, its selection encoded as it is found, and a picture with alpha written as JPEG
// flattened row by row.
PictureJob picture_job_for(const Job &job, const CommandLine &command_line)
{
    PictureJob picture;
    picture.input = job.input;
    picture.max_megapixels = command_line.max_megapixels;
    picture.streams = true;
    picture.preview = command_line.preview;
    picture.retouch.values = command_line.parameters;
    picture.output = job.output;
    picture.format = output_format(job, command_line);
    picture.selection = job.selection;
    picture.replace = command_line.overwrite;
    return picture;
}

} // namespace

bool picture_streams(const Job &job, const CommandLine &command_line)
{
    // The face finder is each worker's own; a picture whose faces are learnt is read whole.
    return !command_line.faces && job_streams_file(picture_job_for(job, command_line));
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

PixbufPtr mask_for_picture(const UprightPicture &mask, const std::string &file, int width, int height,
                           int orientation, std::string &problem)
{
    if (!mask.upright)
        return nullptr;
    const int mask_width = gdk_pixbuf_get_width(mask.upright.get());
    const int mask_height = gdk_pixbuf_get_height(mask.upright.get());
    if (proportions_fit(mask_width, mask_height, width, height))
        return another_reference(mask.upright);
    const bool sideways = orientation >= 5;
    const int stored_width = sideways ? height : width;
    const int stored_height = sideways ? width : height;
    const GdkPixbuf *stored = mask.read.picture.get();
    if (orientation > 1 && proportions_fit(gdk_pixbuf_get_width(stored), gdk_pixbuf_get_height(stored),
                                           stored_width, stored_height)) {
        PixbufPtr turned = turned_by_orientation(stored, orientation);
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
    PictureJob picture = picture_job_for(job, command_line);
    if (masks.add.upright || masks.remove.upright)
        picture.fit_masks = [&](int width, int height, int orientation, PixbufPtr &add, PixbufPtr &remove) {
            return masks_for_picture(masks, job, width, height, orientation, add, remove);
        };
    picture.faces = finder;
    picture.retouch.threads = threads;
    picture.retouch.reporter = reporter_for(&job.input);
    picture.note = [&](const std::string &note) { print_note(job.input, note, command_line); };
    // An interruption waits until the files are written or removed again.
    picture.hold_while_writing = [] {
        return std::make_shared<std::shared_lock<std::shared_mutex>>(hold_off_interruptions());
    };
    GError *error = nullptr;
    const PictureJobResult result = run_picture_job(picture, &error);
    return print_job_end(job, command_line, result, error);
}
