#include "engine/pipeline.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/blend.h"
#include "engine/report.h"
#include "engine/smoothing.h"
#include "skin/face_skin_model.h"
#include "skin/skin_model.h"

bool allocate_retouch_buffers(RetouchState &state)
{
    const int w = state.working_width;
    const int h = state.working_height;
    state.skin_overlay = new_image(w, h, true);
    state.smoothed_image = new_image(w, h, false);
    state.transformed_image = new_image(w, h, false);
    const bool maps = probmap_init(state.skin_map, w, h) && probmap_init(state.weight_map, w, h) &&
                      probmap_init(state.add_mask, w, h) && probmap_init(state.remove_mask, w, h);
    if (!maps || !state.skin_overlay || !state.smoothed_image || !state.transformed_image) {
        state.skin_overlay.reset();
        state.smoothed_image.reset();
        state.transformed_image.reset();
        for (ProbMap *map : {&state.skin_map, &state.weight_map, &state.add_mask, &state.remove_mask})
            probmap_destroy(*map);
        return false;
    }
    gdk_pixbuf_fill(state.skin_overlay.get(), 0xffffff00);
    // Defined contents even before the first classification, which may refuse the picture.
    probmap_fill(state.skin_map, 0.0);
    probmap_fill(state.weight_map, 0.0);
    probmap_fill(state.add_mask, 0.5);
    probmap_fill(state.remove_mask, 0.5);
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

// Writes SELECTION_COLOUR at alpha 127 or transparent black into one overlay pixel.
void paint_overlay_pixel(guchar *pixel, int channels, bool selected)
{
    pixel[0] = selected ? SELECTION_COLOUR.r : 0;
    pixel[1] = selected ? SELECTION_COLOUR.g : 0;
    pixel[2] = selected ? SELECTION_COLOUR.b : 0;
    if (channels == 4)
        pixel[3] = selected ? SELECTED_ALPHA : 0;
}

} // namespace

// The skin map is classified row by row just ahead of the box mean's window, and each row of
// means is thresholded, overridden by the masks and painted into the overlay as soon as it is
// known: one pass over the picture and the maps.
bool update_skin_selection(RetouchState &state, const SkinModel &model)
{
    if (!retouch_buffers_ready(state) || !is_8bit_rgb_or_rgba(state.skin_overlay.get()))
        return false;
    const int w = state.working_width;
    const ImageView working = image_view(state.working_image.get());
    const ImageView overlay = image_view(state.skin_overlay.get());
    // When the picture cannot be classified the skin map keeps what it held.
    const bool classify = skin_map_accepts(state.working_image.get(), model);
    SkinMapTable table = classify ? new_skin_map_table(model) : SkinMapTable{};
    const FaceSkinModel *faces = model.faces && !model.faces->faces.empty() ? model.faces : nullptr;
    auto classify_row = [&](int y) {
        if (classify && faces)
            compute_face_skin_map_row(state.skin_map, working, y, *faces);
        else if (classify)
            compute_skin_map_row(state.skin_map, working, y, model, table);
    };
    auto select_row = [&](int y, const double *means) {
        double *weights = probmap_row(state.weight_map, y);
        const double *add = probmap_row(state.add_mask, y);
        const double *remove = probmap_row(state.remove_mask, y);
        guchar *pixel = overlay.row(y);
        for (int x = 0; x < w; ++x, pixel += overlay.channels) {
            const bool selected = add[x] == 1.0 || (remove[x] != 1.0 && means[x] >= state.skin_threshold);
            weights[x] = selected ? 1.0 : 0.0;
            paint_overlay_pixel(pixel, overlay.channels, selected);
        }
    };
    return box_mean_rows(state.skin_map, SKIN_MAP_RADIUS, classify_row, select_row) && classify;
}

bool update_skin_selection(RetouchState &state)
{
    return update_skin_selection(state, SkinModel{skin_histogram, non_skin_histogram});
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
            paint_overlay_pixel(pixel, view.channels, values[x] == 1.0);
    }
}

// The overlay's alpha is summed over each pixel's WEIGHT_RADIUS window once, into a plane of whole
// numbers: a pixel's blend weight is that sum over its window's cell count, exactly the double the
// box mean of the alpha map gives (its running sums of bytes are exact), and the selective
// smoothing's mask is where the sum is positive.  Smoothing and blend then go row by row.
bool update_transformed_image(RetouchState &state)
{
    if (!retouch_buffers_ready(state) || !blend_images_walkable(state) || !is_8bit_rgba(state.skin_overlay.get()))
        return false;
    const int w = state.working_width;
    const int h = state.working_height;
    const ImageView overlay = image_view(state.skin_overlay.get());
    static_assert((2 * WEIGHT_RADIUS + 1) * (2 * WEIGHT_RADIUS + 1) * 255 <= UINT16_MAX);
    std::unique_ptr<std::uint16_t[]> alpha_sums = scratch_array<std::uint16_t>(std::size_t(w) * std::size_t(h));
    std::unique_ptr<double[]> weights = scratch_array<double>(std::size_t(w));
    if (!alpha_sums || !weights)
        return false;
    auto add_alpha_row = [&](int y, int sign, int *column) {
        const guchar *alpha = overlay.row(y) + 3;
        for (int x = 0; x < w; ++x, alpha += 4)
            column[x] += sign * *alpha;
    };
    auto keep_alpha_sums = [&](int y, const int *sums) {
        std::copy_n(sums, w, alpha_sums.get() + std::size_t(y) * std::size_t(w));
    };
    if (!sliding_window_sums<int, 1>(w, h, WEIGHT_RADIUS, add_alpha_row, keep_alpha_sums))
        return false;

    const ImageView working = image_view(state.working_image.get());
    const ImageView smoothed = image_view(state.smoothed_image.get());
    const ImageView transformed = image_view(state.transformed_image.get());
    auto blend = [&](int y) {
        const std::uint16_t *sums = alpha_sums.get() + std::size_t(y) * std::size_t(w);
        const int rows = window_span(y, WEIGHT_RADIUS, h);
        for (int x = 0; x < w; ++x)
            weights[x] = sums[x] ? double(sums[x]) / double(rows * window_span(x, WEIGHT_RADIUS, w)) : 0.0;
        blend_row(working, smoothed, transformed, y, weights.get(), state.allowable_distortion);
    };
    const int radius = int(state.smoothing_radius / state.speed_up);
    return smooth_rows_selectively(working, smoothed, radius, alpha_sums.get(), std::size_t(w), blend);
}
