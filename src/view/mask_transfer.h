// Carrying the user masks over when the working picture changes size or turns.  No toolkit here.
#pragma once

#include "core/pixel.h"
#include "core/probmap.h"

// Both masks scaled to width x height by nearest neighbour, with the pixel choice of
// gdk_pixbuf_scale_simple(..., GDK_INTERP_NEAREST), the scaling lumivell-retouch gives mask pictures.
// The masks hold only 0, 0.5 and 1 (neutral, cleared, set), which the scaling keeps exactly.  False
// after reporting when memory runs out; the masks are then unchanged.
bool scale_masks_nearest(ProbMap &add, ProbMap &remove, int width, int height);

// True when neither mask has been painted: every value is 0.5.
bool masks_neutral(const ProbMap &add, const ProbMap &remove);

// Both masks turned a quarter clockwise, as rotate_working_image turns the picture.  False after
// reporting when memory runs out; the masks are then unchanged.
bool turn_masks_clockwise(ProbMap &add, ProbMap &remove);
