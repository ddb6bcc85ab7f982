#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/probmap.h"
#include "skin/outline_fill.h"
#include "skin/point_list.h"

namespace {

using Point = std::pair<int, int>; // (x, y)
using Points = std::vector<Point>;
using Pixels = std::set<Point>;

constexpr int MAP_SIZE = 24;
constexpr double NEUTRAL = 0.5;

// An outline the test owns, released when the test is done with it.
struct Outline {
    PointList list;

    explicit Outline(const Points &points)
    {
        init_list(list);
        for (auto [x, y] : points)
            add_point(list, x, y);
    }
    ~Outline() { destroy_list(list); }
};

struct Masks {
    ProbMap set_map;
    ProbMap clear_map;

    Masks()
    {
        for (ProbMap *map : {&set_map, &clear_map}) {
            probmap_init(*map, MAP_SIZE, MAP_SIZE);
            probmap_fill(*map, NEUTRAL);
        }
    }
};

// The pixels at value in map; every other pixel must still be neutral.
Pixels pixels_at(const ProbMap &map, double value)
{
    Pixels pixels;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const double v = probmap_get(map, x, y);
            if (v == value)
                pixels.emplace(x, y);
            else
                EXPECT_EQ(v, NEUTRAL) << "at " << x << ", " << y;
        }
    return pixels;
}

// The pixels fill_outline paints: 1.0 in the set map and 0.0, at the same pixels, in the clear map.
Pixels painted(const Points &points)
{
    Outline outline(points);
    Masks masks;
    fill_outline(outline.list, masks.set_map, masks.clear_map, 1);
    const Pixels pixels = pixels_at(masks.set_map, 1.0);
    EXPECT_EQ(pixels_at(masks.clear_map, 0.0), pixels);
    return pixels;
}

// The vertices with the first one repeated at the end, as the mask painting closes a stroke.
Points closed(Points vertices)
{
    vertices.push_back(vertices.front());
    return vertices;
}

std::vector<int> columns_on_row(const Pixels &pixels, int y)
{
    std::vector<int> columns;
    for (auto [px, py] : pixels)
        if (py == y)
            columns.push_back(px);
    std::sort(columns.begin(), columns.end());
    return columns;
}

std::vector<int> columns(int first, int last)
{
    std::vector<int> result;
    for (int x = first; x <= last; ++x)
        result.push_back(x);
    return result;
}

TEST(FillOutline, ClosedSquarePaintsItsNineByNinePixels)
{
    Pixels square;
    for (int y = 2; y <= 10; ++y)
        for (int x = 2; x <= 10; ++x)
            square.emplace(x, y);
    EXPECT_EQ(painted(closed({{2, 2}, {10, 2}, {10, 10}, {2, 10}})), square);
}

TEST(FillOutline, ClosedDiamond)
{
    const Pixels diamond = painted(closed({{1, 6}, {6, 1}, {11, 6}, {6, 11}}));
    EXPECT_EQ(diamond.size(), 61u);
    EXPECT_EQ(columns_on_row(diamond, 6), columns(1, 11));
    EXPECT_EQ(columns_on_row(diamond, 1), columns(6, 6));
    EXPECT_EQ(columns_on_row(diamond, 11), columns(6, 6));
    for (auto [x, y] : diamond)
        EXPECT_LE(std::abs(x - 6) + std::abs(y - 6), 5) << x << ", " << y;
}

TEST(FillOutline, ClosedTriangle)
{
    const Pixels triangle = painted(closed({{6, 1}, {11, 11}, {1, 11}}));
    EXPECT_EQ(triangle.size(), 66u);
    EXPECT_EQ(columns_on_row(triangle, 1), columns(6, 6));
    EXPECT_EQ(columns_on_row(triangle, 11), columns(1, 11));
}

TEST(FillOutline, OutlinesThatPaintOnlyTheirOwnPixels)
{
    struct Case {
        const char *name;
        Points outline;
        Pixels expected;
    };
    const Case cases[] = {
        {"no point", {}, {}},
        {"one point", {{3, 3}}, {}},
        {"two points", {{3, 3}, {8, 5}}, {}},
        {"along one row", {{2, 2}, {10, 2}, {2, 2}}, {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}}},
        {"out and back along a diagonal", {{2, 2}, {3, 3}, {2, 2}}, {{3, 3}, {2, 2}}},
        // The error term starts at 0, so the step to the next row comes last.
        {"one segment, then no move", {{0, 0}, {4, 1}, {4, 1}}, {{1, 0}, {2, 0}, {3, 0}, {4, 1}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(painted(c.outline), c.expected) << c.name;
}

TEST(FillOutline, ModeHasNoEffectAndTheMapOrderDecides)
{
    Outline outline(closed({{1, 6}, {6, 1}, {11, 6}, {6, 11}}));
    Masks add_mode;
    fill_outline(outline.list, add_mode.set_map, add_mode.clear_map, 1);
    Masks remove_mode;
    fill_outline(outline.list, remove_mode.set_map, remove_mode.clear_map, 0);
    const Pixels diamond = pixels_at(add_mode.set_map, 1.0);
    EXPECT_EQ(pixels_at(remove_mode.set_map, 1.0), diamond);

    Masks exchanged;
    fill_outline(outline.list, exchanged.clear_map, exchanged.set_map, 1);
    EXPECT_EQ(pixels_at(exchanged.clear_map, 1.0), diamond);
    EXPECT_EQ(pixels_at(exchanged.set_map, 0.0), diamond);
}

// --- The region does not depend on where the outline starts --------------------------------------

// Even-odd test of the point (px, py + a hair) against the closed polygon, so that the ray never
// passes through a vertex.
bool inside_polygon(const Points &vertices, double px, double py)
{
    py += 1e-7;
    bool inside = false;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto [x1, y1] = vertices[i];
        const auto [x2, y2] = vertices[(i + 1) % vertices.size()];
        if ((y1 > py) != (y2 > py) && px < x1 + (py - y1) * (x2 - x1) / (y2 - y1))
            inside = !inside;
    }
    return inside;
}

double distance_to_outline(const Points &vertices, double px, double py)
{
    double nearest = INFINITY;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto [x1, y1] = vertices[i];
        const auto [x2, y2] = vertices[(i + 1) % vertices.size()];
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 == 0 ? 0 : std::clamp(((px - x1) * dx + (py - y1) * dy) / length2, 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(px - x1 - t * dx, py - y1 - t * dy));
    }
    return nearest;
}

