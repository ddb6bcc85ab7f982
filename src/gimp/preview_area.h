// What the preview retouches to show part of a drawable exactly as the whole drawable's retouch
// has it.
#pragma once

#include "gimp/area.h"
#include "gimp/controls.h"

// The shown area grown on every side by the distance over which the picture decides a retouched
// pixel (the smoothing radius, the softened selection edge and the skin map's window), within
// the whole drawable.
Area preview_source_area(const Area &whole, const Area &shown, const SoftenSettings &settings);
