// The natural retouch: the skin's medium layer (blotches, redness, uneven tone) evened with an
// edge-aware smoothing whose range follows the skin's own spread, its fine layer (pores, freckles,
// grain) given back by the Texture, under a soft selection that fades out over several units.
//
// The layers are computed on a grid of cells a few pixels wide, which the retouched pixels
// interpolate: the evening and the weights are smooth at the grid's scale, and the grid keeps the
// cost per pixel small whatever the picture's size.  Every grid value is computed from a fixed
// neighbourhood in a fixed order, so a block of rows computes the same bytes as the whole picture
// would, given the rows its grid reaches (NaturalScales::reach).
#pragma once

#include <functional>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "retouch/params.h"

// A Gaussian's weights at distances 0 .. its radius (two widths, rounded up), in cells.
using GaussianWeights = std::vector<double>;

// The scales at the working picture's scale: the grid's cell in pixels, the filters in cells.
struct NaturalScales {
    int cell = 1;
    GaussianWeights fine;
    GaussianWeights medium;
    GaussianWeights spread;
    GaussianWeights feather;
    int spread_floor_radius = 0;
    int closing_radius = 0;
    int easing_radius = 0;
    int feather_radius = 0;
    int reach_cells = 0; // grid rows either side that one grid row's results depend on
    int reach = 0;       // working rows either side that one retouched row depends on
};

// The settings for a working picture of width x height pixels: the natural method's unit, unless
// already set, is its shorter side / NATURAL_UNITS_PER_SIDE, and its reach grows the footprint.
RetouchSettings settings_for_picture(RetouchSettings settings, int width, int height);

// For settings whose natural_unit is known (settings_for_picture).
NaturalScales natural_scales(const RetouchSettings &settings);

// Stage A's soft selection of one row, as overlay alpha 0 to SELECTED_ALPHA: the window mean of
// the skin map (sums over `visible` pixels, or over the clipped window of rows x (2 radius + 1)
// columns when null) through a smooth step `softness` either side of the threshold.  The
// user's marks win; fully transparent pixels are never selected.
void soft_selection_row(double threshold, double softness, const double *sums, const int *visible, int rows,
                        int radius, const guint8 *marks, const guchar *pixels, int channels, int width,
                        guint8 *out);

// The rows one block of stage B reads and writes.
struct NaturalRows {
    int width = 0;
    int height = 0;
    std::function<const guchar *(int y)> working;
    int working_channels = 3;
    std::function<const guint8 *(int y)> selection; // overlay alpha, `selection_step` bytes apart
    int selection_step = 1;
    std::function<void(int y, guint8 *marks)> marks; // FORCE_SKIN, FORCE_NON_SKIN or 0; empty: none
    std::function<guchar *(int y)> out;
    int out_channels = 3;
    std::function<guchar *(int y)> smoothed; // when set, receives the retouch's unweighted target
    int smoothed_channels = 3;
};

// A thread's grid of one block, kept from block to block.
struct NaturalScratch {
    std::vector<double> raw, alpha, base, spread, filtered, evened, weight, a, b, row;
    std::vector<guint8> marks;
    std::vector<int> left;
    std::vector<double> right_share;
};

// Retouches rows y0 .. y1 - 1.  The rows `rows` hands out must reach NaturalScales::reach rows
// beyond the block either side (within the picture).
void natural_block(const RetouchSettings &settings, const NaturalScales &scales, const NaturalRows &rows,
                   int y0, int y1, NaturalScratch &scratch);
