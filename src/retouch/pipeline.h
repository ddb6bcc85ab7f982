// The two-stage retouch of the window's preview: stage A finds the skin selection, stage B makes
// the retouched picture.  The caller owns the pictures; the stages take them with the settings.
#pragma once

#include <initializer_list>

#include "core/pixel.h"
#include "core/probmap.h"
#include "retouch/params.h"

constexpr Rgba SELECTION_COLOUR = {97, 157, 171, SELECTED_ALPHA};

// The preview's pictures and masks, every one at the working picture's size.
struct PreviewPictures {
    const GdkPixbuf *working = nullptr;   // 8-bit RGB or RGBA, the picture being retouched
    const ProbMap *add_mask = nullptr;    // 1.0 forces skin, 0.5 is neutral
    const ProbMap *remove_mask = nullptr; // 1.0 forces non-skin unless add_mask is 1.0 there
    GdkPixbuf *overlay = nullptr;         // RGBA, selected pixels SELECTION_COLOUR at alpha 127
    GdkPixbuf *smoothed = nullptr;        // RGB, the selectively smoothed working picture
    GdkPixbuf *transformed = nullptr;     // RGB, the retouched picture
};

struct SkinModel;

// Stage A: skin map, box mean, threshold, user masks, overlay.  False, with nothing changed, when
// a picture or mask is missing or of another size, or the model cannot classify the picture
// (reported); false also when scratch memory is short (reported).
bool update_skin_selection(const RetouchSettings &settings, const SkinModel &model,
                           const PreviewPictures &pictures, int threads);
// Stage B: overlay alpha softened into blend weights, selective smoothing, bounded blend.  False
// when a picture is missing or of another size, or the stage could not run (reported).
bool update_transformed_image(const RetouchSettings &settings, const PreviewPictures &pictures, int threads);

// Whether the pictures are present, 8-bit RGB or RGBA and at least width x height, so that the
// blend can walk their rows; reports why not.
bool blend_pictures_walkable(std::initializer_list<const GdkPixbuf *> pictures, int width, int height);
