/*
 * Two parallel int arrays, grown with realloc, hold an outline's points. add_point doubles them
 * when full, remove_last_point only lowers the count, and sort_points reorders both arrays
 * together. destroy_list frees them, after which init_list may be called again.
 */
#include "skin/point_list.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Grows (or first allocates) both arrays to new_capacity.  On failure the list keeps its capacity;
// an array that did grow is kept, as it still holds the old contents.
bool resize_arrays(PointList &list, int new_capacity)
{
    const std::size_t bytes = std::size_t(new_capacity) * sizeof(int);
    if (int *xs = static_cast<int *>(std::realloc(list.xs, bytes)))
        list.xs = xs;
    else
        return false;
    if (int *ys = static_cast<int *>(std::realloc(list.ys, bytes)))
        list.ys = ys;
    else
        return false;
    // Set only once both arrays hold new_capacity slots. If xs grew and ys did not, both still
    // hold at least the old capacity, so count never indexes past the smaller array.
    list.capacity = new_capacity;
    return true;
}

} // namespace

void init_list(PointList &list)
{
    list = {};
    if (!resize_arrays(list, POINT_LIST_INITIAL_CAPACITY)) {
        destroy_list(list);
        std::puts("ERROR: memory allocation error init_list");
    }
}

void destroy_list(PointList &list)
{
    std::free(list.xs);
    std::free(list.ys);
    list.xs = nullptr;
    list.ys = nullptr;
}

int add_point(PointList &list, int x, int y)
{
    if (list.count == list.capacity) {
        // Doubling beyond INT_MAX would overflow int, so a list this large takes no more points.
        const bool can_double = list.capacity <= INT_MAX / 2;
        if (!can_double ||
            !resize_arrays(list, list.capacity > 0 ? list.capacity * 2 : POINT_LIST_INITIAL_CAPACITY)) {
            std::puts("ERROR: memory reallocation error add_point");
            return list.count;
        }
    }
    list.xs[list.count] = x;
    list.ys[list.count] = y;
    return ++list.count;
}

void remove_last_point(PointList &list)
{
    list.count = std::max(list.count - 1, 0);
}

void sort_points(PointList &list)
{
    // The pairs are (y, x), so the standard lexicographic order sorts by row first. For example,
    // (x, y) points (5, 3), (7, 1), (2, 1) become (2, 1), (7, 1), (5, 3).
    std::vector<std::pair<int, int>> rows_and_columns(list.count);
    for (int i = 0; i < list.count; ++i)
        rows_and_columns[i] = {list.ys[i], list.xs[i]};
    std::sort(rows_and_columns.begin(), rows_and_columns.end());
    for (int i = 0; i < list.count; ++i) {
        list.ys[i] = rows_and_columns[i].first;
        list.xs[i] = rows_and_columns[i].second;
    }
}
