// Plain, per-element computations of the engine's results, against which the running-sum and
// row-walking code is checked: direct window sums, direct per-pixel blend, both stages step by step.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "reference/whole_picture.h"
#include "retouch/blend.h"
#include "retouch/pipeline.h"
#include "core/probmap.h"
#include "skin/skin_model.h"

// The mean over the clipped window of one cell, only of the cells where the mask is positive
// when there is a mask; 0.0 when none counts.
inline double direct_mean(const ProbMap &source, int x, int y, int radius, const ProbMap *mask = nullptr)
{
    double sum = 0.0;
    int count = 0;
    for (int v = std::max(0, y - radius); v <= std::min(source.height - 1, y + radius); ++v)
        for (int u = std::max(0, x - radius); u <= std::min(source.width - 1, x + radius); ++u)
            if (!mask || probmap_is_positive(*mask, u, v)) {
                sum += probmap_get(source, u, v);
                ++count;
            }
    return count ? sum / count : 0.0;
}

inline ProbMap direct_box_mean(const ProbMap &source, int radius)
{
    ProbMap result;
    probmap_init(result, source.width, source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            probmap_set(result, x, y, direct_mean(source, x, y, radius));
    return result;
}

// Whether the pixel is fully transparent, which the retouch leaves out.
inline bool direct_hidden(const GdkPixbuf *image, int x, int y)
{
    return gdk_pixbuf_get_has_alpha(image) && get_pixel(image, x, y).a == 0;
}

// R, G, B of every pixel, row by row: the selected samples of the window summed directly,
// divided, truncated; black where the window selects nothing.  With `skip_hidden`, fully
// transparent pixels are never selected.
inline std::vector<int> direct_selective_smoothing(const GdkPixbuf *source, int radius, const ProbMap &mask,
                                                   bool skip_hidden = false)
{
    const int w = gdk_pixbuf_get_width(source);
    const int h = gdk_pixbuf_get_height(source);
    std::vector<int> result;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            double count = 0;
            for (int v = std::max(0, y - radius); v <= std::min(h - 1, y + radius); ++v)
                for (int u = std::max(0, x - radius); u <= std::min(w - 1, x + radius); ++u)
                    if (probmap_is_positive(mask, u, v) && !(skip_hidden && direct_hidden(source, u, v))) {
                        const Rgba p = get_pixel(source, u, v);
                        sum[0] += p.r;
                        sum[1] += p.g;
                        sum[2] += p.b;
                        count += 1;
                    }
            for (double s : sum)
                result.push_back(count > 0 ? int(s / count) : 0);
        }
    return result;
}

// One pixel of the distortion-bounded blend, as its definition reads.
inline Rgba direct_blend(Rgba p1, Rgba p2, double weight, double bound)
{
    const double w = weight / 127.0;
    if (!(w > 0.0))
        return p1;
    const double d = colour_distance(p1, p2);
    if (d == 0.0)
        return p1;
    const double p[3] = {double(p1.r), double(p1.g), double(p1.b)};
    const double q[3] = {double(p2.r), double(p2.g), double(p2.b)};
    int out[3];
    for (int c = 0; c < 3; ++c) {
        double result;
        if (d < bound) {
            result = p[c] + w * (q[c] - p[c]);
        } else {
            const double k = bound / d;
            const double target = p[c] + k * (q[c] - p[c]);
            result = p[c] + w * (target - p[c]);
        }
        out[c] = int(result);
    }
    return {out[0], out[1], out[2], 255};
}

// R, G, B of every pixel of the blend of two images with a weight map; with `skip_hidden` fully
// transparent pixels keep their colour.
inline std::vector<int> direct_blend_image(const GdkPixbuf *working, const GdkPixbuf *smoothed,
                                           const ProbMap &weights, double bound, bool skip_hidden = false)
{
    std::vector<int> result;
    for (int y = 0; y < weights.height; ++y)
        for (int x = 0; x < weights.width; ++x) {
            const bool kept = skip_hidden && direct_hidden(working, x, y);
            const Rgba p = direct_blend(get_pixel(working, x, y), get_pixel(smoothed, x, y),
                                        kept ? 0.0 : probmap_get(weights, x, y), bound);
            result.insert(result.end(), {p.r, p.g, p.b});
        }
    return result;
}

