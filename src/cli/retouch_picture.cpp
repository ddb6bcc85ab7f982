#include "cli/retouch_picture.h"

#include "cli/messages.h"
#include "cli/picture_files.h"
#include "engine/pipeline.h"
#include "engine/preview.h"

namespace {

// The canvas buffer the window's loader fits a picture to.
constexpr int PREVIEW_DISPLAY_WIDTH = 640;
constexpr int PREVIEW_DISPLAY_HEIGHT = 480;

// 1.0 where the mask is white, scaled to the map's size by nearest neighbour; elsewhere the
// map keeps its neutral 0.5.
void mark_white(const GdkPixbuf *mask, ProbMap &map)
{
    PixbufPtr scaled(gdk_pixbuf_scale_simple(mask, map.width, map.height, GDK_INTERP_NEAREST));
    if (!scaled) {
        reportf(ReportKind::error, "Not enough memory for a %d x %d mask.\n", map.width, map.height);
        return;
    }
    const ImageView view = image_view(scaled.get());
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const guchar *p = view.row(y) + x * view.channels;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                probmap_set(map, x, y, 1.0);
        }
}

// The working copy: the whole upright picture, or with --preview the window's reduced copy.
PixbufPtr working_copy(const Job &job, const CommandLine &command_line, RetouchState &state,
                       std::string &icc_profile)
{
    PixbufPtr picture = read_input(job.input, command_line, !command_line.preview, &icc_profile);
    if (!picture)
        return nullptr;
    if (!command_line.preview)
        return picture;
    const PreviewFit fit = fit_preview(gdk_pixbuf_get_width(picture.get()),
                                       gdk_pixbuf_get_height(picture.get()), PREVIEW_DISPLAY_WIDTH,
                                       PREVIEW_DISPLAY_HEIGHT);
    apply_parameter(state, ParameterId::speed_up, fit.speed_up);
    return scale_to_working_size(picture.get(), fit.speed_up);
}

} // namespace

bool read_masks(const CommandLine &command_line, Masks &masks)
{
    for (auto [file, mask] : {std::pair{&command_line.add_mask, &masks.add},
                              std::pair{&command_line.remove_mask, &masks.remove}}) {
        if (file->empty())
            continue;
        *mask = read_input(*file, command_line, !command_line.preview);
        if (!*mask)
            return false;
    }
    return true;
}

bool retouch_picture(const Job &job, const CommandLine &command_line, const Masks &masks)
{
    ReportingFor reporting(job.input);
    if (!job.conflict.empty()) {
        print_error(shown_name(job.input) + ": " + job.conflict);
        return false;
    }
    RetouchState state;
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        apply_parameter(state, parameter.id, command_line.parameters[std::size_t(parameter.id)]);
    std::string icc_profile;
    PixbufPtr working = working_copy(job, command_line, state, icc_profile);
    if (!working || !set_working_image(state, std::move(working)))
        return false;
    if (masks.add)
        mark_white(masks.add.get(), state.add_mask);
    if (masks.remove)
        mark_white(masks.remove.get(), state.remove_mask);
    update_skin_selection(state);
    update_transformed_image(state);
    if (reporting.errors_reported() > 0)
        return false;
    return write_outputs(job, command_line, state.transformed_image.get(), icc_profile, state.weight_map);
}
