// The cells of a straight line segment, as both line operations of the engine step them.
//
// Along the major axis the line visits every position after the start up to and including the
// end; the minor coordinate is the exact value of the segment there, rounded away from zero
// (ceiling above 0, floor otherwise).  Computing it from the exact fraction rather than from a
// double slope and intercept means the end point is always reached and no cell outside the
// segment's bounding box is ever produced.
#pragma once

#include <cstdint>
#include <cstdlib>

// round_away_from_zero(numerator / denominator) for a positive denominator, exactly.
constexpr std::int64_t round_fraction_away_from_zero(std::int64_t numerator, std::int64_t denominator)
{
    if (numerator > 0)
        return (numerator + denominator - 1) / denominator;
    return -((-numerator + denominator - 1) / denominator);
}

// Minor coordinate at `step` cells along the major axis from (major0, minor0), on the segment
// whose major and minor extents are d_major (non-zero) and d_minor.
constexpr int line_minor_at(int minor0, int d_major, int d_minor, int step)
{
    std::int64_t numerator = std::int64_t(minor0) * d_major + std::int64_t(step) * d_minor;
    std::int64_t denominator = d_major;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return int(round_fraction_away_from_zero(numerator, denominator));
}

// Calls visit(x, y) for each of the max(|dx|, |dy|) cells of the line from (x0, y0) to (x1, y1),
// leaving out the start point.  Lines with |dx| = |dy| step along y.
template <typename Visit>
void for_each_line_cell(int x0, int y0, int x1, int y1, Visit visit)
{
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    if (std::abs(dx) > std::abs(dy)) {
        const int step = dx >= 0 ? 1 : -1;
        for (int x = x0, t = 0; x != x1;) {
            x += step;
            t += step;
            visit(x, line_minor_at(y0, dx, dy, t));
        }
    } else if (dy != 0) {
        const int step = dy >= 0 ? 1 : -1;
        for (int y = y0, t = 0; y != y1;) {
            y += step;
            t += step;
            visit(line_minor_at(x0, dy, dx, t), y);
        }
    }
}
