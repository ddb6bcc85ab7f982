// The two-stage retouch: stage A finds the skin selection, stage B makes the retouched picture.
#pragma once

#include "core/pixel.h"
#include "core/probmap.h"

constexpr int SKIN_MAP_RADIUS = 8;
constexpr int WEIGHT_RADIUS = 2;
constexpr Rgba SELECTION_COLOUR = {97, 157, 171, 127};
constexpr int SELECTED_ALPHA = 127;

// The retouch inputs and outputs: the part of the editor state that has no widgets.  Every image
// and map has the working size.
struct RetouchState {
    PixbufPtr working_image;     // RGB or RGBA, the picture being retouched
    PixbufPtr smoothed_image;    // RGB, the selectively smoothed working image
    PixbufPtr transformed_image; // RGB, the retouched picture
    PixbufPtr skin_overlay;      // RGBA, selected pixels SELECTION_COLOUR at alpha 127
    ProbMap skin_map;
    ProbMap weight_map;
    ProbMap add_mask;    // 1.0 forces skin, 0.5 is neutral
    ProbMap remove_mask; // 1.0 forces non-skin unless add_mask is 1.0 there
    int working_width = 640;
    int working_height = 480;
    double skin_threshold = 0.5;
    int smoothing_radius = 10;
    double allowable_distortion = 22.0;
    double speed_up = 4.0;
    int threads = 0; // the stages' threads; 0: one per core
};

// Re-creates the overlay (transparent white), the smoothed and transformed images (not cleared)
// and the four maps at the working size: the skin and weight maps at 0.0, both masks at 0.5.
// Reports and returns false when an allocation fails; the state then holds no images or maps but
// stays safe to release.
bool allocate_retouch_buffers(RetouchState &state);
// The same, but the masks become the given ones when both have the working size.
bool allocate_retouch_buffers(RetouchState &state, ProbMap add_mask, ProbMap remove_mask);

// Makes `image` the working image, takes its size as the working size and allocates the buffers.
bool set_working_image(RetouchState &state, PixbufPtr image);

// True when every image and map of the state is present at the working size.
bool retouch_buffers_ready(const RetouchState &state);

// The radius of the selective smoothing in working pixels: the smoothing divided by the speed-up
// (an area factor), truncated.
int working_smoothing_radius(const RetouchState &state);

struct SkinModel;

// Stage A: skin map, radius-8 box mean, threshold, user masks, overlay.  False, with nothing
// changed, when the state has no buffers or the model cannot classify the picture (reported);
// false also when scratch memory is short (reported).
bool update_skin_selection(RetouchState &state, const SkinModel &model);
// Stage B: overlay alpha softened into blend weights, selective smoothing, bounded blend.  False
// when the state has no buffers or the stage could not run (reported).
bool update_transformed_image(RetouchState &state);

// SELECTION_COLOUR at alpha 127 where the weight is exactly 1.0, transparent black elsewhere.
void draw_skin_overlay(const ProbMap &weights, GdkPixbuf *overlay);
