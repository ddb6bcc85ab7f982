#include "retouch/blend.h"

#include <cmath>

#include "retouch/pipeline.h"
#include "core/report.h"

double colour_distance(Rgba p, Rgba q)
{
    const double dr = p.r - q.r;
    const double dg = p.g - q.g;
    const double db = p.b - q.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

BlendBound blend_bound(double bound)
{
    // The largest squared distance of two colours is 3 * 255 * 255; one more stands for "none".
    int low = 0;
    int high = 3 * 255 * 255 + 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (std::sqrt(double(middle)) >= bound)
            high = middle;
        else
            low = middle + 1;
    }
    return {bound, low};
}

void blend_row(const guchar *working, int working_channels, const guchar *smoothed, int smoothed_channels,
               guchar *transformed, int transformed_channels, int width, const double *weights, double bound)
{
    const BlendBound limit = blend_bound(bound);
    const guchar *p1 = working;
    const guchar *p2 = smoothed;
    guchar *out = transformed;
    for (int x = 0; x < width; ++x, p1 += working_channels, p2 += smoothed_channels, out += transformed_channels) {
        if (!(weights[x] / WEIGHT_SCALE > 0.0)) {
            out[0] = p1[0];
            out[1] = p1[1];
            out[2] = p1[2];
            continue;
        }
        blend_pixel(p1, p2, out, weights[x], limit);
        if (transformed_channels == 4)
            out[3] = 255;
    }
}

bool blend_images_walkable(const RetouchState &state)
{
    for (const PixbufPtr *image : {&state.working_image, &state.smoothed_image, &state.transformed_image}) {
        if (!*image)
            return false;
        if (!is_8bit_rgb_or_rgba(image->get())) {
            reportf(ReportKind::warning, "WARNING %d bits per channel\n",
                    gdk_pixbuf_get_bits_per_sample(image->get()));
            return false;
        }
        if (gdk_pixbuf_get_width(image->get()) < state.working_width ||
            gdk_pixbuf_get_height(image->get()) < state.working_height) {
            reportf(ReportKind::error, "Out of bounds error\nx = %d\ny = %d\n", state.working_width - 1,
                    state.working_height - 1);
            return false;
        }
    }
    return true;
}

void blend_transformed_image(RetouchState &state, const ProbMap &blend_weights)
{
    if (!blend_images_walkable(state))
        return;
    probmap_check_covers(blend_weights, state.working_width, state.working_height);
    const ImageView working = image_view(state.working_image.get());
    const ImageView smoothed = image_view(state.smoothed_image.get());
    const ImageView transformed = image_view(state.transformed_image.get());
    for (int y = 0; y < state.working_height; ++y)
        blend_row(working.row(y), working.channels, smoothed.row(y), smoothed.channels, transformed.row(y),
                  transformed.channels, state.working_width, probmap_row(blend_weights, y),
                  state.allowable_distortion);
}
