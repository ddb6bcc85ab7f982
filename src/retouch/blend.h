// The distortion-bounded blend of the working image with its smoothed version.
#pragma once

#include <cmath>

#include <gdk-pixbuf/gdk-pixbuf.h>

constexpr double WEIGHT_SCALE = 127.0;

// The allowable distortion as the blend compares with it: a colour distance sqrt(q) of a whole
// number q lies below the bound exactly when q lies below least_square, because the rounded root
// never decreases as q grows.  So the root is taken only where the move is cut to the bound.
struct BlendBound {
    double bound = 0.0;
    int least_square = 0; // the least q >= 0 with sqrt(q) >= bound; above every squared distance when none
};

BlendBound blend_bound(double bound);

// One pixel of the blend: R, G and B of `working` moved toward `smoothed` by a blend weight above 0
// (up to WEIGHT_SCALE), the move never longer than the bound; the same operations, in the same
// order, as the per-pixel definition with the colour distance (the squared distance is a whole number,
// so summing it in integers changes nothing).
inline void blend_pixel(const guchar *working, const guchar *smoothed, guchar *transformed, double weight,
                        const BlendBound &bound)
{
    const double w = weight / WEIGHT_SCALE;
    const int difference[3] = {smoothed[0] - working[0], smoothed[1] - working[1], smoothed[2] - working[2]};
    const int square = difference[0] * difference[0] + difference[1] * difference[1] + difference[2] * difference[2];
    if (square == 0) {
        transformed[0] = working[0];
        transformed[1] = working[1];
        transformed[2] = working[2];
        return;
    }
    if (square < bound.least_square) {
        for (int c = 0; c < 3; ++c)
            transformed[c] = guchar(int(working[c] + w * difference[c]));
        return;
    }
    const double k = bound.bound / std::sqrt(double(square));
    for (int c = 0; c < 3; ++c) {
        const double from = working[c];
        const double target = from + k * difference[c];
        transformed[c] = guchar(int(from + w * (target - from)));
    }
}
