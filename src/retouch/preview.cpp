/*
 * Sizes the working copy: fit_preview picks an area reduction and a zoom for the display buffer,
 * working_size_for turns that area factor into whole dimensions, and the scaling functions build
 * the copy at them.
 */
#include "retouch/preview.h"

#include <algorithm>
#include <cmath>

#include "core/report.h"

PreviewFit fit_preview(int full_width, int full_height, int display_width, int display_height)
{
    const int fit_width = std::max(display_width, MIN_FIT_WIDTH);
    const int fit_height = std::max(display_height, MIN_FIT_HEIGHT);
    const double rx = fit_width > full_width ? 1.0 : double(full_width) / fit_width;
    const double ry = fit_height > full_height ? 1.0 : double(full_height) / fit_height;
    // The larger linear ratio makes both sides fit, capped at 16, and the area factor is its
    // square; 4000 x 3000 on an 800 x 600 buffer gives rx = ry = 5, speed-up 25, zoom 1.
    const double r = std::min(std::max(rx, ry), MAX_LINEAR_REDUCTION);
    const double zoom = std::min(display_width / (full_width / r), display_height / (full_height / r));
    return {r * r, zoom};
}

WorkingSize working_size_for(int full_width, int full_height, double speed_up)
{
    // The square root turns the area factor back into a linear one: speed-up 25 divides each side
    // by 5.
    const double l = std::sqrt(speed_up);
    return {std::max(1, int(full_width / l)), std::max(1, int(full_height / l))};
}

PixbufPtr scale_to_working_size(const GdkPixbuf *full_image, double speed_up)
{
    return scale_to_size(full_image, working_size_for(gdk_pixbuf_get_width(full_image),
                                                      gdk_pixbuf_get_height(full_image), speed_up));
}

PixbufPtr scale_to_size(const GdkPixbuf *full_image, WorkingSize size)
{
    // At the picture's own size the scaling gives back every pixel as it is, so a copy does.
    const bool own_size =
        size.width == gdk_pixbuf_get_width(full_image) && size.height == gdk_pixbuf_get_height(full_image);
    PixbufPtr working(own_size ? gdk_pixbuf_copy(full_image)
                               : gdk_pixbuf_scale_simple(full_image, size.width, size.height, GDK_INTERP_TILES));
    if (!working)
        reportf(ReportKind::error, "Not enough memory for a %d x %d working image.\n", size.width,
                size.height);
    return working;
}
