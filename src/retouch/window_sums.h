// Sums over the square window around every cell of a grid, one output row at a time, at a cost
// that does not depend on the radius.  The engine's box means and its selective smoothing are all
// made from this one scheme.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "core/report.h"

// A scratch array of n elements, or null after reporting that it could not be had.
template <typename T>
std::unique_ptr<T[]> scratch_array(std::size_t n)
{
    std::unique_ptr<T[]> array(new (std::nothrow) T[n]);
    if (!array)
        reportf(ReportKind::error, "Not enough memory for a working buffer of %zu bytes.\n", n * sizeof(T));
    return array;
}

// Beyond the grid a larger radius changes no window; limiting it keeps positions from
// overflowing.  A negative radius is taken as 0.
inline int effective_radius(int radius, int width, int height)
{
    return std::clamp(radius, 0, std::max(width, height));
}

// Number of cells of the clipped window along one axis of `size` cells around position `at`.
inline int window_span(int at, int radius, int size)
{
    return std::min(size - 1, at + radius) - std::max(0, at - radius) + 1;
}

// The column sums of columns x0 .. x1 - 1 brought from the window of row y - 1 to that of row y,
// or, when y is `first`, from nothing to the window of row y.  add_row(v, sign, x0, x1, column)
// adds (sign +1) or subtracts (sign -1) the K contributions of each cell x0 .. x1 - 1 of row v to
// column[x * K + k].  Each column sees the same additions in the same order whatever range of
// columns it is advanced in.  Sums that start afresh at a row other than 0 equal those carried
// down from row 0 only when they are exact (whole numbers).
template <typename Sum, typename AddRow>
void advance_column_sums(int y, int first, int height, int radius, int x0, int x1, Sum *column, AddRow &add_row)
{
    if (y == first) {
        for (int v = std::max(0, y - radius); v <= std::min(y + radius, height - 1); ++v)
            add_row(v, 1, x0, x1, column);
        return;
    }
    if (y - 1 - radius >= 0)
        add_row(y - 1 - radius, -1, x0, x1, column);
    if (y + radius < height)
        add_row(y + radius, 1, x0, x1, column);
}

// K running sums side by side, as slide_along_row slides them.
template <typename Sum, int K>
struct SlidingSums {
    Sum sum[K] = {};

    void add(const Sum *column)
    {
        for (int k = 0; k < K; ++k)
            sum[k] += column[k];
    }
    void drop(const Sum *column)
    {
        for (int k = 0; k < K; ++k)
            sum[k] -= column[k];
    }
    void store(Sum *window) const
    {
        for (int k = 0; k < K; ++k)
            window[k] = sum[k];
    }
};

// Four whole-number sums, a vector register's worth, added and dropped at once: whole numbers, so
// exactly as one by one.  The compiler does not find this itself.
template <typename Sum>
    requires std::is_integral_v<Sum>
struct SlidingSums<Sum, 4> {
    typedef Sum Vector __attribute__((vector_size(4 * sizeof(Sum))));
    Vector sum = {};

    void add(const Sum *column)
    {
        Vector added;
        std::memcpy(&added, column, sizeof added);
        sum += added;
    }
    void drop(const Sum *column)
    {
        Vector dropped;
        std::memcpy(&dropped, column, sizeof dropped);
        sum -= dropped;
    }
    void store(Sum *window) const { std::memcpy(window, &sum, sizeof sum); }
};

// The window sums of one row from its column sums: window[x * K + k] is the sum of column[u * K + k]
// over the clipped window of columns around x.  The sum slides along the row from x = 0.
template <typename Sum, int K>
void slide_along_row(const Sum *column, Sum *window, int width, int radius)
{
    // The window's leading edge adds a column while x + radius < width and its trailing edge drops
    // one from x = radius + 1 on; the four stretches need no tests.
    SlidingSums<Sum, K> sums;
    auto add = [&](int x) { sums.add(column + std::size_t(x) * K); };
    auto drop = [&](int x) { sums.drop(column + std::size_t(x) * K); };
    auto store = [&](int x) { sums.store(window + std::size_t(x) * K); };
    for (int x = 0; x <= std::min(radius, width - 1); ++x)
        add(x);
    store(0);
    const int leading_end = width - radius;
    const int trailing_start = radius + 1;
    int x = 1;
    for (; x < std::min(leading_end, trailing_start); ++x) {
        add(x + radius);
        store(x);
    }
    for (; x < leading_end; ++x) {
        drop(x - 1 - radius);
        add(x + radius);
        store(x);
    }
    for (; x < std::min(trailing_start, width); ++x)
        store(x);
    for (; x < width; ++x) {
        drop(x - 1 - radius);
        store(x);
    }
}

// For every row y of a width x height grid, calls emit_row(y, window), where window[x * K + k] is
// the k-th sum over the cells of the clipped window of the given radius around (x, y).
//
// add_row is that of advance_column_sums.  Every row is added once, when the window first reaches
// it, and subtracted once when the window leaves it, so add_row may produce a row the first time it
// is asked for it.  Column sums over the window's rows slide down the grid and the window sums
// slide along them, as the box mean's definition describes; with whole-number sums the result is
// exact.  Scratch: two rows of K sums.  Returns false, after reporting, when that cannot be had.
template <typename Sum, int K, typename AddRow, typename EmitRow>
bool sliding_window_sums(int width, int height, int radius, AddRow add_row, EmitRow emit_row)
{
    if (width <= 0 || height <= 0)
        return true;
    radius = effective_radius(radius, width, height);
    const std::size_t n = std::size_t(width) * K;
    std::unique_ptr<Sum[]> column = scratch_array<Sum>(n);
    std::unique_ptr<Sum[]> window = scratch_array<Sum>(n);
    if (!column || !window)
        return false;
    std::fill_n(column.get(), n, Sum(0));
    for (int y = 0; y < height; ++y) {
        advance_column_sums(y, 0, height, radius, 0, width, column.get(), add_row);
        slide_along_row<Sum, K>(column.get(), window.get(), width, radius);
        emit_row(y, static_cast<const Sum *>(window.get()));
    }
    return true;
}
