#include "skin/skin_model.h"

#include <bit>

#include "engine/pixel.h"
#include "engine/report.h"

static_assert(std::endian::native == std::endian::little,
              "the built-in histograms hold little-endian counts");

extern "C" const std::uint32_t lumivell_skin_model_data[2 * HISTOGRAM_CELLS];

SkinHistogram skin_histogram;
SkinHistogram non_skin_histogram;

const std::uint32_t *skin_model_counts()
{
    return lumivell_skin_model_data;
}

namespace {

void point_at(SkinHistogram &histogram, const std::uint32_t *counts)
{
    histogram.counts = counts;
    histogram.bins_r = HISTOGRAM_BINS;
    histogram.bins_g = HISTOGRAM_BINS;
    histogram.bins_b = HISTOGRAM_BINS;
}

std::uint32_t cell_of(const SkinHistogram &histogram, const guchar *pixel)
{
    const int rb = histogram_bin(pixel[0], histogram.bins_r);
    const int gb = histogram_bin(pixel[1], histogram.bins_g);
    const int bb = histogram_bin(pixel[2], histogram.bins_b);
    return histogram.counts[(rb * histogram.bins_g + gb) * histogram.bins_b + bb];
}

} // namespace

void init_skin_model()
{
    point_at(skin_histogram, skin_model_counts());
    point_at(non_skin_histogram, skin_model_counts() + HISTOGRAM_CELLS);
    init_histogram(skin_histogram);
    init_histogram(non_skin_histogram);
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
    return POSTERIOR_SCALE * s / (s + n);
}

void compute_skin_map(ProbMap &map, const GdkPixbuf *image)
{
    if (!is_8bit_rgb_or_rgba(image)) {
        report(ReportKind::error, "Cannot process Image. Not 8 bits per pixel. \n");
        return;
    }
    const guchar *pixels = gdk_pixbuf_get_pixels(image);
    const int w = gdk_pixbuf_get_width(image);
    const int h = gdk_pixbuf_get_height(image);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            probmap_set(map, x, y,
                        skin_probability(pixels + pixel_offset(image, x, y), skin_histogram,
                                         non_skin_histogram) *
                            MAP_SCALE);
}
