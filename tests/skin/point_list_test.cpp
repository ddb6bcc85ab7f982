/*
 * Tests the growable point list, whose xs and ys arrays hold count points out of capacity slots.
 * init_list gives 600 slots, add_point doubles a full list and returns the new count, and
 * destroy_list releases the arrays. A list must be destroyed once it has storage, so every test
 * that adds points ends with destroy_list.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "skin/point_list.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// Reads the first count entries of both arrays as (x, y) pairs, so lists can be compared whole.
Points points_of(const PointList &list)
{
    Points points;
    for (int i = 0; i < list.count; ++i)
        points.emplace_back(list.xs[i], list.ys[i]);
    return points;
}

TEST(PointList, InitAndDestroy)
{
    PointList list;
    // A list that has not been through init_list starts without storage.
    EXPECT_EQ(list.xs, nullptr);
    init_list(list);
    EXPECT_EQ(list.capacity, 600);
    EXPECT_EQ(list.count, 0);
    EXPECT_NE(list.xs, nullptr);
    EXPECT_NE(list.ys, nullptr);
    add_point(list, 1, 2);
    // destroy_list frees and nulls both arrays but leaves count and capacity as they were, as the
    // next checks show.
    destroy_list(list);
    EXPECT_EQ(list.xs, nullptr);
    EXPECT_EQ(list.ys, nullptr);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.capacity, 600);
}

TEST(PointList, FullListDoublesAndKeepsItsPoints)
{
    PointList list;
    init_list(list);
    Points expected;
    for (int i = 0; i < 600; ++i) {
        // add_point answers with the count after the point is added, so the i-th call returns i +
        // 1.
        EXPECT_EQ(add_point(list, i, -i), i + 1);
        expected.emplace_back(i, -i);
    }
    EXPECT_EQ(list.capacity, 600);
    // The 601st point finds all 600 slots full, so the capacity doubles to 1200 and the earlier
    // points are kept in order.
    EXPECT_EQ(add_point(list, 7000, 8000), 601);
    expected.emplace_back(7000, 8000);
    EXPECT_EQ(list.capacity, 1200);
    EXPECT_EQ(points_of(list), expected);
    destroy_list(list);
}

TEST(PointList, RemoveLastPointStopsAtEmpty)
{
    PointList list;
    init_list(list);
    // Removing from an empty list leaves the count at 0 rather than going below it.
    remove_last_point(list);
    EXPECT_EQ(list.count, 0);
    add_point(list, 1, 1);
    add_point(list, 2, 2);
    remove_last_point(list);
    EXPECT_EQ(points_of(list), (Points{{1, 1}}));
    remove_last_point(list);
    remove_last_point(list);
    EXPECT_EQ(list.count, 0);
    destroy_list(list);
}

TEST(PointList, SortByRowThenColumnKeepsPointsTogether)
{
    PointList list;
    init_list(list);
    for (auto [x, y] : Points{{5, 2}, {1, 3}, {9, 0}, {2, 2}, {5, 2}, {-1, 3}})
        add_point(list, x, y);
    sort_points(list);
    // Points are ordered by y and then by x, and the duplicate (5, 2) stays as two entries.
    EXPECT_EQ(points_of(list), (Points{{9, 0}, {2, 2}, {5, 2}, {5, 2}, {-1, 3}, {1, 3}}));
    destroy_list(list);
}

// A list that cannot grow any further says so on standard output, drops the point and keeps the rest.
TEST(PointList, FailedGrowthIsWrittenToStandardOutputAndLeavesTheList)
{
    int xs[2] = {1, 2};
    int ys[2] = {3, 4};
    // Capacity and count are both INT_MAX, so the list is full and its capacity cannot be doubled
    // within an int.
    PointList list{INT_MAX, INT_MAX, xs, ys};
    testing::internal::CaptureStdout();
    EXPECT_EQ(add_point(list, 5, 6), INT_MAX);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: memory reallocation error add_point\n");
    EXPECT_EQ(list.capacity, INT_MAX);
    EXPECT_EQ(list.xs, xs);
    EXPECT_EQ(list.ys, ys);
    // The stored points are untouched by the failed growth.
    EXPECT_EQ(xs[1], 2);
}

// A list without storage, as a failed init_list leaves it, gets storage on the first point.
TEST(PointList, ListWithoutStorageAllocatesOnTheFirstPoint)
{
    PointList list;
    // Without init_list, the first add_point sets up the usual 600 slots itself.
    EXPECT_EQ(add_point(list, 4, 5), 1);
    EXPECT_EQ(list.capacity, 600);
    EXPECT_EQ(points_of(list), (Points{{4, 5}}));
    destroy_list(list);
}

} // namespace
