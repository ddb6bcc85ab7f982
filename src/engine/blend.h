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
