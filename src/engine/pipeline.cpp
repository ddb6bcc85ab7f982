#include "engine/pipeline.h"

#include "engine/blend.h"
#include "engine/smoothing.h"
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

void update_skin_selection(RetouchState &state)
{
    if (!retouch_buffers_ready(state))
        return;
    compute_skin_map(state.skin_map, state.working_image.get());
    probmap_box_mean(state.skin_map, state.weight_map, SKIN_MAP_RADIUS);
    probmap_threshold(state.weight_map, state.skin_threshold);
    for (int x = 0; x < state.working_width; ++x)
        for (int y = 0; y < state.working_height; ++y) {
            if (probmap_get(state.add_mask, x, y) == 1.0)
                probmap_set(state.weight_map, x, y, 1.0);
            else if (probmap_get(state.remove_mask, x, y) == 1.0)
                probmap_set(state.weight_map, x, y, 0.0);
        }
    draw_skin_overlay(state.weight_map, state.skin_overlay.get());
}

void draw_skin_overlay(const ProbMap &weights, GdkPixbuf *overlay)
{
    const int w = gdk_pixbuf_get_width(overlay);
    const int h = gdk_pixbuf_get_height(overlay);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            if (probmap_get(weights, x, y) == 1.0)
                set_pixel_rgba(overlay, x, y, SELECTION_COLOUR.r, SELECTION_COLOUR.g,
                               SELECTION_COLOUR.b, SELECTED_ALPHA);
            else
                set_pixel_rgba(overlay, x, y, 0, 0, 0, 0);
        }
}

void update_transformed_image(RetouchState &state)
{
    if (!retouch_buffers_ready(state))
        return;
    ProbMap alpha;
    ProbMap blend_weights;
    if (!probmap_from_channel(state.skin_overlay.get(), alpha, 3) ||
        !probmap_init(blend_weights, state.working_width, state.working_height))
        return;
    probmap_box_mean(alpha, blend_weights, WEIGHT_RADIUS);
    const int radius = int(state.smoothing_radius / state.speed_up);
    smooth_image_selectively(state.working_image.get(), state.smoothed_image.get(), radius, blend_weights);
    blend_transformed_image(state, blend_weights);
}
