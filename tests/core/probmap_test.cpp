/*
 * Tests integer line stepping and the ProbMap grid of doubles. for_each_line_cell visits the cells
 * of a segment, and line_cells collects them so they can be compared. ProbMap is tested through
 * probmap_init, fill, set, get, threshold, the positivity test, line drawing and the bounds
 * checks, whose reports a RecordingReporter collects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "core/line.h"
#include "core/probmap.h"
#include "recording_reporter.h"
#include "reference/whole_picture.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

// The cells are collected in the order the stepper visits them.
Cells line_cells(int x0, int y0, int x1, int y1)
{
    Cells cells;
    for_each_line_cell(x0, y0, x1, y1, [&](int x, int y) { cells.emplace_back(x, y); });
    return cells;
}

// Values above zero go up, values below zero go down, and whole numbers stay unchanged: 2.1 gives
// 3 and -2.1 gives -3.
TEST(RoundAwayFromZero, CeilsAboveZeroAndFloorsOtherwise)
{
    EXPECT_EQ(round_away_from_zero(2.1), 3.0);
    EXPECT_EQ(round_away_from_zero(2.0), 2.0);
    EXPECT_EQ(round_away_from_zero(0.0), 0.0);
    EXPECT_EQ(round_away_from_zero(-2.1), -3.0);
}

TEST(LineCells, WorkedExamples)
{
    struct Case {
        int x0, y0, x1, y1;
        Cells expected;
    };
    // The start cell is never visited and the end cell always comes last. (5, 0) -> (0, 0) walks
    // leftwards, and (0, 0) -> (4, 1) steps onto row 1 at once.
    const Case cases[] = {
        {3, 3, 3, 3, {}},
        {0, 0, 1, 0, {{1, 0}}},
        {0, 0, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {0, 0, 2, 2, {{1, 1}, {2, 2}}},
        {5, 0, 0, 0, {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {0, 0, 0, 3, {{0, 1}, {0, 2}, {0, 3}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(line_cells(c.x0, c.y0, c.x1, c.y1), c.expected)
            << "(" << c.x0 << ", " << c.y0 << ") -> (" << c.x1 << ", " << c.y1 << ")";
}

// Every segment between points of a small grid ends at its end point, writes max(|dx|, |dy|)
// distinct cells and stays inside its bounding box; in doubles, (0, 7) -> (25, 0) reached y = -1.
TEST(LineCells, EveryShortSegmentEndsExactlyAndStaysInItsBox)
{
    // Start points reach past both ends of the end-point ranges: x0 runs from -3 to 27 against
    // ends 0 to 25, and y0 from -2 to 9 against ends 0 to 7. That gives 11 * 12 starts, each tried
    // against 26 * 8 ends.
    for (int x0 = -3; x0 <= 27; x0 += 3)
        for (int y0 = -2; y0 <= 9; ++y0)
            for (int x1 = 0; x1 <= 25; ++x1)
                for (int y1 = 0; y1 <= 7; ++y1) {
                    const Cells cells = line_cells(x0, y0, x1, y1);
                    // There is one cell per step along the longer axis, so the count equals the
                    // longer span.
                    const std::size_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
                    ASSERT_EQ(cells.size(), steps);
                    const std::set<std::pair<int, int>> distinct(cells.begin(), cells.end());
                    ASSERT_EQ(distinct.size(), steps);
                    if (steps) {
                        ASSERT_EQ(cells.back(), std::make_pair(x1, y1));
                    }
                    for (auto [x, y] : cells) {
                        ASSERT_TRUE(std::min(x0, x1) <= x && x <= std::max(x0, x1));
                        ASSERT_TRUE(std::min(y0, y1) <= y && y <= std::max(y0, y1));
                    }
                }
    EXPECT_EQ(line_cells(0, 7, 25, 0).back(), std::make_pair(25, 0));
}

TEST(ProbMap, LineWritesThroughTheMapAndLeavesTheStart)
{
    ProbMap map;
    // A 26 x 8 map makes (0, 7) and (25, 0) opposite corners.
    ASSERT_TRUE(probmap_init(map, 26, 8));
    probmap_fill(map, 0.5);
    // The line writes 1.0 from (0, 7) to (25, 0). That is 25 steps, so 25 cells become 1.0 and the
    // start keeps 0.5.
    probmap_draw_line(map, 1.0, 0, 7, 25, 0);
    EXPECT_EQ(probmap_get(map, 0, 7), 0.5);
    EXPECT_EQ(probmap_get(map, 25, 0), 1.0);
    EXPECT_EQ(std::count(map.values, map.values + map.size(), 1.0), 25);
}

TEST(ProbMap, FillThresholdAndPositivity)
{
    ProbMap map;
    ASSERT_TRUE(probmap_init(map, 2, 2));
    probmap_fill(map, 0.5);
    EXPECT_EQ(probmap_get(map, 1, 1), 0.5);
    // Values at or above the threshold become 1.0 and all others become 0.0. Just below 0.5 and
    // -0.5 both drop to 0, while (0, 1), at exactly 0.5, becomes 1.0.
    probmap_set(map, 0, 0, 0.5 - 1e-12);
    probmap_set(map, 1, 0, -0.5);
    probmap_threshold(map, 0.5);
    EXPECT_EQ(probmap_get(map, 0, 0), 0.0);
    EXPECT_EQ(probmap_get(map, 1, 0), 0.0);
    EXPECT_EQ(probmap_get(map, 0, 1), 1.0);

    // Only values strictly above zero count as positive: 0.0 and -0.5 do not, 0.5 and 127.0 do.
    const std::pair<double, bool> positivity[] = {{0.0, false}, {-0.5, false}, {0.5, true}, {127.0, true}};
    for (auto [value, positive] : positivity) {
        probmap_set(map, 1, 1, value);
        EXPECT_EQ(probmap_is_positive(map, 1, 1), positive) << value;
    }
}

// A position outside the grid is an error the caller is told about; the process goes on, nothing
// is written and a read gives 0.0.
TEST(ProbMap, OutOfBoundsIsReportedAndTouchesNothing)
{
    // The reporter is made before the map, so it records every report the map's calls make.
    const RecordingReporter reporter;
    ProbMap map;
    ASSERT_TRUE(probmap_init(map, 3, 2));
    probmap_fill(map, 0.5);
    EXPECT_EQ(probmap_get(map, 2, 1), 0.5);
    EXPECT_TRUE(reporter.reports().empty());
    // x = 3 equals the width of this 3 x 2 map, so it is outside.
    EXPECT_EQ(probmap_get(map, 3, 0), 0.0);
    probmap_set(map, 0, -1, 1.0);
    probmap_set(map, 1, 2, 1.0);
    EXPECT_TRUE(std::all_of(map.values, map.values + map.size(), [](double v) { return v == 0.5; }));
    const std::vector<Report> expected = {{ReportKind::error, "Out of bounds error\nx = 3\ny = 0\n"},
                                          {ReportKind::error, "Out of bounds error\nx = 0\ny = -1\n"},
                                          {ReportKind::error, "Out of bounds error\nx = 1\ny = 2\n"}};
    EXPECT_EQ(reporter.reports(), expected);
    // 3 x 3 asks for more rows than the map has, while 3 x 2 is its own size.
    EXPECT_FALSE(probmap_covers(map, 3, 3));
    EXPECT_TRUE(probmap_covers(map, 3, 2));
}

} // namespace
