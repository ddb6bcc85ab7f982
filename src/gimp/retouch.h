// The engine's full-resolution retouch as the plug-in calls it: an 8-bit picture and the
// controls' values in, the retouched picture (and, when asked, the skin selection) out.
#pragma once

#include <functional>
#include <vector>

#include "engine/pixel.h"
#include "gimp/controls.h"

struct Retouched {
    bool ok = false;               // false: the failure was reported, or the work was cancelled
    PixbufPtr picture;             // 8-bit RGB, the picture's size
    std::vector<guint8> selection; // width * height, 255 selected, 0 not (when asked)
};

// `progress` is told the share done, 0 to 1, possibly from another thread; false cancels.
Retouched retouch(const GdkPixbuf *picture, const SoftenSettings &settings, bool want_selection,
                  const std::function<bool(double)> &progress);
