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

// One row of the blend: `width` pixels of the working and smoothed rows into the transformed row,
// each with its number of channels (3 or 4); weights holds the blend weights (0 to WEIGHT_SCALE).
void blend_row(const guchar *working, int working_channels, const guchar *smoothed, int smoothed_channels,
               guchar *transformed, int transformed_channels, int width, const double *weights, double bound);

// Whether the state's working, smoothed and transformed images can be walked row by row at the
// working size; reports why not.
bool blend_images_walkable(const RetouchState &state);
