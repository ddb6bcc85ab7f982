/*
 * Builds a Bayesian classifier from two linked-in blocks of counts, with 32 bins per channel. Each
 * histogram's total is summed once, then every cell's map value goes into a shared table, so
 * classifying a pixel is one look-up. builtin_skin_model makes the table on first use, and
 * skin_model_usable checks that it exists.
 */
#include "skin/skin_model.h"

#include <bit>

#include "core/report.h"

// The counts are linked in as raw 32-bit words and read directly as native integers.
static_assert(std::endian::native == std::endian::little,
              "the built-in histograms hold little-endian counts");

extern "C" const std::uint32_t lumivell_skin_model_data[2 * HISTOGRAM_CELLS];

const std::uint32_t *skin_model_counts()
{
    return lumivell_skin_model_data;
}

namespace {

SkinHistogram histogram_of(const std::uint32_t *counts)
{
    SkinHistogram histogram{counts, HISTOGRAM_BINS, HISTOGRAM_BINS, HISTOGRAM_BINS, 0};
    init_histogram(histogram);
    return histogram;
}

std::uint32_t cell_of(const SkinHistogram &histogram, const guchar *pixel)
{
    // histogram_bin maps 0..255 onto the bins: with 32 bins, 200 * 32 / 256 = 25.
    const int rb = histogram_bin(pixel[0], histogram.bins_r);
    const int gb = histogram_bin(pixel[1], histogram.bins_g);
    const int bb = histogram_bin(pixel[2], histogram.bins_b);
    return histogram.counts[(rb * histogram.bins_g + gb) * histogram.bins_b + bb];
}

constexpr int LEVELS_PER_BIN = 256 / HISTOGRAM_BINS;

// Index of the cell of a pixel's colour in SkinModel::cell_values.
inline int cell_index(const guchar *pixel)
{
    // Gives the same cell as cell_of for 32 bins. For example, pixel (200, 100, 40) falls in bins
    // 25, 12, 5, at index (25 * 32 + 12) * 32 + 5 = 25989.
    return ((pixel[0] / LEVELS_PER_BIN) * HISTOGRAM_BINS + pixel[1] / LEVELS_PER_BIN) * HISTOGRAM_BINS +
           pixel[2] / LEVELS_PER_BIN;
}

} // namespace

SkinModel make_skin_model(const std::uint32_t *skin_counts, const std::uint32_t *non_skin_counts)
{
    SkinModel model{histogram_of(skin_counts), histogram_of(non_skin_counts), {}};
    // The histograms have already reported missing counts. No cell table is made, so
    // skin_model_usable is false.
    if (!skin_counts || !non_skin_counts)
        return model;
    auto cell_values = std::make_shared<std::vector<double>>(HISTOGRAM_CELLS);
    for (int cell = 0; cell < HISTOGRAM_CELLS; ++cell) {
        // The lowest colour of the cell stands for all of its colours.
        const int bins[3] = {cell / (HISTOGRAM_BINS * HISTOGRAM_BINS), cell / HISTOGRAM_BINS % HISTOGRAM_BINS,
                             cell % HISTOGRAM_BINS};
        // For example, cell 25989 splits into bins 25, 12, 5, which give colour (200, 96, 40).
        const guchar colour[3] = {guchar(bins[0] * LEVELS_PER_BIN), guchar(bins[1] * LEVELS_PER_BIN),
                                  guchar(bins[2] * LEVELS_PER_BIN)};
        (*cell_values)[std::size_t(cell)] = skin_probability(colour, model.skin, model.non_skin) * MAP_SCALE;
    }
    model.cell_values = std::move(cell_values);
    return model;
}

const SkinModel &builtin_skin_model()
{
    // A function-local static is initialised once, on the first call, even when callers are
    // concurrent.
    static const SkinModel model =
        make_skin_model(skin_model_counts(), skin_model_counts() + HISTOGRAM_CELLS);
    return model;
}

int init_histogram(SkinHistogram &histogram)
{
    if (!histogram.counts) {
        report(ReportKind::error, "Error when allocating memory for the skin histogram .\n");
        return 0;
    }
    const int cells = histogram.bins_r * histogram.bins_g * histogram.bins_b;
    for (int i = 0; i < cells; ++i)
        histogram.total += histogram.counts[i];
    return 1;
}

double skin_probability(const guchar *pixel, const SkinHistogram &skin, const SkinHistogram &non_skin)
{
    const double s = SKIN_PRIOR * double(cell_of(skin, pixel)) / double(skin.total);
    const double n = NON_SKIN_PRIOR * double(cell_of(non_skin, pixel)) / double(non_skin.total);
    if (s + n == 0.0)
        return 0.0;
    // Example: a cell holding 1 % of the skin counts and 0.1 % of the non-skin counts gives s =
    // 0.0024 and n = 0.00076, so 255 * 0.0024 / 0.00316 ≈ 194.
    return POSTERIOR_SCALE * s / (s + n);
}

bool skin_map_accepts(const GdkPixbuf *image, const SkinModel &model)
{
    if (!is_8bit_rgb_or_rgba(image)) {
        report(ReportKind::error, "Cannot process Image. Not 8 bits per pixel. \n");
        return false;
    }
    return skin_model_usable(model);
}

bool skin_model_usable(const SkinModel &model)
{
    // A model without counts has reported its failure when it was made.
    return model.cell_values && model.cell_values->size() == std::size_t(HISTOGRAM_CELLS);
}

void classify_row_by_histograms(const SkinModel &model, const guchar *pixels, int channels, int count,
                                double *values)
{
    const double *cell_values = model.cell_values->data();
    for (int x = 0; x < count; ++x, pixels += channels)
        values[x] = cell_values[cell_index(pixels)];
}
