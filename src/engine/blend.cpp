/*
 * Computes the blend pixel by pixel through get_pixel and probmap_get. Each weight is divided by
 * WEIGHT_SCALE, and the move toward the smoothed colour is capped at allowable_distortion.
 */
#include "engine/blend.h"

#include <cmath>

#include "engine/pipeline.h"

double colour_distance(Rgba p, Rgba q)
{
    const double dr = p.r - q.r;
    const double dg = p.g - q.g;
    const double db = p.b - q.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

void blend_transformed_image(RetouchState &state, const ProbMap &blend_weights)
{
    GdkPixbuf *working = state.working_image.get();
    GdkPixbuf *smoothed = state.smoothed_image.get();
    GdkPixbuf *transformed = state.transformed_image.get();
    const double bound = state.allowable_distortion;
    for (int x = 0; x < state.working_width; ++x)
        for (int y = 0; y < state.working_height; ++y) {
            const Rgba p1 = get_pixel(working, x, y);
            const double w = probmap_get(blend_weights, x, y) / WEIGHT_SCALE;
            // A weight of zero, a negative weight or NaN copies the working colour unchanged.
            if (!(w > 0.0)) {
                set_pixel_rgb(transformed, x, y, p1.r, p1.g, p1.b);
                continue;
            }
            const Rgba p2 = get_pixel(smoothed, x, y);
            const double d = colour_distance(p1, p2);
            double r = p1.r, g = p1.g, b = p1.b;
            if (d != 0.0 && d < bound) {
                r = p1.r + w * (p2.r - p1.r);
                g = p1.g + w * (p2.g - p1.g);
                b = p1.b + w * (p2.b - p1.b);
            } else if (d != 0.0) {
                // The target is clamped to distance bound along the same direction. For example,
                // red 100 toward 140 gives d 40; with bound 20, k is 0.5 and the target is 120, so
                // w 0.5 gives 110.
                const double k = bound / d;
                const double tr = p1.r + k * (p2.r - p1.r);
                const double tg = p1.g + k * (p2.g - p1.g);
                const double tb = p1.b + k * (p2.b - p1.b);
                r = p1.r + w * (tr - p1.r);
                g = p1.g + w * (tg - p1.g);
                b = p1.b + w * (tb - p1.b);
            }
            // int() truncates toward zero, and alpha is written as 255 on every blended pixel.
            set_pixel_rgba(transformed, x, y, int(r), int(g), int(b), 255);
        }
}
