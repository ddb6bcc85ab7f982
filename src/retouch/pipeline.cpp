#include "retouch/pipeline.h"

#include <algorithm>
#include <functional>

#include "retouch/bands.h"
#include "retouch/blend.h"
#include "core/report.h"
#include "core/work_crew.h"
#include "skin/skin_model.h"

namespace {

constexpr double NEUTRAL_MASK = 0.5;

// The overlay transparent white and the masks that need it neutral.
void fill_retouch_buffers(RetouchState &state, bool masks)
{
    const ImageView overlay = image_view(state.skin_overlay.get());
    ProbMap *const mask_maps[] = {&state.add_mask, &state.remove_mask};
    on_every_core(state.working_height, state.threads, masks ? 3 : 1, [&](int kind, int y0, int y1) {
        if (kind > 0) {
            ProbMap &map = *mask_maps[kind - 1];
            std::fill(probmap_row(map, y0), probmap_row(map, y1), NEUTRAL_MASK);
            return;
        }
        for (int y = y0; y < y1; ++y) {
            guchar *pixel = overlay.row(y);
            for (int x = 0; x < overlay.width; ++x, pixel += 4) {
                pixel[0] = pixel[1] = pixel[2] = 0xff;
                pixel[3] = 0;
            }
        }
    });
}

bool has_size(const ProbMap &map, int width, int height)
{
    return map.values && map.width == width && map.height == height;
}

} // namespace

bool allocate_retouch_buffers(RetouchState &state)
{
    return allocate_retouch_buffers(state, ProbMap(), ProbMap());
}

bool allocate_retouch_buffers(RetouchState &state, ProbMap add_mask, ProbMap remove_mask)
{
    const int w = state.working_width;
    const int h = state.working_height;
    // Old buffers go first, so that old and new never take memory together.
    state.skin_overlay.reset();
    state.smoothed_image.reset();
    state.transformed_image.reset();
    const bool kept = has_size(add_mask, w, h) && has_size(remove_mask, w, h);
    if (kept) {
        state.add_mask = std::move(add_mask);
        state.remove_mask = std::move(remove_mask);
    }
    state.skin_overlay = new_image(w, h, true);
    state.smoothed_image = new_image(w, h, false);
    state.transformed_image = new_image(w, h, false);
    // The skin and weight maps start at 0.0: defined contents before the first classification,
    // which may refuse the picture.
    const bool maps = probmap_init_zeroed(state.skin_map, w, h) && probmap_init_zeroed(state.weight_map, w, h) &&
                      (kept || (probmap_init(state.add_mask, w, h) && probmap_init(state.remove_mask, w, h)));
    if (!maps || !state.skin_overlay || !state.smoothed_image || !state.transformed_image) {
        state.skin_overlay.reset();
        state.smoothed_image.reset();
        state.transformed_image.reset();
        for (ProbMap *map : {&state.skin_map, &state.weight_map, &state.add_mask, &state.remove_mask})
            probmap_destroy(*map);
        return false;
    }
    fill_retouch_buffers(state, !kept);
    return true;
}

bool set_working_image(RetouchState &state, PixbufPtr image)
{
    // A picture whose copy could not be made has been reported already; without a working image
    // the stages leave everything alone.
    if (!image) {
        state.working_image.reset();
        return false;
    }
    state.working_width = gdk_pixbuf_get_width(image.get());
    state.working_height = gdk_pixbuf_get_height(image.get());
    state.working_image = std::move(image);
    return allocate_retouch_buffers(state);
}

bool retouch_buffers_ready(const RetouchState &state)
{
    const int w = state.working_width;
    const int h = state.working_height;
    auto image_ok = [w, h](const PixbufPtr &image) {
        return image && gdk_pixbuf_get_width(image.get()) == w && gdk_pixbuf_get_height(image.get()) == h;
    };
    auto map_ok = [w, h](const ProbMap &map) { return map.values && map.width == w && map.height == h; };
    return image_ok(state.working_image) && image_ok(state.smoothed_image) &&
           image_ok(state.transformed_image) && image_ok(state.skin_overlay) && map_ok(state.skin_map) &&
           map_ok(state.weight_map) && map_ok(state.add_mask) && map_ok(state.remove_mask);
}