struct StageBResult {
    std::vector<int> smoothed;    // R, G, B per pixel
    std::vector<int> transformed; // R, G, B per pixel
};

// Stage B step by step: the overlay's alpha, its radius-2 window means as blend weights, the
// selective smoothing with radius trunc(smoothing / speed-up), the blend; fully transparent pixels
// of the working image take no part and keep their colour.
inline StageBResult direct_stage_b(const ReferencePreview &state)
{
    const int w = state.working_width;
    const int h = state.working_height;
    ProbMap alpha;
    probmap_init(alpha, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            probmap_set(alpha, x, y, get_pixel(state.skin_overlay.get(), x, y).a);
    const ProbMap weights = direct_box_mean(alpha, WEIGHT_RADIUS);
    const int radius = state.settings.smoothing_radius;
    StageBResult result;
    result.smoothed = direct_selective_smoothing(state.working_image.get(), radius, weights, true);

    PixbufPtr smoothed = new_image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int *p = &result.smoothed[3 * (std::size_t(y) * w + x)];
            set_pixel_rgb(smoothed.get(), x, y, p[0], p[1], p[2]);
        }
    result.transformed =
        direct_blend_image(state.working_image.get(), smoothed.get(), weights, state.settings.allowable_distortion,
                           true);
    return result;
}

// Stage A's skin map and its radius-8 window means before the threshold, step by step.  A fully
// transparent pixel has skin value 0 and is left out of every window's mean.
struct StageAMaps {
    ProbMap skin;
    ProbMap mean;
    ProbMap visible; // 1 where the pixel is not fully transparent, else 0
};

inline StageAMaps direct_stage_a_maps(const GdkPixbuf *working, const SkinModel &model)
{
    StageAMaps maps;
    const int w = gdk_pixbuf_get_width(working);
    const int h = gdk_pixbuf_get_height(working);
    probmap_init(maps.skin, w, h);
    probmap_init(maps.visible, w, h);
    probmap_init(maps.mean, w, h);
    const guchar *pixels = gdk_pixbuf_get_pixels(working);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool hidden = direct_hidden(working, x, y);
            probmap_set(maps.visible, x, y, hidden ? 0.0 : 1.0);
            probmap_set(maps.skin, x, y,
                        hidden ? 0.0
                               : skin_probability(pixels + pixel_offset(working, x, y), model.skin, model.non_skin) *
                                     MAP_SCALE);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            probmap_set(maps.mean, x, y, direct_mean(maps.skin, x, y, SKIN_MAP_RADIUS, &maps.visible));
    return maps;
}

// Whether stage A selects a cell whose smoothed probability is `mean`; a fully transparent one
// never.
inline bool direct_selected(double mean, double threshold, double add, double remove, bool visible = true)
{
    if (!visible)
        return false;
    if (add == 1.0)
        return true;
    if (remove == 1.0)
        return false;
    return mean >= threshold;
}

// The lowest value that plain running sums along a row reach for the given radius, sliding the
// window as the box mean's definition does: it is below zero when the row provokes the residue.
inline double lowest_plain_running_sum(const std::vector<double> &row, int radius)
{
    const int n = int(row.size());
    double running = 0.0;
    for (int x = 0; x <= std::min(radius, n - 1); ++x)
        running += row[x];
    double lowest = running;
    for (int x = 1; x < n; ++x) {
        if (x - 1 - radius >= 0)
            running -= row[x - 1 - radius];
        if (x + radius < n)
            running += row[x + radius];
        lowest = std::min(lowest, running);
    }
    return lowest;
}
