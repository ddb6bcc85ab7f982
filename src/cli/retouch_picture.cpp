#include "cli/retouch_picture.h"

#include "cli/messages.h"
#include "cli/picture_files.h"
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

} // namespace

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
    const ReportingTo reporting(reporter_for(&job.input));
    if (!job.conflict.empty()) {
        print_error(shown_name(job.input) + ": " + job.conflict);
        return false;
    }
    FullRetouchRequest request;
    request.values = command_line.parameters;
    std::string icc_profile;
    PixbufPtr working = working_copy(job, command_line, request.values, icc_profile);
    if (!working)
        return false;
    request.picture = working.get();
    request.add_mask = masks.add.get();
    request.remove_mask = masks.remove.get();
    request.want_selection = !job.selection.empty();
    const FaceSkinModel faces = picture_faces(finder, working.get());
    const SkinModel model = skin_model_with(&faces);
    request.model = &model;
    request.threads = threads;
    request.reporter = reporter_for(&job.input);
    const FullRetouchResult result = retouch_full_picture(request);
    if (!result.ok)
        return false;
    // The photograph's pixels are no longer needed while the retouched picture is written.
    working.reset();
    return write_outputs(job, command_line, result.retouched.get(), icc_profile, result.selection);
}
