// Filling a closed outline into the pair of user masks: a scanline fill with the even-odd rule.
#pragma once

#include "core/probmap.h"
#include "skin/point_list.h"

// Every pixel of the outline and of its inside gets 1.0 in set_map, then 0.0 in clear_map.  The
// outline is walked from its first point to its last as given; callers close it by adding the
// first point again.  Outlines of fewer than 3 points paint nothing.  mode is not used.
void fill_outline(const PointList &outline, ProbMap &set_map, ProbMap &clear_map, int mode);
