// The distortion-bounded blend of the working image with its smoothed version.
#pragma once

#include <cmath>

#include "engine/pixel.h"
#include "engine/probmap.h"

struct RetouchState;

constexpr double WEIGHT_SCALE = 127.0;

double colour_distance(Rgba p, Rgba q);

// transformed_image = working_image moved toward smoothed_image by weight / WEIGHT_SCALE, the
// move never longer than allowable_distortion.
void blend_transformed_image(RetouchState &state, const ProbMap &blend_weights);

// One pixel of the blend: R, G and B of `working` moved toward `smoothed` by a blend weight above 0
// (up to WEIGHT_SCALE), the move never longer than bound; the same operations, in the same order,
// as the per-pixel definition with colour_distance (the squared distance is a whole number, so
// summing it in integers changes nothing).
inline void blend_pixel(const guchar *working, const guchar *smoothed, guchar *transformed, double weight,
                        double bound)
{
    const double w = weight / WEIGHT_SCALE;
    const int difference[3] = {smoothed[0] - working[0], smoothed[1] - working[1], smoothed[2] - working[2]};
    const double d = std::sqrt(double(difference[0] * difference[0] + difference[1] * difference[1] +
                                      difference[2] * difference[2]));
    for (int c = 0; c < 3; ++c) {
        const double from = working[c];
        double result = from;
        if (d != 0.0 && d < bound) {
            result = from + w * difference[c];
        } else if (d != 0.0) {
            const double k = bound / d;
            const double target = from + k * difference[c];
            result = from + w * (target - from);
        }
        transformed[c] = guchar(int(result));
    }
}

// One row of the blend: `width` pixels of the working and smoothed rows into the transformed row,
// each with its number of channels (3 or 4); weights holds the blend weights (0 to WEIGHT_SCALE).
void blend_row(const guchar *working, int working_channels, const guchar *smoothed, int smoothed_channels,
               guchar *transformed, int transformed_channels, int width, const double *weights, double bound);

// Whether the state's working, smoothed and transformed images can be walked row by row at the
// working size; reports why not.
bool blend_images_walkable(const RetouchState &state);
