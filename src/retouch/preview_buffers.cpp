/*
 * Keeps the preview's buffers at the working picture's size: set_working_image takes a new copy
 * and sizes the overlay, smoothed and transformed images and both masks to it,
 * retouch_buffers_ready checks that they all match, and preview_pictures lends them to the stages.
 * A failed allocation drops every buffer and mask together.
 */
#include "retouch/preview_buffers.h"

#include <algorithm>

#include "core/work_crew.h"

namespace {

constexpr double NEUTRAL_MASK = 0.5;

// The overlay transparent white and the masks that need it neutral.
void fill_retouch_buffers(PreviewBuffers &state, bool masks)
{
    const ImageView overlay = image_view(state.skin_overlay.get());
    ProbMap *const mask_maps[] = {&state.add_mask, &state.remove_mask};
    // Kind 0 clears the overlay's rows; kinds 1 and 2 fill the add and remove masks, asked for
    // only when masks is set.
    on_every_core(state.working_height, state.threads, masks ? 3 : 1, [&](int kind, int y0, int y1) {
        if (kind > 0) {
            ProbMap &map = *mask_maps[kind - 1];
            // Fills from the start of row y0 to the start of row y1 as one run, so a map's rows
            // are taken to lie back to back.
            std::fill(probmap_row(map, y0), probmap_row(map, y1), NEUTRAL_MASK);
            return;
        }
        for (int y = y0; y < y1; ++y) {
            guchar *pixel = overlay.row(y);
            // Four bytes a pixel, as the overlay carries alpha; white at alpha 0 shows nothing.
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

bool allocate_retouch_buffers(PreviewBuffers &state)
{
    return allocate_retouch_buffers(state, ProbMap(), ProbMap());
}

bool allocate_retouch_buffers(PreviewBuffers &state, ProbMap add_mask, ProbMap remove_mask)
{
    const int w = state.working_width;
    const int h = state.working_height;
    // Old buffers go first, so that old and new never take memory together.
    state.skin_overlay.reset();
    state.smoothed_image.reset();
    state.transformed_image.reset();
    // Masks are kept only when both have the working size; otherwise fresh neutral ones are made,
    // as with the empty maps of the shorter overload.
    const bool kept = has_size(add_mask, w, h) && has_size(remove_mask, w, h);
    if (kept) {
        state.add_mask = std::move(add_mask);
        state.remove_mask = std::move(remove_mask);
    }
    state.skin_overlay = new_image(w, h, true);
    state.smoothed_image = new_image(w, h, false);
    state.transformed_image = new_image(w, h, false);
    const bool maps = kept || (probmap_init(state.add_mask, w, h) && probmap_init(state.remove_mask, w, h));
    if (!maps || !state.skin_overlay || !state.smoothed_image || !state.transformed_image) {
        state.skin_overlay.reset();
        state.smoothed_image.reset();
        state.transformed_image.reset();
        // Kept masks are destroyed too, so a failed call leaves no buffer allocated.
        for (ProbMap *map : {&state.add_mask, &state.remove_mask})
            probmap_destroy(*map);
        return false;
    }
    // Only fresh masks are filled neutral; kept ones keep their marks.
    fill_retouch_buffers(state, !kept);
    return true;
}

bool set_working_image(PreviewBuffers &state, PixbufPtr image)
{
    // A picture whose copy could not be made has been reported already; without a working image
    // the stages leave everything alone.
    if (!image) {
        // Without a working image the stages return false and leave the other buffers as they
        // were.
        state.working_image.reset();
        return false;
    }
    state.working_width = gdk_pixbuf_get_width(image.get());
    state.working_height = gdk_pixbuf_get_height(image.get());
    state.working_image = std::move(image);
    return allocate_retouch_buffers(state);
}

bool retouch_buffers_ready(const PreviewBuffers &state)
{
    const int w = state.working_width;
    const int h = state.working_height;
    auto image_ok = [w, h](const PixbufPtr &image) {
        return image && gdk_pixbuf_get_width(image.get()) == w && gdk_pixbuf_get_height(image.get()) == h;
    };
    auto map_ok = [w, h](const ProbMap &map) { return map.values && map.width == w && map.height == h; };
    return image_ok(state.working_image) && image_ok(state.smoothed_image) &&
           image_ok(state.transformed_image) && image_ok(state.skin_overlay) && map_ok(state.add_mask) &&
           map_ok(state.remove_mask);
}

PreviewPictures preview_pictures(PreviewBuffers &state)
{
    return {state.working_image.get(),  &state.add_mask,
            &state.remove_mask,         state.skin_overlay.get(),
            state.smoothed_image.get(), state.transformed_image.get()};
}
