/*
 * Owns and addresses row-major grids of doubles. Storage comes from allocate_large_buffer and is
 * released with std::free. Moves hand the pointer over and leave the source's pointer null, so
 * only one map ever frees it. Reads and writes outside the grid are reported and ignored, and such
 * reads give 0.
 */
#include "core/probmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/large_buffer.h"
#include "core/line.h"
#include "core/report.h"

ProbMap::ProbMap(ProbMap &&other) noexcept
    : width(other.width), height(other.height), values(std::exchange(other.values, nullptr))
{
}

ProbMap &ProbMap::operator=(ProbMap &&other) noexcept
{
    if (this != &other) {
        // The old buffer is freed before the other's is taken; the self-move check keeps it from
        // freeing its own values.
        std::free(values);
        width = other.width;
        height = other.height;
        values = std::exchange(other.values, nullptr);
    }
    return *this;
}

ProbMap::~ProbMap()
{
    std::free(values);
}

bool probmap_init(ProbMap &map, int width, int height)
{
    // Any previous buffer is freed first, so a map can be set up again. Negative sizes count as 0,
    // and an empty map is valid with null values.
    probmap_destroy(map);
    map.width = std::max(width, 0);
    map.height = std::max(height, 0);
    if (map.size() == 0)
        return true;
    // Guards size * sizeof(double) against overflow; on overflow values stays null, as
    // probmap_destroy left it, and the failure path follows.
    if (map.size() <= SIZE_MAX / sizeof(double))
        map.values = static_cast<double *>(allocate_large_buffer(map.size() * sizeof(double)));
    if (map.values)
        return true;
    reportf(ReportKind::error, "Not enough memory for a %d x %d map.\n", width, height);
    // A failed map describes no cells, so later covers checks refuse it.
    map.width = 0;
    map.height = 0;
    return false;
}

void probmap_destroy(ProbMap &map)
{
    std::free(map.values);
    map.values = nullptr;
}

namespace {

// Whether (x, y) lies in the map; reports the position when not.
bool inside(const ProbMap &map, int x, int y)
{
    if (map.values && x >= 0 && y >= 0 && x < map.width && y < map.height)
        return true;
    reportf(ReportKind::error, "Out of bounds error\nx = %d\ny = %d\n", x, y);
    return false;
}

std::size_t index_of(const ProbMap &map, int x, int y)
{
    // Computed in size_t so large maps do not overflow int: (2, 1) in a map 4 wide is index 6.
    return std::size_t(x) + std::size_t(y) * std::size_t(map.width);
}

} // namespace

double probmap_get(const ProbMap &map, int x, int y)
{
    return inside(map, x, y) ? map.values[index_of(map, x, y)] : 0.0;
}

void probmap_set(ProbMap &map, int x, int y, double value)
{
    if (inside(map, x, y))
        map.values[index_of(map, x, y)] = value;
}

bool probmap_covers(const ProbMap &map, int width, int height)
{
    // An empty size is always covered; otherwise the map needs values and at least that width and
    // height, and the report names the far corner.
    if (width <= 0 || height <= 0 || (map.values && map.width >= width && map.height >= height))
        return true;
    reportf(ReportKind::error, "Out of bounds error\nx = %d\ny = %d\n", width - 1, height - 1);
    return false;
}

void probmap_fill(ProbMap &map, double value)
{
    // On an empty map the count is 0, so the null pointer is never written.
    std::fill_n(map.values, map.size(), value);
}

bool probmap_is_positive(const ProbMap &map, int x, int y)
{
    return probmap_get(map, x, y) > 0.0;
}

void probmap_draw_line(ProbMap &map, double value, int x0, int y0, int x1, int y1)
{
    for_each_line_cell(x0, y0, x1, y1, [&](int x, int y) { probmap_set(map, x, y, value); });
}

double round_away_from_zero(double value)
{
    // 0.5 gives 1, -0.5 gives -1, and 0 stays 0.
    return value > 0.0 ? std::ceil(value) : std::floor(value);
}
