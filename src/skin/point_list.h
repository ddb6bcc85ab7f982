// The points of an outline, in the order they were added, in two parallel arrays.
#pragma once

constexpr int POINT_LIST_INITIAL_CAPACITY = 600;

// A plain record: init_list gives it storage, destroy_list takes it away again.  A list whose xs
// is null has no storage, which the mask painting reads as "no stroke in progress".
struct PointList {
    int capacity = 0;
    int count = 0;
    int *xs = nullptr; // capacity elements, owned
    int *ys = nullptr; // capacity elements, owned
};

// Storage for POINT_LIST_INITIAL_CAPACITY points and no points.  When it cannot be allocated, the
// failure is written to standard output and the list is left without storage at capacity 0; such
// a list may still be used (add_point allocates afresh) and destroyed.
void init_list(PointList &list);
// Frees both arrays; count and capacity keep their values.
void destroy_list(PointList &list);
// Appends (x, y), doubling the capacity when the list is full, and returns the new count.  When
// the arrays cannot grow, the failure is written to standard output, the point is dropped and the
// list keeps what it held.
int add_point(PointList &list, int x, int y);
// Drops the most recently added point, if any.
void remove_last_point(PointList &list);
// Orders the points by row, then by column.
void sort_points(PointList &list);
