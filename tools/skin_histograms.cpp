/*
 * Arithmetic on colour histograms of doubles indexed by binned R, G and B: totals, weighted
 * mixing, separable Gaussian smoothing, mixing in a uniform share, spreading over brightness, and
 * the final scaling to integer counts. Each function either returns a new histogram of
 * HISTOGRAM_CELLS cells or changes its argument in place.
 */
#include "skin_histograms.h"

#include <algorithm>
#include <cmath>
#include <numeric>

double histogram_total(const Histogram &histogram)
{
    return std::accumulate(histogram.begin(), histogram.end(), 0.0);
}

void add_share(Histogram &into, const Histogram &from, double share)
{
    const double total = histogram_total(from);
    // An all-zero source would divide by zero, so it adds nothing.
    if (total == 0.0)
        return;
    // Each cell gains share times its fraction of from's total; with share 0.25 and from cells {1,
    // 3}, it adds 0.0625 and 0.1875.
    for (int i = 0; i < HISTOGRAM_CELLS; ++i)
        into[i] += share * from[i] / total;
}

namespace {

// One pass of the blur along the axis whose neighbouring cells are `stride` apart.
Histogram blurred_along(const Histogram &histogram, const std::vector<double> &kernel, int stride)
{
    // The kernel holds the weights for distances 0 to radius, so its size is radius + 1.
    const int radius = int(kernel.size()) - 1;
    Histogram out(HISTOGRAM_CELLS);
    for (int cell = 0; cell < HISTOGRAM_CELLS; ++cell) {
        // The cell's bin along this axis: stride 1 gives b, HISTOGRAM_BINS gives g, and
        // HISTOGRAM_BINS squared gives r.
        const int bin = cell / stride % HISTOGRAM_BINS;
        double sum = 0.0;
        double weight = 0.0;
        for (int d = -radius; d <= radius; ++d) {
            // Neighbours past the cube's face are skipped and their weight is left out of the
            // divisor.
            if (bin + d < 0 || bin + d >= HISTOGRAM_BINS)
                continue;
            sum += kernel[std::abs(d)] * histogram[cell + d * stride];
            weight += kernel[std::abs(d)];
        }
        // The weight is never zero, because d = 0 always lies inside the cube and has weight 1.
        out[cell] = sum / weight;
    }
    return out;
}

} // namespace

Histogram smoothed(const Histogram &histogram, double sigma)
{
    if (sigma <= 0.0)
        return histogram;
    // Sigma 1 gives ceil(3) + 1 = 4 weights: exp(0), exp(-0.5), exp(-2) and exp(-4.5).
    std::vector<double> kernel(int(std::ceil(3 * sigma)) + 1);
    for (std::size_t d = 0; d < kernel.size(); ++d)
        kernel[d] = std::exp(-0.5 * double(d * d) / (sigma * sigma));
    Histogram out = histogram;
    // Blurring along b, then g, then r gives the separable three-dimensional Gaussian.
    for (int stride : {1, HISTOGRAM_BINS, HISTOGRAM_BINS * HISTOGRAM_BINS})
        out = blurred_along(out, kernel, stride);
    return out;
}

void mix_uniform(Histogram &histogram, double share)
{
    // The uniform part keeps the total: with total 1000 and share 0.1, each cell is scaled by 0.9
    // and gains 100 / HISTOGRAM_CELLS.
    const double per_cell = share * histogram_total(histogram) / HISTOGRAM_CELLS;
    for (double &cell : histogram)
        cell = (1 - share) * cell + per_cell;
}

std::vector<std::uint32_t> model_counts(const Histogram &histogram)
{
    const double total = histogram_total(histogram);
    std::vector<std::uint32_t> counts(HISTOGRAM_CELLS, 0);
    if (total == 0.0)
        return counts;
    for (int i = 0; i < HISTOGRAM_CELLS; ++i)
        counts[i] = std::uint32_t(std::lround(histogram[i] * (MODEL_TOTAL / total)));
    return counts;
}

Histogram spread_brightness(const Histogram &histogram, double factor)
{
    if (factor <= 1.0)
        return histogram;
    constexpr int STEPS = 9;
    constexpr int LEVELS = 256 / HISTOGRAM_BINS;
    Histogram out = empty_histogram();
    for (int cell = 0; cell < HISTOGRAM_CELLS; ++cell) {
        if (histogram[cell] == 0.0)
            continue;
        // The centre colour of the cell.
        const double r = (cell / (HISTOGRAM_BINS * HISTOGRAM_BINS)) * LEVELS + LEVELS / 2.0;
        const double g = (cell / HISTOGRAM_BINS % HISTOGRAM_BINS) * LEVELS + LEVELS / 2.0;
        const double b = (cell % HISTOGRAM_BINS) * LEVELS + LEVELS / 2.0;
        for (int step = 0; step < STEPS; ++step) {
            // k runs from 1 / factor at step 0, through 1 at step 4, to factor at step 8; factor 2
            // gives 0.5 up to 2.
            const double k = std::pow(factor, 2.0 * step / (STEPS - 1) - 1.0);
            // A brightened copy whose largest channel reaches 256 would leave the cube, so its
            // ninth is dropped rather than clamped.
            if (k * std::max({r, g, b}) >= 256.0)
                continue;
            // int() truncates each scaled centre channel before colour_cell bins it.
            out[colour_cell(int(k * r), int(k * g), int(k * b))] += histogram[cell] / STEPS;
        }
    }
    return out;
}
