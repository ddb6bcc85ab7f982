// ProbMap: the engine's grid of doubles (skin probabilities, weights, user masks, channels).
#pragma once

#include <cstddef>

struct ProbMap {
    int width = 0;
    int height = 0;
    double *values = nullptr; // width * height, row-major: (x, y) is values[x + y * width]

    ProbMap() = default;
    ProbMap(const ProbMap &) = delete;
    ProbMap &operator=(const ProbMap &) = delete;
    ProbMap(ProbMap &&other) noexcept;
    ProbMap &operator=(ProbMap &&other) noexcept;
    ~ProbMap();

    std::size_t size() const { return std::size_t(width) * std::size_t(height); }
};

// Allocates width * height values (not cleared).  On failure it reports an error, leaves the map
// without values at size 0 x 0, and returns false.
bool probmap_init(ProbMap &map, int width, int height);
void probmap_destroy(ProbMap &map);

// Checked element access: a position outside the grid is reported as an error ("Out of bounds
// error" with the position); nothing is written then, and a read gives 0.0.
double probmap_get(const ProbMap &map, int x, int y);
void probmap_set(ProbMap &map, int x, int y, double value);

// Whether the map has values and at least width x height cells, reported as an out-of-bounds
// error when not: the guard of loops that walk the map's rows directly.
bool probmap_covers(const ProbMap &map, int width, int height);
// Row y of a map that passed probmap_covers.
inline double *probmap_row(ProbMap &map, int y)
{
    return map.values + std::size_t(y) * std::size_t(map.width);
}
inline const double *probmap_row(const ProbMap &map, int y)
{
    return map.values + std::size_t(y) * std::size_t(map.width);
}

void probmap_fill(ProbMap &map, double value);
bool probmap_is_positive(const ProbMap &map, int x, int y);
// Writes value into the cells of the line from (x0, y0) to (x1, y1), end point included,
// start point left out.
void probmap_draw_line(ProbMap &map, double value, int x0, int y0, int x1, int y1);

// Ceiling above 0, floor otherwise.
double round_away_from_zero(double value);
