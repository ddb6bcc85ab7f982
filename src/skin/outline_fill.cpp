#include "skin/outline_fill.h"

#include <cstdlib>

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

void paint(ProbMap &set_map, ProbMap &clear_map, int x, int y)
{
    probmap_set(set_map, x, y, 1.0);
    probmap_set(clear_map, x, y, 0.0);
}

// The walk along the outline: where it is, the vertical direction of its latest step to a new row,
// and one crossing for every such step.
struct OutlineWalk {
    ProbMap &set_map;
    ProbMap &clear_map;
    int x;
    int y;
    int direction;
    PointList crossings;
};

// Vertical direction of the first segment that changes row, 0 when none does.  Horizontal runs
// belong to the vertex they join, also at the start of the outline.
int first_vertical_direction(const PointList &outline)
{
    for (int i = 1; i < outline.count; ++i)
        if (outline.ys[i] != outline.ys[i - 1])
            return sign(outline.ys[i] - outline.ys[i - 1]);
    return 0;
}

// At a vertex where the outline turns back vertically, the crossing its row got from the arriving
// side is taken back, so that the row gets no crossing there; where the outline passes straight
// through, the crossing stays.
void record_crossing(OutlineWalk &walk, int sy)
{
    if (sy != walk.direction) {
        walk.direction = sy;
        remove_last_point(walk.crossings);
    }
    add_point(walk.crossings, walk.x, walk.y);
}

// Bresenham from the walk's position to (x1, y1), leaving out the first pixel.  The error term
// starts at 0, not at half the major extent, so each minor step comes as late as possible.
void walk_segment(OutlineWalk &walk, int x1, int y1)
{
    const int sx = sign(x1 - walk.x);
    const int sy = sign(y1 - walk.y);
    const int adx = std::abs(x1 - walk.x);
    const int ady = std::abs(y1 - walk.y);
    int error = 0;
    if (adx >= ady) {
        for (int i = 0; i < adx; ++i) {
            walk.x += sx;
            error += ady;
            if (error >= adx) {
                error -= adx;
                walk.y += sy;
                record_crossing(walk, sy);
            }
            paint(walk.set_map, walk.clear_map, walk.x, walk.y);
        }
    } else {
        for (int i = 0; i < ady; ++i) {
            error += adx;
            if (error >= ady) {
                error -= ady;
                walk.x += sx;
            }
            walk.y += sy;
            record_crossing(walk, sy);
            paint(walk.set_map, walk.clear_map, walk.x, walk.y);
        }
    }
}

// Even-odd: on each row the sorted crossings pair up first with second, third with fourth and so
// on; an odd last crossing of a row stays unpaired.
void paint_spans(const PointList &crossings, ProbMap &set_map, ProbMap &clear_map)
{
    bool just_paired = false;
    for (int k = 0; k + 1 < crossings.count; ++k) {
        if (crossings.ys[k] == crossings.ys[k + 1] && !just_paired) {
            for (int x = crossings.xs[k]; x <= crossings.xs[k + 1]; ++x)
                paint(set_map, clear_map, x, crossings.ys[k]);
            just_paired = true;
        } else {
            just_paired = false;
        }
    }
}

} // namespace

void fill_outline(const PointList &outline, ProbMap &set_map, ProbMap &clear_map, int /*mode*/)
{
    if (outline.count < 3)
        return;
    const int first_direction = first_vertical_direction(outline);
    OutlineWalk walk{set_map, clear_map, outline.xs[0], outline.ys[0], first_direction, {}};
    init_list(walk.crossings);
    for (int i = 1; i < outline.count; ++i)
        walk_segment(walk, outline.xs[i], outline.ys[i]);
    // A closed outline ends on its first point: if it turns back vertically there, that row gets
    // no crossing either.
    if (first_direction + walk.direction == 0)
        remove_last_point(walk.crossings);
    sort_points(walk.crossings);
    paint_spans(walk.crossings, set_map, clear_map);
    destroy_list(walk.crossings);
}
