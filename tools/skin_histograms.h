// Arithmetic on skin model histograms while they are built: weighted mixing, smoothing in colour
// space and the final conversion to the built-in 32-bit counts.
#pragma once

#include <cstdint>
#include <vector>

#include "skin/skin_model.h"

// HISTOGRAM_CELLS weights, indexed like the built-in data: (r * 32 + g) * 32 + b over bins.
using Histogram = std::vector<double>;

// The total to which each built-in histogram is scaled: the formula only sees cell / total, and
// 2^30 keeps fine detail well below the 2^32 limit.
constexpr double MODEL_TOTAL = 1 << 30;

inline int colour_cell(int r, int g, int b)
{
    const int rb = histogram_bin(r, HISTOGRAM_BINS);
    const int gb = histogram_bin(g, HISTOGRAM_BINS);
    const int bb = histogram_bin(b, HISTOGRAM_BINS);
    return (rb * HISTOGRAM_BINS + gb) * HISTOGRAM_BINS + bb;
}

inline Histogram empty_histogram()
{
    return Histogram(HISTOGRAM_CELLS, 0.0);
}

double histogram_total(const Histogram &histogram);

// into += share * from / total(from); an empty `from` adds nothing.
void add_share(Histogram &into, const Histogram &from, double share);

// A Gaussian blur of `sigma` bins along each axis, cut off at 3 sigma.  Near the faces of the cube
// each cell averages over the part of the kernel inside it, so a uniform histogram stays uniform.
// sigma 0 returns the histogram unchanged.
Histogram smoothed(const Histogram &histogram, double sigma);

// (1 - share) * histogram + share * a uniform histogram of the same total.
void mix_uniform(Histogram &histogram, double share);

// Spreads each cell evenly over the same colour made brighter and darker by factors from
// 1 / `factor` to `factor` (nine steps, even on a log scale), as changing light would; shares
// that leave the colour cube are dropped.  factor 1 returns the histogram unchanged.
Histogram spread_brightness(const Histogram &histogram, double factor);

// The cells scaled to a total of MODEL_TOTAL and rounded to the nearest count; all zero stays
// all zero.
std::vector<std::uint32_t> model_counts(const Histogram &histogram);
