// Pixel access on GdkPixbuf images: the checked accessors, straight lines, and the one-time format
// check that lets hot loops walk rows directly.
#pragma once

#include <cstddef>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
};

// A rectangle of a picture's pixels, in the picture's own coordinates.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelBox &) const = default;
};

struct PixbufUnref {
    void operator()(GdkPixbuf *image) const
    {
        if (image)
            g_object_unref(image);
    }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Another reference to the same picture; null for none.
PixbufPtr another_reference(const PixbufPtr &picture);

// A new 8-bit RGB or RGBA image, or null after reporting the failure.
PixbufPtr new_image(int width, int height, bool has_alpha);

// An 8-bit RGB or RGBA picture turned clockwise by quarter turns (any number, negative ones
// anticlockwise): each turn makes the top row the right-hand column, read downwards.  Its alpha
// is kept, or dropped for an RGB picture of the same colours (the window's rotation drops it).
// A new reference to the picture itself for no turn; null after reporting when memory is short
// or the picture is of another format.
PixbufPtr turned_clockwise(const GdkPixbuf *picture, int quarter_turns = 1, bool keep_alpha = true);

// Byte offset of pixel (x, y) from the start of the pixel data: y * rowstride + x * (4 with
// alpha, else 3).  Warns about a sample size other than 8 bits; reports a position outside the
// image as an error and then returns -1, which no caller may address.
std::ptrdiff_t pixel_offset(const GdkPixbuf *image, int x, int y);

// The pixel's samples; after an out-of-bounds report all four are 0.  On an image without alpha,
// `a` is 255.
Rgba get_pixel(const GdkPixbuf *image, int x, int y);
// Write the low 8 bits of each sample; set_pixel_rgb leaves alpha alone, set_pixel_rgba writes it
// only on an image with alpha.  Out-of-bounds writes are reported and skipped.
void set_pixel_rgb(GdkPixbuf *image, int x, int y, int r, int g, int b);
void set_pixel_rgba(GdkPixbuf *image, int x, int y, int r, int g, int b, int a);

// The colour into the cells of the line from (x0, y0) to (x1, y1), end point included, start
// point left out (the same cells as probmap_draw_line).
void draw_image_line(GdkPixbuf *image, int r, int g, int b, int a, int x0, int y0, int x1, int y1);

// Rows of an 8-bit RGB or RGBA image, for loops that have checked the format once.
struct ImageView {
    guchar *pixels = nullptr;
    int width = 0;
    int height = 0;
    int rowstride = 0;
    int channels = 0; // 3 or 4

    guchar *row(int y) const { return pixels + std::ptrdiff_t(y) * rowstride; }
};

// True when the image has 8 bits per sample and 3 channels, or 4 with alpha.
bool is_8bit_rgb_or_rgba(const GdkPixbuf *image);
// The view of an image that passed is_8bit_rgb_or_rgba.
ImageView image_view(const GdkPixbuf *image);
