// The whole-picture stages as their definitions read, one map or picture at a time: the plain
// references that the tests compare the band engine with, and what the tools measure with.  The
// product runs only the band engine (retouch/bands.h); nothing here is linked into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/pixel.h"
#include "core/probmap.h"
#include "retouch/params.h"
#include "retouch/preview_buffers.h"
#include "retouch/smoothing.h"

struct SkinModel;

// Each cell of destination becomes the mean of the source over the window of the given radius
// around it, clipped at the borders.  The destination has the source's size.
void probmap_box_mean(const ProbMap &source, ProbMap &destination, int radius);

// The same over only those window cells where the mask is positive; 0.0 where there are none.
void probmap_masked_box_mean(const ProbMap &source, ProbMap &destination, int radius, const ProbMap &mask);

// One byte channel (0 R, 1 G, 2 B, 3 A) of an image into a new map of the image's size.
bool probmap_from_channel(const GdkPixbuf *image, ProbMap &map, int channel);
// A map into one byte channel: above 255 gives 255, anything else is truncated toward zero.
void probmap_to_channel(const ProbMap &map, GdkPixbuf *image, int channel);

// Each pixel's R, G and B become the masked box mean of the source's channels.
void smooth_image_selectively(const GdkPixbuf *source, GdkPixbuf *destination, int radius,
                              const ProbMap &mask);

// Every value becomes 1.0 when it is at least the threshold, else 0.0.
void probmap_threshold(ProbMap &map, double threshold);

// Every cell of the map gets MAP_SCALE times the skin probability of its pixel.
void compute_skin_map(ProbMap &map, const GdkPixbuf *image, const SkinModel &model);

double colour_distance(Rgba p, Rgba q);

// One row of the blend: `width` pixels of the working and smoothed rows into the transformed row,
// each with its number of channels (3 or 4); weights holds the blend weights (0 to WEIGHT_SCALE).
void blend_row(const guchar *working, int working_channels, const guchar *smoothed, int smoothed_channels,
               guchar *transformed, int transformed_channels, int width, const double *weights, double bound);

// transformed = working moved toward smoothed by weight / WEIGHT_SCALE, the move never longer than
// the bound; the three pictures have the weights' size.
void blend_transformed_image(const GdkPixbuf *working, const GdkPixbuf *smoothed, GdkPixbuf *transformed,
                             const ProbMap &blend_weights, double bound);

// A preview's buffers with the settings its stages take, and the maps stage A computes on the
// way, kept whole: what tests compare with and tools measure.
struct ReferencePreview : PreviewBuffers {
    RetouchSettings settings = retouch_settings({50, 10, 22.0 * 100 / 442, 4});
    ProbMap skin_map;   // MAP_SCALE times each pixel's skin probability
    ProbMap weight_map; // the selection: 1.0 selected, 0.0 not, between near kept-out features
};

// The settings' smoothing radius for the smoothing and the speed-up, as the builder scales them.
void set_smoothing(ReferencePreview &state, double smoothing, double speed_up);

// The stages on the preview's buffers (retouch/pipeline.h); stage A also fills the skin map and
// the weight map.
bool update_skin_selection(ReferencePreview &state, const SkinModel &model);
bool update_transformed_image(ReferencePreview &state);

// Stage A of a whole picture without masks, on the band engine: the skin map (MAP_SCALE times
// each pixel's probability) and the selection (1.0 selected, 0.0 not, between near kept-out
// features), both at the picture's size.
bool select_whole_picture(const GdkPixbuf *picture, const SkinModel &model, const RetouchSettings &settings,
                          int threads, ProbMap &skin_map, ProbMap &selection);

// The means of row y of a width x height grid from its window sums.
inline void window_means(const double *sums, int y, int radius, int width, int height, bool non_negative,
                         double *means)
{
    const int rows = window_span(y, radius, height);
    for (int x = 0; x < width; ++x)
        means[x] = mean_of_sums(sums[x], double(rows) * window_span(x, radius, width), non_negative);
}

