// The Bayesian skin colour model: two 32 x 32 x 32 RGB histograms, skin and non-skin.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/pixel.h"
#include "core/probmap.h"

constexpr double SKIN_PRIOR = 0.24;
constexpr double NON_SKIN_PRIOR = 0.76;
constexpr double POSTERIOR_SCALE = 255.0;
constexpr double MAP_SCALE = 0.00390625;
constexpr int HISTOGRAM_BINS = 32;
constexpr int HISTOGRAM_CELLS = HISTOGRAM_BINS * HISTOGRAM_BINS * HISTOGRAM_BINS;

struct SkinHistogram {
    const std::uint32_t *counts = nullptr; // not owned
    int bins_r = 0;
    int bins_g = 0;
    int bins_b = 0;
    std::uint32_t total = 0;
};

struct FaceSkinModel;

// A skin model as stage A uses it: the two histograms and the map value of each of their cells.
// A colour's value depends only on its cell, so classifying a pixel is one look-up.  With "Use
// Faces" it also points at the working picture's own model learnt from its faces (owned by the
// front end, learnt once per working picture); without it, or when that has no faces, the
// histograms alone decide.
struct SkinModel {
    SkinHistogram skin;
    SkinHistogram non_skin;
    // MAP_SCALE * skin_probability, per cell; shared, so that a copy given a picture's faces is cheap.
    std::shared_ptr<const std::vector<double>> cell_values;
    const FaceSkinModel *faces = nullptr;
};

// The model of two blocks of HISTOGRAM_CELLS counts, which it points at (they must outlive it).
// Without counts the failure is reported; the model then classifies nothing (skin_map_accepts).
SkinModel make_skin_model(const std::uint32_t *skin_counts, const std::uint32_t *non_skin_counts);

// The built-in model, made on first use and read-only afterwards.
const SkinModel &builtin_skin_model();

// The built-in data: the skin block, then the non-skin block, HISTOGRAM_CELLS counts each.
const std::uint32_t *skin_model_counts();

// Adds every cell into total; reports and returns 0 when the histogram has no counts.
int init_histogram(SkinHistogram &histogram);
constexpr int histogram_bin(int value, int bins)
{
    return (value * bins) / 256;
}
// Posterior skin probability of the pixel's colour on a 0 to 255 scale; colours seen in neither
// histogram are given 0 (not skin).
double skin_probability(const guchar *pixel, const SkinHistogram &skin, const SkinHistogram &non_skin);

// Whether the model can classify the image: true for an 8-bit RGB or RGBA image while the model
// has its counts.  Reports an image it cannot process.
bool skin_map_accepts(const GdkPixbuf *image, const SkinModel &model);
// The model's half of that: it has counts.
bool skin_model_usable(const SkinModel &model);

// The map values of `count` pixels of a row of an image that skin_map_accepts, `channels` bytes
// apart, by the histograms alone: MAP_SCALE times the skin probability of each.  Stage A classifies
// with classify_skin_row (skin/skin_classification.h), which takes the faces into account.
void classify_row_by_histograms(const SkinModel &model, const guchar *pixels, int channels, int count,
                                double *values);
