#include "retouch/natural.h"

#include <algorithm>
#include <cmath>

#include "retouch/window_sums.h"

namespace {

int cells_of(double units, double unit, int cell)
{
    return int(std::lround(units * unit / cell));
}


double smooth_step(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

GaussianWeights gaussian(double sigma)
{
    const int radius = int(std::ceil(2 * sigma));
    GaussianWeights weights(std::size_t(radius) + 1);
    for (int k = 0; k <= radius; ++k)
        weights[std::size_t(k)] = std::exp(-double(k) * k / (2 * sigma * sigma));
    return weights;
}

// A grid of rows x columns cells of K values each, interleaved.
struct Grid {
    int rows = 0;
    int columns = 0;
    std::size_t at(int j, int i, int k, int K) const { return (std::size_t(j) * columns + i) * K + k; }
};

// Gaussian sums (not means) of the K values of each cell, along the columns and then the rows,
// windows clipped at the grid's edges.
void blur_sums(const Grid &grid, int K, const std::vector<double> &in, const GaussianWeights &weights,
               std::vector<double> &across, std::vector<double> &out)
{
    const int radius = int(weights.size()) - 1;
    const std::size_t n = std::size_t(grid.rows) * grid.columns * K;
    across.assign(n, 0.0);
    out.assign(n, 0.0);
    for (int j = 0; j < grid.rows; ++j)
        for (int dj = -radius; dj <= radius; ++dj) {
            const int v = j + dj;
            if (v < 0 || v >= grid.rows)
                continue;
            const double g = weights[std::size_t(std::abs(dj))];
            const double *from = in.data() + grid.at(v, 0, 0, K);
            double *to = across.data() + grid.at(j, 0, 0, K);
            for (int i = 0; i < grid.columns * K; ++i)
                to[i] += g * from[i];
        }
    for (int j = 0; j < grid.rows; ++j)
        for (int i = 0; i < grid.columns; ++i) {
            double *to = out.data() + grid.at(j, i, 0, K);
            for (int di = -radius; di <= radius; ++di) {
                const int u = i + di;
                if (u < 0 || u >= grid.columns)
                    continue;
                const double g = weights[std::size_t(std::abs(di))];
                const double *from = across.data() + grid.at(j, u, 0, K);
                for (int k = 0; k < K; ++k)
                    to[k] += g * from[k];
            }
        }
}

// The largest (or with `least`, the smallest) value of each cell's square window.
void extreme_filter(const Grid &grid, const std::vector<double> &in, int radius, bool least,
                    std::vector<double> &across, std::vector<double> &out)
{
    auto pick = [least](double a, double b) { return least ? std::min(a, b) : std::max(a, b); };
    across = in;
    for (int j = 0; j < grid.rows; ++j)
        for (int v = std::max(0, j - radius); v <= std::min(grid.rows - 1, j + radius); ++v)
            for (int i = 0; i < grid.columns; ++i)
                across[grid.at(j, i, 0, 1)] = pick(across[grid.at(j, i, 0, 1)], in[grid.at(v, i, 0, 1)]);
    out = across;
    for (int j = 0; j < grid.rows; ++j)
        for (int i = 0; i < grid.columns; ++i)
            for (int u = std::max(0, i - radius); u <= std::min(grid.columns - 1, i + radius); ++u)
                out[grid.at(j, i, 0, 1)] = pick(out[grid.at(j, i, 0, 1)], across[grid.at(j, u, 0, 1)]);
}

double luminance(const double *rgb)
{
    return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
}

// How much a cell of colour `q` takes part in evening a cell of colour `p` whose skin spreads by
// `range_square` (squared levels): alike colours fully, strong features hardly.
double range_weight(const double *p, const double *q, double range_square)
{
    const double d0 = q[0] - p[0], d1 = q[1] - p[1], d2 = q[2] - p[2];
    const double x = (d0 * d0 + d1 * d1 + d2 * d2) / (3 * 2 * range_square);
    const double falloff = 1 / (1 + x);
    return falloff * falloff;
}

// The block's grid: its cells' sums of the visible pixels' colours, their count and the
// selection's alpha, for grid rows first .. first + grid.rows - 1.
void sum_cells(const NaturalRows &rows, int cell, int first, const Grid &grid, std::vector<double> &raw,
               std::vector<double> &alpha)
{
    raw.assign(std::size_t(grid.rows) * grid.columns * 4, 0.0);
    alpha.assign(std::size_t(grid.rows) * grid.columns, 0.0);
    const int y_end = std::min(rows.height, (first + grid.rows) * cell);
    for (int y = first * cell; y < y_end; ++y) {
        const int j = y / cell - first;
        const guchar *pixel = rows.working(y);
        const guint8 *selected = rows.selection(y);
        double *sums = raw.data() + grid.at(j, 0, 0, 4);
        double *alphas = alpha.data() + grid.at(j, 0, 0, 1);
        for (int i = 0; i < grid.columns; ++i) {
            // Whole numbers, so summed in integers.
            int alpha_sum = 0, red = 0, green = 0, blue = 0, visible = 0;
            const int x_end = std::min(rows.width, (i + 1) * cell);
            for (int x = i * cell; x < x_end;
                 ++x, pixel += rows.working_channels, selected += rows.selection_step) {
                alpha_sum += *selected;
                const int shown = rows.working_channels == 3 || pixel[3] != 0;
                red += pixel[0] * shown;
                green += pixel[1] * shown;
                blue += pixel[2] * shown;
                visible += shown;
            }
            alphas[i] += alpha_sum;
            sums[i * 4 + 0] += red;
            sums[i * 4 + 1] += green;
            sums[i * 4 + 2] += blue;
            sums[i * 4 + 3] += visible;
        }
    }
    for (int j = 0; j < grid.rows; ++j) {
        const int height = std::min(rows.height, (first + j + 1) * cell) - (first + j) * cell;
        for (int i = 0; i < grid.columns; ++i) {
            const int width = std::min(rows.width, (i + 1) * cell) - i * cell;
            alpha[grid.at(j, i, 0, 1)] /= double(SELECTED_ALPHA) * width * height;
        }
    }
}

// The base and medium layers together: the visible colours' Gaussian mean of the fine scale.
void base_colours(const Grid &grid, const NaturalScales &scales, NaturalScratch &s)
{
    blur_sums(grid, 4, s.raw, scales.fine, s.a, s.b);
    s.base.assign(std::size_t(grid.rows) * grid.columns * 3, 0.0);
    for (std::size_t c = 0; c < std::size_t(grid.rows) * grid.columns; ++c)
        if (s.b[c * 4 + 3] > 0)
            for (int k = 0; k < 3; ++k)
                s.base[c * 3 + k] = s.b[c * 4 + k] / s.b[c * 4 + 3];
}

constexpr double NO_SPREAD = 1e300;

// Per cell the variance of the skin's base luminance around it, from which the evening's range
// (NaturalLook::range times its square root) follows, so that blotches are evened and features
// far stronger than them survive.
void skin_spread(const Grid &grid, const NaturalScales &scales, NaturalScratch &s)
{
    const std::size_t n = std::size_t(grid.rows) * grid.columns;
    std::vector<double> &moments = s.filtered;
    moments.assign(n * 3, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        const double l = luminance(&s.base[c * 3]);
        moments[c * 3 + 0] = s.alpha[c];
        moments[c * 3 + 1] = s.alpha[c] * l;
        moments[c * 3 + 2] = s.alpha[c] * l * l;
    }
    blur_sums(grid, 3, moments, scales.spread, s.a, s.b);
    // Cells without skin around them have no spread of their own to give their neighbours.
    std::vector<double> &variances = s.evened;
    variances.assign(n, NO_SPREAD);
    for (std::size_t c = 0; c < n; ++c) {
        const double weight = s.b[c * 3];
        if (weight <= 0)
            continue;
        const double mean = s.b[c * 3 + 1] / weight;
        variances[c] = std::max(0.0, s.b[c * 3 + 2] / weight - mean * mean);
    }
    // Near an edge the spread measures the edge, not the skin's blotches: the least spread around
    // a cell is its skin's, so that the evening stops at features as it does inside the skin.
    extreme_filter(grid, variances, scales.spread_floor_radius, true, s.a, s.spread);
    for (double &spread : s.spread)
        if (spread == NO_SPREAD)
            spread = 0;
}

// One pass of the evening along the rows, or with `down` along the columns: each cell's colour
// becomes the mean of the colours `in` holds (with their weight fourth) within the radius, each
// weighted also by its likeness to the cell's base colour.  `out` holds the means and the weights'
// sums; a cell that none reaches keeps its base colour.
void evening_pass(const Grid &grid, bool down, const GaussianWeights &weights, double range,
                  const NaturalScratch &s, const std::vector<double> &in, std::vector<double> &out)
{
    const int radius = int(weights.size()) - 1;
    const double range_square = range * range;
    out.assign(in.size(), 0.0);
    for (int j = 0; j < grid.rows; ++j)
        for (int i = 0; i < grid.columns; ++i) {
            const std::size_t p = grid.at(j, i, 0, 1);
            const double *centre = &s.base[p * 3];
            const double spread = range_square * s.spread[p] + 1;
            const int at = down ? j : i;
            const int size = down ? grid.rows : grid.columns;
            double sum[3] = {0, 0, 0}, total = 0;
            for (int v = std::max(0, at - radius); v <= std::min(size - 1, at + radius); ++v) {
                const std::size_t q = down ? grid.at(v, i, 0, 1) : grid.at(j, v, 0, 1);
                const double w = weights[std::size_t(std::abs(v - at))] * in[q * 4 + 3] *
                                 range_weight(centre, &s.base[q * 3], spread);
                for (int k = 0; k < 3; ++k)
                    sum[k] += w * in[q * 4 + k];
                total += w;
            }
            for (int k = 0; k < 3; ++k)
                out[p * 4 + k] = total > 0 ? sum[k] / total : centre[k];
            out[p * 4 + 3] = total;
        }
}

// The squared slope of the base's luminance at a cell, in levels per cell, from its neighbours
// (the cell itself at the grid's edges).
double base_slope(const Grid &grid, const std::vector<double> &base, int j, int i)
{
    auto at = [&](int v, int u) { return luminance(&base[grid.at(v, u, 0, 3)]); };
    const int up = std::max(0, j - 1), down = std::min(grid.rows - 1, j + 1);
    const int left = std::max(0, i - 1), right = std::min(grid.columns - 1, i + 1);
    const double across = (at(j, right) - at(j, left)) / std::max(1, right - left);
    const double along = (at(down, i) - at(up, i)) / std::max(1, down - up);
    return across * across + along * along;
}

// The evened colours: an edge-aware mean of the skin's base colours, along the rows and then the
// columns, each cell weighted by its selection and its likeness to the evened cell.  Cells
// without skin around them keep their colour.
void even_colours(const Grid &grid, const NaturalScales &scales, const NaturalLook &look, NaturalScratch &s)
{
    const GaussianWeights &weights = scales.medium;
    const std::size_t n = std::size_t(grid.rows) * grid.columns;
    std::vector<double> &skin = s.a; // base colour and selection
    skin.assign(n * 4, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        for (int k = 0; k < 3; ++k)
            skin[c * 4 + k] = s.base[c * 3 + k];
        skin[c * 4 + 3] = s.alpha[c];
    }
    evening_pass(grid, false, weights, look.range, s, skin, s.filtered);
    evening_pass(grid, true, weights, look.range, s, s.filtered, s.b);
    // A correction far beyond the skin's own spread, or on a slope far steeper than it, would move
    // an edge rather than even a blotch: it fades, so that the change lies in the skin and not
    // along the features and the outline.
    const double edge = 1 / (3 * look.edge * look.edge);
    const double slope = 1 / (look.slope * look.slope);
    s.evened.assign(n * 3, 0.0);
    for (int j = 0; j < grid.rows; ++j)
        for (int i = 0; i < grid.columns; ++i) {
            const std::size_t c = grid.at(j, i, 0, 1);
            double length = 0;
            for (int k = 0; k < 3; ++k) {
                const double d = s.b[c * 4 + k] - s.base[c * 3 + k];
                length += d * d;
            }
            const double steepness = base_slope(grid, s.base, j, i);
            const double kept = 1 / (1 + (length * edge + steepness * slope) / (s.spread[c] + 1));
            for (int k = 0; k < 3; ++k)
                s.evened[c * 3 + k] = s.base[c * 3 + k] + kept * kept * (s.b[c * 4 + k] - s.base[c * 3 + k]);
        }
}

// The retouch's weight: the selection with its narrow holes closed, eased inside its edge and
// feathered.
void soft_weights(const Grid &grid, const NaturalScales &scales, NaturalScratch &s)
{
    extreme_filter(grid, s.alpha, scales.closing_radius, false, s.a, s.b);
    extreme_filter(grid, s.b, scales.closing_radius + scales.easing_radius, true, s.a, s.filtered);
    const std::size_t n = std::size_t(grid.rows) * grid.columns;
    std::vector<double> &pairs = s.weight;
    pairs.assign(n * 2, 1.0);
    for (std::size_t c = 0; c < n; ++c)
        pairs[c * 2] = s.filtered[c];
    blur_sums(grid, 2, pairs, scales.feather, s.a, s.b);
    s.weight.assign(n, 0.0);
    for (std::size_t c = 0; c < n; ++c)
        s.weight[c] = s.b[c * 2] / s.b[c * 2 + 1];
}

// Where a pixel's position falls between grid cells: the left cell and the right one's share.
void interpolation(int at, int cell, int cells, int &left, double &right_share)
{
    const double f = (at + 0.5) / cell - 0.5;
    const double base = std::floor(f);
    right_share = f - base;
    left = int(base);
    if (left < 0) {
        left = 0;
        right_share = 0;
    } else if (left >= cells - 1) {
        left = cells - 1;
        right_share = 0;
    }
}

// Values per grid cell interpolated for one row: correction (3), base (3), weight.
constexpr int ROW_VALUES = 7;

void interpolate_row(int y, int cell, int grid_rows, int first, const Grid &grid, NaturalScratch &s)
{
    int top = 0;
    double lower_share = 0;
    interpolation(y, cell, grid_rows, top, lower_share);
    const int j0 = top - first;
    const int j1 = lower_share > 0 ? j0 + 1 : j0;
    s.row.resize(std::size_t(grid.columns) * ROW_VALUES);
    for (int i = 0; i < grid.columns; ++i) {
        const std::size_t a = grid.at(j0, i, 0, 1), b = grid.at(j1, i, 0, 1);
        double *to = s.row.data() + std::size_t(i) * ROW_VALUES;
        for (int k = 0; k < 3; ++k) {
            const double ca = s.evened[a * 3 + k] - s.base[a * 3 + k];
            const double cb = s.evened[b * 3 + k] - s.base[b * 3 + k];
            to[k] = ca * (1 - lower_share) + cb * lower_share;
            to[3 + k] = s.base[a * 3 + k] * (1 - lower_share) + s.base[b * 3 + k] * lower_share;
        }
        to[6] = s.weight[a] * (1 - lower_share) + s.weight[b] * lower_share;
    }
}

guchar to_byte(double value)
{
    return guchar(int(std::clamp(value, 0.0, 255.0) + 0.5));
}

void retouch_row(int y, const RetouchSettings &settings, const NaturalRows &rows, NaturalScratch &s)
{
    const guchar *pixel = rows.working(y);
    guchar *out = rows.out(y);
    guchar *smoothed = rows.smoothed ? rows.smoothed(y) : nullptr;
    guint8 *marks = nullptr;
    if (rows.marks) {
        s.marks.resize(std::size_t(rows.width));
        marks = s.marks.data();
        rows.marks(y, marks);
    }
    // The move is cut short of the bound by the rounding's longest reach, half a level on each
    // channel, so that no written pixel moves further than the bound.
    const double bound = std::max(0.0, settings.allowable_distortion - std::sqrt(3.0) / 2);
    const double removed = 1 - std::clamp(settings.texture, 0.0, 1.0);
    const double guard = 1 / (3 * settings.natural_look.guard * settings.natural_look.guard);
    for (int x = 0; x < rows.width; ++x, pixel += rows.working_channels, out += rows.out_channels) {
        const int i = s.left[std::size_t(x)];
        const double share = s.right_share[std::size_t(x)];
        const double *a = s.row.data() + std::size_t(i) * ROW_VALUES;
        const double *b = share > 0 ? a + ROW_VALUES : a;
        if (rows.out_channels == 4)
            out[3] = rows.working_channels == 4 ? pixel[3] : 255;
        double weight = a[6] * (1 - share) + b[6] * share;
        if (marks && marks[x] == FORCE_SKIN)
            weight = 1;
        else if (marks && marks[x] == FORCE_NON_SKIN)
            weight = 0;
        if (rows.working_channels == 4 && pixel[3] == 0)
            weight = 0;
        if (weight <= 0 && !smoothed) {
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            continue;
        }
        double move[3];
        double unlike = 0; // how far the pixel stands out of the base colours around it, squared
        for (int k = 0; k < 3; ++k) {
            const double correction = a[k] * (1 - share) + b[k] * share;
            const double base = a[3 + k] * (1 - share) + b[3 + k] * share;
            move[k] = correction + removed * (base - pixel[k]);
            unlike += (base - pixel[k]) * (base - pixel[k]);
        }
        if (smoothed)
            for (int k = 0; k < 3; ++k)
                smoothed[std::size_t(x) * rows.smoothed_channels + k] = to_byte(pixel[k] + move[k]);
        // Edges, lashes and strands of hair stand out of their cell's base far more than pores do.
        const double guarded = 1 / (1 + unlike * guard);
        weight *= guarded * guarded;
        const double length = weight * std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
        const double scale = length > bound ? weight * bound / length : weight;
        for (int k = 0; k < 3; ++k)
            out[k] = weight > 0 ? to_byte(pixel[k] + scale * move[k]) : pixel[k];
    }
}

} // namespace

NaturalScales natural_scales(const RetouchSettings &settings)
{
    const double unit = std::max(settings.natural_unit, 1e-3);
    const NaturalLook &look = settings.natural_look;
    NaturalScales scales;
    scales.cell = std::max(1, int(std::lround(look.cell * unit)));
    const double per_cell = unit / scales.cell;
    scales.fine = gaussian(look.fine_sigma * per_cell);
    scales.medium = gaussian(look.medium_sigma * per_cell);
    scales.spread = gaussian(look.spread_sigma * per_cell);
    scales.feather = gaussian(look.feather_sigma * per_cell);
    scales.closing_radius = cells_of(look.closing, unit, scales.cell);
    scales.easing_radius = cells_of(look.easing, unit, scales.cell);
    scales.spread_floor_radius = cells_of(look.spread_floor, unit, scales.cell);
    auto radius = [](const GaussianWeights &weights) { return int(weights.size()) - 1; };
    scales.reach_cells = std::max(radius(scales.medium) + scales.spread_floor_radius + radius(scales.spread) +
                                      radius(scales.fine),
                                  2 * scales.closing_radius + scales.easing_radius + radius(scales.feather));
    scales.reach = (scales.reach_cells + 2) * scales.cell;
    return scales;
}

void soft_selection_row(double threshold, double softness, const double *sums, const int *visible, int rows,
                        int radius, const guint8 *marks, const guchar *pixels, int channels, int width,
                        guint8 *out)
{
    softness = std::min({softness, threshold, 1 - threshold});
    for (int x = 0; x < width; ++x) {
        if (channels == 4 && pixels[std::size_t(x) * 4 + 3] == 0) {
            out[x] = 0;
            continue;
        }
        if (marks[x] == FORCE_SKIN || marks[x] == FORCE_NON_SKIN) {
            out[x] = marks[x] == FORCE_SKIN ? SELECTED_ALPHA : 0;
            continue;
        }
        const double count = visible ? visible[x] : double(rows) * window_span(x, radius, width);
        // Most windows lie clearly on one side of the step: only those on it divide.
        if (count <= 0 || sums[x] < (threshold - softness) * count) {
            out[x] = 0;
            continue;
        }
        if (sums[x] > (threshold + softness) * count) {
            out[x] = SELECTED_ALPHA;
            continue;
        }
        const double mean = std::max(0.0, sums[x] / count);
        const double selected = softness > 0 ? smooth_step((mean - threshold + softness) / (2 * softness))
                                             : double(mean >= threshold);
        out[x] = guint8(int(SELECTED_ALPHA * selected + 0.5));
    }
}

void natural_block(const RetouchSettings &settings, const NaturalScales &scales, const NaturalRows &rows,
                   int y0, int y1, NaturalScratch &s)
{
    const int cell = scales.cell;
    const int grid_rows = (rows.height + cell - 1) / cell;
    Grid grid;
    grid.columns = (rows.width + cell - 1) / cell;
    int top = 0, bottom = 0;
    double share = 0;
    interpolation(y0, cell, grid_rows, top, share);
    interpolation(y1 - 1, cell, grid_rows, bottom, share);
    bottom = std::min(grid_rows - 1, bottom + 1);
    const int first = std::max(0, top - scales.reach_cells);
    grid.rows = std::min(grid_rows, bottom + scales.reach_cells + 1) - first;

    sum_cells(rows, cell, first, grid, s.raw, s.alpha);
    base_colours(grid, scales, s);
    skin_spread(grid, scales, s);
    even_colours(grid, scales, settings.natural_look, s);
    soft_weights(grid, scales, s);

    s.left.resize(std::size_t(rows.width));
    s.right_share.resize(std::size_t(rows.width));
    for (int x = 0; x < rows.width; ++x)
        interpolation(x, cell, grid.columns, s.left[std::size_t(x)], s.right_share[std::size_t(x)]);
    for (int y = y0; y < y1; ++y) {
        interpolate_row(y, cell, grid_rows, first, grid, s);
        retouch_row(y, settings, rows, s);
    }
}

RetouchSettings settings_for_picture(RetouchSettings settings, int width, int height)
{
    if (settings.method != RetouchMethod::natural)
        return settings;
    if (settings.natural_unit <= 0)
        settings.natural_unit = std::max(1, std::min(width, height)) / NATURAL_UNITS_PER_SIDE;
    if (settings.natural_look.skin_radius > 0)
        settings.skin_map_radius =
            std::max(1, int(std::lround(settings.natural_look.skin_radius * settings.natural_unit)));
    settings.footprint = settings.skin_map_radius + natural_scales(settings).reach;
    return settings;
}
