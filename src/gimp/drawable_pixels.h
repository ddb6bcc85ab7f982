// A drawable's pixels through GEGL: read as the engine's 8-bit RGB or RGBA, and the retouch
// written back through the shadow buffer, so that GIMP's selection decides where it lands and one
// undo step takes it back.
#pragma once

#include <functional>

#include <libgimp/gimp.h>

#include "core/pixel.h"
#include "gimp/area.h"

// The whole drawable, at (0, 0) in its own coordinates.
Area drawable_area(gint32 drawable);

// The area's pixels as "R'G'B' u8", or "R'G'B'A u8" when the drawable has alpha, in the drawable's
// own colour space; null after reporting when the picture cannot be allocated.
PixbufPtr read_pixels(gint32 drawable, const Area &area);

// Writes the retouch within `area` through the shadow buffer and merges it with one undo step.
// `original` and `retouched` cover the whole drawable, as read_pixels gave it and as the engine
// made it.  Pixels the retouch changed get the retouched colour; the others, and alpha
// everywhere, keep their samples at the drawable's own precision.  `progress` hears the share
// written.
void write_retouch(gint32 drawable, const GdkPixbuf *original, const GdkPixbuf *retouched, const Area &area,
                   const std::function<void(double)> &progress);
