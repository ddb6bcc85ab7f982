#include "view/stroke_geometry.h"

namespace {

// One coordinate: onto the picture's extent first, then into the buffer, which wins when the
// picture reaches past the buffer (zoomed in, negative offset).
int clamp_coordinate(int value, int offset, int working_size, double zoom, int display_size)
{
    if (value < offset)
        value = offset;
    const double last_pixel = offset + (working_size - 1) * zoom;
    if (value > last_pixel)
        value = int(last_pixel);
    if (value > display_size - 1)
        value = display_size - 1;
    if (value < 0)
        value = 0;
    return value;
}

} // namespace

void clamp_to_image(const CanvasPlacement &placement, int &x, int &y)
{
    x = clamp_coordinate(x, placement.image_offset_x, placement.working_width, placement.zoom_factor,
                         placement.display_width);
    y = clamp_coordinate(y, placement.image_offset_y, placement.working_height, placement.zoom_factor,
                         placement.display_height);
}

ImagePoint canvas_to_image(const CanvasPlacement &placement, double x, double y)
{
    return {int((x - placement.image_offset_x) / placement.zoom_factor),
            int((y - placement.image_offset_y) / placement.zoom_factor)};
}
