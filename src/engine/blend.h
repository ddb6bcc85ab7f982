// The distortion-bounded blend of the working image with its smoothed version.
#pragma once

#include "engine/pixel.h"
#include "engine/probmap.h"

struct RetouchState;

constexpr double WEIGHT_SCALE = 127.0;

double colour_distance(Rgba p, Rgba q);

// transformed_image = working_image moved toward smoothed_image by weight / WEIGHT_SCALE, the
// move never longer than allowable_distortion.
void blend_transformed_image(RetouchState &state, const ProbMap &blend_weights);

// Row y of the blend on images that passed is_8bit_rgb_or_rgba; weights holds the row's blend
// weights (0 to WEIGHT_SCALE).
void blend_row(const ImageView &working, const ImageView &smoothed, const ImageView &transformed, int y,
               const double *weights, double bound);

// Whether the state's working, smoothed and transformed images can be walked row by row at the
// working size; reports why not.
bool blend_images_walkable(const RetouchState &state);
