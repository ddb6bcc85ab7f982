// Where a pointer position on the canvas falls on the working picture.  No toolkit here: the
// arithmetic of the mask strokes on plain numbers.
#pragma once

// The placement of the working picture on the canvas, as the latest composition left it.
struct CanvasPlacement {
    int image_offset_x = 0; // canvas position of the zoomed picture's top-left corner
    int image_offset_y = 0;
    double zoom_factor = 1.0; // canvas pixels per working pixel
    int working_width = 0;
    int working_height = 0;
    int display_width = 0; // size of the canvas back buffer
    int display_height = 0;
};

struct ImagePoint {
    int x = 0;
    int y = 0;
    bool operator==(const ImagePoint &) const = default;
};

// Moves a canvas point onto the displayed picture and into the back buffer: afterwards the point
// lies inside the buffer and, converted with canvas_to_image, inside the working picture.
void clamp_to_image(const CanvasPlacement &placement, int &x, int &y);

// The working pixel under a canvas point: (canvas - offset) / zoom, truncated toward zero.
ImagePoint canvas_to_image(const CanvasPlacement &placement, double x, double y);
