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

const SkinModel &builtin_skin_model()
{
    static const SkinModel model = [] {
        SkinModel built;
        point_at(built.skin, skin_model_counts());
        point_at(built.non_skin, skin_model_counts() + HISTOGRAM_CELLS);
        init_histogram(built.skin);
        init_histogram(built.non_skin);
        return built;
    }();
    return model;
}

void init_skin_model()
{
    skin_histogram = builtin_skin_model().skin;
    non_skin_histogram = builtin_skin_model().non_skin;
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

bool skin_map_accepts(const GdkPixbuf *image, const SkinModel &model)
{
    if (!is_8bit_rgb_or_rgba(image)) {
        report(ReportKind::error, "Cannot process Image. Not 8 bits per pixel. \n");
        return false;
    }
    // Without counts the model has already reported its failure at start-up.
    return model.skin.counts && model.non_skin.counts;
}

SkinMapTable new_skin_map_table(const SkinModel &model)
{
    SkinMapTable table;
    for (const SkinHistogram *histogram : {&model.skin, &model.non_skin})
        if (histogram->bins_r != HISTOGRAM_BINS || histogram->bins_g != HISTOGRAM_BINS ||
            histogram->bins_b != HISTOGRAM_BINS)
            return table;
    table.values.assign(HISTOGRAM_CELLS, -1.0);
    table.by_cell = true;
    return table;
}

void compute_skin_map_row(ProbMap &map, const ImageView &image, int y, const SkinModel &model,
                          SkinMapTable &table)
{
    const guchar *pixel = image.row(y);
    double *out = probmap_row(map, y);
    for (int x = 0; x < image.width; ++x, pixel += image.channels) {
        if (!table.by_cell) {
            out[x] = skin_probability(pixel, model.skin, model.non_skin) * MAP_SCALE;
            continue;
        }
        double &value = table.values[std::size_t(histogram_bin(pixel[0], HISTOGRAM_BINS) * HISTOGRAM_BINS +
                                                 histogram_bin(pixel[1], HISTOGRAM_BINS)) *
                                         HISTOGRAM_BINS +
                                     histogram_bin(pixel[2], HISTOGRAM_BINS)];
        if (value < 0.0)
            value = skin_probability(pixel, model.skin, model.non_skin) * MAP_SCALE;
        out[x] = value;
    }
}

void compute_skin_map(ProbMap &map, const GdkPixbuf *image)
{
    const SkinModel model = {skin_histogram, non_skin_histogram};
    if (!skin_map_accepts(image, model))
        return;
    const ImageView view = image_view(image);
    probmap_check_covers(map, view.width, view.height);
    SkinMapTable table = new_skin_map_table(model);
    for (int y = 0; y < view.height; ++y)
        compute_skin_map_row(map, view, y, model, table);
}
