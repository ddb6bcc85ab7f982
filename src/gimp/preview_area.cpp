/*
 * Grows the shown area by the retouch's reach and clamps each edge to the drawable, so the preview
 * reads every pixel that decides a shown one.
 */
#include "gimp/preview_area.h"

#include <algorithm>

#include "gimp/retouch.h"

Area preview_source_area(const Area &whole, const Area &shown, const SoftenSettings &settings)
{
    // The margin comes from settings sized for the whole drawable, not the shown part, so it
    // matches the full run.
    const int margin = drawable_settings(settings, whole).footprint;
    const int left = std::max(whole.x, shown.x - margin);
    const int top = std::max(whole.y, shown.y - margin);
    const int right = std::min(whole.x + whole.width, shown.x + shown.width + margin);
    const int bottom = std::min(whole.y + whole.height, shown.y + shown.height + margin);
    // Example: whole x 0, width 100; shown x 5, width 10; margin 8: left 0, right 23, width 23.
    return {left, top, right - left, bottom - top};
}