// The closed outline starting at vertex k; with the first point doubled, as when the pointer has
// not yet left the pixel where the stroke began.
Points starting_at(const Points &vertices, std::size_t k, bool doubled_start)
{
    Points outline(vertices.begin() + k, vertices.end());
    outline.insert(outline.end(), vertices.begin(), vertices.begin() + k);
    if (doubled_start)
        outline.insert(outline.begin(), outline.front());
    return closed(outline);
}

// An outline of horizontal and vertical edges on whole pixels paints exactly its closed region.
Pixels closed_region(const Points &vertices)
{
    Pixels region;
    for (int y = 0; y < MAP_SIZE; ++y)
        for (int x = 0; x < MAP_SIZE; ++x)
            if (distance_to_outline(vertices, x, y) == 0.0 || inside_polygon(vertices, x, y))
                region.emplace(x, y);
    return region;
}

struct Shape {
    const char *name;
    Points vertices;
};

// Horizontal runs that are a local bottom (a notch), a local top, and a step passed straight
// through; (10, 6) lies in the middle of the step.
const Shape RECTILINEAR_SHAPES[] = {
    {"notch", {{2, 10}, {6, 10}, {6, 4}, {10, 4}, {10, 12}, {16, 12}, {16, 1}, {2, 1}}},
    {"staircase", {{10, 6}, {12, 6}, {12, 12}, {2, 12}, {2, 2}, {8, 2}, {8, 6}}},
    {"U", {{2, 2}, {5, 2}, {5, 8}, {8, 8}, {8, 2}, {11, 2}, {11, 11}, {2, 11}}},
    {"comb", {{1, 1}, {3, 1}, {3, 6}, {5, 6}, {5, 1}, {7, 1}, {7, 6}, {9, 6}, {9, 1}, {11, 1}, {11, 9}, {1, 9}}},
};

TEST(FillOutline, RectilinearOutlinePaintsItsClosedRegionFromEveryStart)
{
    for (const Shape &shape : RECTILINEAR_SHAPES) {
        const Pixels region = closed_region(shape.vertices);
        for (std::size_t k = 0; k < shape.vertices.size(); ++k)
            for (bool doubled : {false, true})
                EXPECT_EQ(painted(starting_at(shape.vertices, k, doubled)), region)
                    << shape.name << " from vertex " << k << (doubled ? ", first point doubled" : "");
    }
}

// Slanted and concave outlines: whatever the start, the painted pixels stay in the bounding box,
// include every vertex, cover every pixel well inside and none well outside (more than a pixel
// from the outline, where rasterising cannot account for the difference).
TEST(FillOutline, ConcaveOutlinesPaintTheirInsideAndNothingElse)
{
    const Shape shapes[] = {
        {"arrow", {{1, 5}, {6, 1}, {6, 3}, {11, 3}, {11, 7}, {6, 7}, {6, 9}}},
        {"star", {{6, 1}, {8, 5}, {12, 6}, {8, 7}, {6, 12}, {4, 7}, {0, 6}, {4, 5}}},
        {"M", {{1, 10}, {1, 1}, {5, 6}, {9, 1}, {9, 10}}},
        {"W", {{1, 1}, {4, 10}, {6, 4}, {8, 10}, {11, 1}}},
        {"slanted notch", {{11, 16}, {6, 16}, {17, 2}, {22, 23}, {13, 12}}},
    };
    for (const Shape &shape : shapes) {
        const Pixels from_first = painted(closed(shape.vertices));
        int min_x = MAP_SIZE, max_x = 0, min_y = MAP_SIZE, max_y = 0;
        for (auto [x, y] : shape.vertices) {
            EXPECT_TRUE(from_first.count({x, y})) << shape.name << ": vertex " << x << ", " << y;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
        for (auto [x, y] : from_first)
            EXPECT_TRUE(min_x <= x && x <= max_x && min_y <= y && y <= max_y) << shape.name << ": " << x << ", " << y;
        for (int y = 0; y < MAP_SIZE; ++y)
            for (int x = 0; x < MAP_SIZE; ++x) {
                if (distance_to_outline(shape.vertices, x, y) > 1.0) {
                    EXPECT_EQ(from_first.count({x, y}) == 1, inside_polygon(shape.vertices, x, y))
                        << shape.name << ": " << x << ", " << y;
                }
            }
        for (std::size_t k = 1; k < shape.vertices.size(); ++k)
            for (bool doubled : {false, true})
                EXPECT_EQ(painted(starting_at(shape.vertices, k, doubled)), from_first)
                    << shape.name << " from vertex " << k << (doubled ? ", first point doubled" : "");
    }
}

} // namespace
