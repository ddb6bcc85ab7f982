// The arithmetic of the box means and the selective smoothing that the band engine runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "retouch/window_sums.h"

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
