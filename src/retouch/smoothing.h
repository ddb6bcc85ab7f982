// Box means of maps, plain and restricted to a selection, and selective smoothing of images.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/pixel.h"
#include "core/probmap.h"
#include "retouch/window_sums.h"

// Each cell of destination becomes the mean of the source over the window of the given radius
// around it, clipped at the borders.  The destination has the source's size.
void probmap_box_mean(const ProbMap &source, ProbMap &destination, int radius);

// The same over only those window cells where the mask is positive; 0.0 where there are none.
void probmap_masked_box_mean(const ProbMap &source, ProbMap &destination, int radius,
                             const ProbMap &mask);

// One byte channel (0 R, 1 G, 2 B, 3 A) of an image into a new map of the image's size.
bool probmap_from_channel(const GdkPixbuf *image, ProbMap &map, int channel);
// A map into one byte channel: above 255 gives 255, anything else is truncated toward zero.
void probmap_to_channel(const ProbMap &map, GdkPixbuf *image, int channel);

// Each pixel's R, G and B become the masked box mean of the source's channels.
void smooth_image_selectively(const GdkPixbuf *source, GdkPixbuf *destination, int radius,
                              const ProbMap &mask);

// A running sum of values that are all >= 0 can end a little below zero where the true mean is 0
// (a sum of several values, less the same values one by one, keeps their rounding errors).  Such
// a mean stands for 0 and must compare like it: a threshold of 0 selects every cell.
inline double mean_of_sums(double sum, double count, bool values_non_negative)
{
    const double mean = sum / count;
    return values_non_negative && mean < 0.0 ? 0.0 : mean;
}

// The least double sum whose mean over `count` cells, as the division rounds it, reaches the
// threshold: the rounded quotient never decreases as the sum grows, so a sum reaches the threshold
// exactly when it is at least this.  NaN (reached by no sum) when no double reaches it.
double least_sum_reaching(double threshold, double count);

// Adds (sign +1) or subtracts (sign -1) values[x] into column[x] for x0 <= x < x1; true when every
// value added is at least 0.
inline bool add_to_column_sums(const double *values, int x0, int x1, int sign, double *column)
{
    if (sign < 0) {
        for (int x = x0; x < x1; ++x)
            column[x] -= values[x];
        return true;
    }
    int negatives = 0; // counted rather than and-ed, so that the loop vectorises
    for (int x = x0; x < x1; ++x) {
        negatives += values[x] < 0.0;
        column[x] += values[x];
    }
    return negatives == 0;
}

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

// floor(sum / count) for 0 <= sum and 0 < count, given reciprocal = 1.0 / count.  The estimate
// trunc(sum * reciprocal) is at most one away from the quotient (two roundings of relative size
// 2^-53 on a quotient below 2^31), and one integer comparison settles it.
inline std::int64_t whole_quotient(std::int64_t sum, std::int64_t count, double reciprocal)
{
    std::int64_t quotient = std::int64_t(double(sum) * reciprocal);
    if ((quotient + 1) * count <= sum)
        ++quotient;
    else if (quotient * count > sum)
        --quotient;
    return quotient;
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

// R, G and B of one pixel from its window sums of add_selected_pixels (R, G, B and the count of
// selected cells): the truncated mean, or 0 where the window selects nothing.
template <typename Sum>
inline void selective_mean_pixel(const Sum *sums, guchar *pixel)
{
    const Sum count = sums[3];
    if (count == 0) {
        pixel[0] = pixel[1] = pixel[2] = 0;
        return;
    }
    const double reciprocal = 1.0 / double(count);
    for (int c = 0; c < 3; ++c)
        pixel[c] = guchar(whole_quotient(sums[c], count, reciprocal));
}

// The same for each pixel of a row.
template <typename Sum>
void selective_means(const Sum *sums, int width, guchar *pixel, int channels)
{
    for (int x = 0; x < width; ++x, pixel += channels, sums += 4)
        selective_mean_pixel(sums, pixel);
}

// Whether the selective smoothing of a width x height picture needs 64-bit sums: 32-bit sums are
// faster and suffice unless a window may hold more than 2^31 / 255 cells.
inline bool selective_sums_need_64_bits(int radius, int width, int height)
{
    const double span = 2.0 * effective_radius(radius, width, height) + 1;
    const double largest_sum = 255.0 * std::min(span, double(width)) * std::min(span, double(height));
    return largest_sum > double(INT32_MAX);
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