// Box means of a map row by row: emit_row(y, means) receives the means of row y, in order.
template <typename EmitRow>
bool box_mean_rows(const ProbMap &source, int radius, EmitRow emit_row)
{
    const int w = source.width;
    const int h = source.height;
    radius = effective_radius(radius, w, h);
    std::unique_ptr<double[]> means = scratch_array<double>(std::size_t(std::max(w, 0)));
    if (!means)
        return false;
    bool non_negative = true;
    auto add_row = [&](int y, int sign, int x0, int x1, double *column) {
        non_negative = add_to_column_sums(probmap_row(source, y), x0, x1, sign, column) && non_negative;
    };
    auto emit_means = [&](int y, const double *sums) {
        window_means(sums, y, radius, w, h, non_negative, means.get());
        emit_row(y, static_cast<const double *>(means.get()));
    };
    return sliding_window_sums<double, 1>(w, h, radius, add_row, emit_means);
}

// Adds (sign +1) or subtracts (sign -1) R, G, B and 1 of each selected pixel x0 <= x < x1 of a
// row into column[4 x] .. column[4 x + 3]; a pixel is selected where its mark is positive.
template <typename Sum, typename MaskValue>
void add_selected_pixels(const guchar *pixels, int channels, const MaskValue *marks, int x0, int x1, int sign,
                         Sum *column)
{
    const guchar *pixel = pixels + std::size_t(x0) * channels;
    column += std::size_t(x0) * 4;
    for (int x = x0; x < x1; ++x, pixel += channels, column += 4) {
        const Sum weight = marks[x] > 0 ? Sum(sign) : Sum(0);
        column[0] += weight * pixel[0];
        column[1] += weight * pixel[1];
        column[2] += weight * pixel[2];
        column[3] += weight;
    }
}

// The selective smoothing on image rows, with sums of type Sum; see smooth_rows_selectively.
template <typename Sum, typename MaskValue, typename AfterRow>
bool smooth_rows_with(const ImageView &source, const ImageView &destination, int radius,
                      const MaskValue *mask, std::size_t mask_stride, AfterRow after_row)
{
    auto add_row = [&](int y, int sign, int x0, int x1, Sum *column) {
        add_selected_pixels(source.row(y), source.channels, mask + std::size_t(y) * mask_stride, x0, x1, sign,
                            column);
    };
    auto emit_row = [&](int y, const Sum *sums) {
        selective_means(sums, destination.width, destination.row(y), destination.channels);
        after_row(y);
    };
    return sliding_window_sums<Sum, 4>(destination.width, destination.height, radius, add_row, emit_row);
}

// The selective smoothing on image rows: every pixel's R, G and B in `destination` become the
// mean of the source's samples over the selected cells of its window, truncated, or 0 where the
// window selects nothing.  A cell is selected where its mask value (row y starts at
// mask + y * mask_stride) is positive.  after_row(y) runs as soon as row y is written.
//
// The definition sums the samples as doubles and truncates sum / count.  Those sums are whole
// numbers far below 2^53, so they are exact, and integer sums are the same numbers.  The double
// quotient then truncates to the integer quotient: when sum / count is not whole it lies at
// least 1 / count below the next integer, much more than the rounding of a quotient below 256
// (about 2^-45), so the rounded quotient never reaches that integer.
template <typename MaskValue, typename AfterRow>
bool smooth_rows_selectively(const ImageView &source, const ImageView &destination, int radius,
                             const MaskValue *mask, std::size_t mask_stride, AfterRow after_row)
{
    if (!selective_sums_need_64_bits(radius, destination.width, destination.height))
        return smooth_rows_with<std::int32_t>(source, destination, radius, mask, mask_stride, after_row);
    return smooth_rows_with<std::int64_t>(source, destination, radius, mask, mask_stride, after_row);
}