namespace {

bool is_8bit_rgba(const GdkPixbuf *image)
{
    return is_8bit_rgb_or_rgba(image) && gdk_pixbuf_get_n_channels(image) == 4;
}

// Writes SELECTION_COLOUR at the selection's alpha (up to 127), or transparent black, into one
// overlay pixel.
void paint_overlay_pixel(guchar *pixel, int channels, guint8 alpha)
{
    pixel[0] = alpha ? SELECTION_COLOUR.r : 0;
    pixel[1] = alpha ? SELECTION_COLOUR.g : 0;
    pixel[2] = alpha ? SELECTION_COLOUR.b : 0;
    if (channels == 4)
        pixel[3] = alpha;
}

} // namespace

// Stage A on the band engine: the skin map goes into the state's map, and each row of the
// selection into the weight map and the overlay as soon as it is known.
bool update_skin_selection(RetouchState &state, const SkinModel &model)
{
    if (!retouch_buffers_ready(state) || !is_8bit_rgb_or_rgba(state.skin_overlay.get()) ||
        !skin_map_accepts(state.working_image.get(), model))
        return false;
    const int w = state.working_width;
    const ImageView overlay = image_view(state.skin_overlay.get());
    SelectionBands selection;
    selection.model = &model;
    selection.threshold = state.skin_threshold;
    selection.skin_map = state.skin_map.values;
    selection.marks_row = [&](int y, guint8 *marks) {
        const double *add = probmap_row(state.add_mask, y);
        const double *remove = probmap_row(state.remove_mask, y);
        for (int x = 0; x < w; ++x)
            marks[x] = add[x] == 1.0 ? FORCE_SKIN : remove[x] == 1.0 ? FORCE_NON_SKIN : 0;
    };
    selection.selected_row = [&](int y, const guint8 *alpha) {
        double *weights = probmap_row(state.weight_map, y);
        guchar *pixel = overlay.row(y);
        for (int x = 0; x < w; ++x, pixel += overlay.channels) {
            weights[x] = alpha[x] / double(SELECTED_ALPHA);
            paint_overlay_pixel(pixel, overlay.channels, alpha[x]);
        }
    };
    BandRun run;
    run.working = image_view(state.working_image.get());
    run.selection = &selection;
    run.threads = state.threads;
    return run_bands(run) == BandOutcome::done;
}

void draw_skin_overlay(const ProbMap &weights, GdkPixbuf *overlay)
{
    if (!is_8bit_rgb_or_rgba(overlay)) {
        reportf(ReportKind::warning, "WARNING %d bits per channel\n", gdk_pixbuf_get_bits_per_sample(overlay));
        return;
    }
    const ImageView view = image_view(overlay);
    probmap_check_covers(weights, view.width, view.height);
    for (int y = 0; y < view.height; ++y) {
        const double *values = probmap_row(weights, y);
        guchar *pixel = view.row(y);
        for (int x = 0; x < view.width; ++x, pixel += view.channels)
            paint_overlay_pixel(pixel, view.channels, values[x] == 1.0 ? SELECTED_ALPHA : 0);
    }
}

int working_smoothing_radius(const RetouchState &state)
{
    return int(state.smoothing_radius / state.speed_up);
}

// Stage B on the band engine, taking the selection from the overlay's alpha.
bool update_transformed_image(RetouchState &state)
{
    if (!retouch_buffers_ready(state) || !blend_images_walkable(state) || !is_8bit_rgba(state.skin_overlay.get()))
        return false;
    BlendBands blend;
    blend.radius = working_smoothing_radius(state);
    blend.bound = state.allowable_distortion;
    blend.overlay = image_view(state.skin_overlay.get());
    blend.smoothed = image_view(state.smoothed_image.get());
    blend.transformed = image_view(state.transformed_image.get());
    BandRun run;
    run.working = image_view(state.working_image.get());
    run.blend = &blend;
    run.threads = state.threads;
    return run_bands(run) == BandOutcome::done;
}
