// The Bayesian skin colour model: two 32 x 32 x 32 RGB histograms, skin and non-skin.
#pragma once

#include <cstdint>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "engine/pixel.h"
#include "engine/probmap.h"

constexpr double SKIN_PRIOR = 0.24;
constexpr double NON_SKIN_PRIOR = 0.76;
constexpr double POSTERIOR_SCALE = 255.0;
constexpr double MAP_SCALE = 0.00390625;
constexpr int HISTOGRAM_BINS = 32;
constexpr int HISTOGRAM_CELLS = HISTOGRAM_BINS * HISTOGRAM_BINS * HISTOGRAM_BINS;

struct SkinHistogram {
    const std::uint32_t *counts = nullptr; // not owned: points into the built-in data
    int bins_r = 0;
    int bins_g = 0;
    int bins_b = 0;
    std::uint32_t total = 0;
};

struct FaceSkinModel;

// A skin model: the two histograms stage A classifies with, and with "Use Faces" the working
// picture's own model learnt from its faces (owned by the front end, learnt once per working
// picture); without it, or when it has no faces, the histograms alone decide.
struct SkinModel {
    SkinHistogram skin;
    SkinHistogram non_skin;
    const FaceSkinModel *faces = nullptr;
};

// The built-in model, set up on first use and read-only afterwards.
const SkinModel &builtin_skin_model();

// The model in use, set up once by init_skin_model and read-only afterwards.
extern SkinHistogram skin_histogram;
extern SkinHistogram non_skin_histogram;

// The built-in data: the skin block, then the non-skin block, HISTOGRAM_CELLS counts each.
const std::uint32_t *skin_model_counts();

void init_skin_model();
// Adds every cell into total; reports and returns 0 when the histogram has no counts.
int init_histogram(SkinHistogram &histogram);
constexpr int histogram_bin(int value, int bins)
{
    return (value * bins) / 256;
}
// Posterior skin probability of the pixel's colour on a 0 to 255 scale; colours seen in neither
// histogram are given 0 (not skin).
double skin_probability(const guchar *pixel, const SkinHistogram &skin, const SkinHistogram &non_skin);
// Every cell of the map gets MAP_SCALE times the skin probability of its pixel.
void compute_skin_map(ProbMap &map, const GdkPixbuf *image);

// Whether compute_skin_map can classify the image: true for an 8-bit RGB or RGBA image while
// the model has its counts.  Reports an image it cannot process.
bool skin_map_accepts(const GdkPixbuf *image, const SkinModel &model);

// The map values of the histogram cells met so far in one classification, each computed the
// first time a colour of its cell appears.  A colour's value depends only on its cell, so this is
// the same number skin_probability gives, for a fraction of the work.
struct SkinMapTable {
    std::vector<double> values; // per cell of the model's bins; negative until computed
    bool by_cell = false;       // false when the histograms do not have HISTOGRAM_BINS per axis
};
SkinMapTable new_skin_map_table(const SkinModel &model);

// Row y of the skin map of an image that skin_map_accepts, into a map that covers it.
void compute_skin_map_row(ProbMap &map, const ImageView &image, int y, const SkinModel &model,
                          SkinMapTable &table);
