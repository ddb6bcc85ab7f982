/*
 * Creates, turns and addresses 8-bit RGB and RGBA GdkPixbuf images. New images take their pixel
 * memory from allocate_large_buffer and pass it to the pixbuf with free_pixels as its destroy
 * function, so the last unreference releases it with std::free. The per-pixel accessors go through
 * one check, which warns about other sample sizes and refuses positions outside the image.
 * turned_clockwise instead checks the format once and then walks rows through an ImageView.
 */
#include "core/pixel.h"

#include <algorithm>
#include <cstdlib>

#include "core/large_buffer.h"
#include "core/line.h"
#include "core/report.h"

namespace {

void free_pixels(guchar *pixels, gpointer)
{
    std::free(pixels);
}

// Pixel memory of our own, so that large images get the same allocation as the maps.
GdkPixbuf *allocate_image(int width, int height, bool has_alpha)
{
    const int channels = has_alpha ? 4 : 3;
    // Keeps width * channels + 3 within int before the row stride is computed; with 4 channels,
    // the width may be at most (G_MAXINT - 3) / 4.
    if (width > (G_MAXINT - 3) / channels)
        return nullptr;
    // Rows are padded to a multiple of 4 bytes: an RGB row 5 pixels wide needs 15 bytes and gets
    // 16.
    const int rowstride = (width * channels + 3) & ~3;
    auto *pixels = static_cast<guchar *>(allocate_large_buffer(std::size_t(rowstride) * std::size_t(height)));
    if (!pixels)
        return nullptr;
    return gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, has_alpha, 8, width, height, rowstride,
                                    free_pixels, nullptr);
}

} // namespace

PixbufPtr another_reference(const PixbufPtr &picture)
{
    return PixbufPtr(picture ? GDK_PIXBUF(g_object_ref(picture.get())) : nullptr);
}

PixbufPtr new_image(int width, int height, bool has_alpha)
{
    PixbufPtr image;
    // A zero or negative size never allocates; it falls through to the report and returns null, as
    // a memory failure does.
    if (width > 0 && height > 0)
        image.reset(allocate_image(width, height, has_alpha));
    if (!image)
        reportf(ReportKind::error, "Not enough memory for a %d x %d image.\n", width, height);
    return image;
}

PixbufPtr turned_clockwise(const GdkPixbuf *picture, int quarter_turns, bool keep_alpha)
{
    // Brings any count into 0..3: -1 gives ((-1 % 4) + 4) % 4 = 3, a quarter turn anticlockwise,
    // and 5 gives 1.
    const int turns = ((quarter_turns % 4) + 4) % 4;
    if (turns == 0)
        return PixbufPtr(GDK_PIXBUF(g_object_ref(const_cast<GdkPixbuf *>(picture))));
    if (!is_8bit_rgb_or_rgba(picture))
        return nullptr;
    const ImageView from = image_view(picture);
    const bool sideways = turns % 2 == 1;
    // Odd turns swap width and height. Alpha is kept only when it is asked for and the source has
    // it.
    PixbufPtr turned(allocate_image(sideways ? from.height : from.width, sideways ? from.width : from.height,
                                    keep_alpha && from.channels == 4));
    if (!turned) {
        reportf(ReportKind::error, "Not enough memory to turn the %d x %d picture.\n", from.width,
                from.height);
        return nullptr;
    }
    const ImageView to = image_view(turned.get());
    // When alpha is dropped from a 4-channel source, only its 3 colour samples are copied into
    // each 3-byte target pixel.
    const int samples = std::min(from.channels, to.channels);
    const std::ptrdiff_t step = to.channels;
    for (int y = 0; y < from.height; ++y) {
        // Where the row's first pixel goes, and how far on each next one goes.
        guchar *first = nullptr;
        std::ptrdiff_t next = 0;
        switch (turns) {
        case 1:
            // One quarter turn: source row y becomes target column height - 1 - y, and each next
            // pixel goes one target row down. In a picture 2 rows high, row 0 fills column 1, the
            // right-hand one.
            first = to.row(0) + (from.height - 1 - y) * step;
            next = to.rowstride;
            break;
        case 2:
            // Half turn: row y lands on target row height - 1 - y and is filled from its right end
            // leftwards.
            first = to.row(from.height - 1 - y) + (from.width - 1) * step;
            next = -step;
            break;
        default:
            // Three quarter turns: row y becomes column y, filled upwards from the bottom row,
            // width - 1.
            first = to.row(from.width - 1) + y * step;
            next = -std::ptrdiff_t(to.rowstride);
            break;
        }
        const guchar *p = from.row(y);
        for (int x = 0; x < from.width; ++x, p += from.channels)
            std::copy_n(p, samples, first + x * next);
    }
    return turned;
}

namespace {

int channels_of(const GdkPixbuf *image)
{
    return gdk_pixbuf_get_has_alpha(image) ? 4 : 3;
}

// The sample-size warning and the position check; true when (x, y) lies inside the image.
bool check_access(const GdkPixbuf *image, int x, int y)
{
    const int bits = gdk_pixbuf_get_bits_per_sample(image);
    if (bits != 8)
        reportf(ReportKind::warning, "WARNING %d bits per channel\n", bits);
    // The error is reported and the caller skips the access; a sample-size warning alone does not
    // stop it.
    if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(image) || y >= gdk_pixbuf_get_height(image)) {
        reportf(ReportKind::error, "Out of bounds error\nx = %d\ny = %d\n", x, y);
        return false;
    }
    return true;
}

std::ptrdiff_t unchecked_offset(const GdkPixbuf *image, int x, int y)
{
    // The bytes per pixel come from the alpha flag, 4 or 3, not from the pixbuf's channel count.
    return std::ptrdiff_t(y) * gdk_pixbuf_get_rowstride(image) + std::ptrdiff_t(x) * channels_of(image);
}

guchar *pixel_data(const GdkPixbuf *image)
{
    return gdk_pixbuf_get_pixels(image);
}

} // namespace

std::ptrdiff_t pixel_offset(const GdkPixbuf *image, int x, int y)
{
    return check_access(image, x, y) ? unchecked_offset(image, x, y) : -1;
}

Rgba get_pixel(const GdkPixbuf *image, int x, int y)
{
    const std::ptrdiff_t offset = pixel_offset(image, x, y);
    if (offset < 0)
        return {};
    const guchar *p = pixel_data(image) + offset;
    // An image without alpha reads as fully opaque, 255.
    return {p[0], p[1], p[2], channels_of(image) == 4 ? p[3] : 255};
}

namespace {

// The colour samples of a checked pixel, and its alpha when asked for and the image has one.
void write_pixel(GdkPixbuf *image, int x, int y, int r, int g, int b, const int *alpha)
{
    if (!check_access(image, x, y))
        return;
    guchar *p = pixel_data(image) + unchecked_offset(image, x, y);
    p[0] = guchar(r);
    p[1] = guchar(g);
    p[2] = guchar(b);
    // A missing alpha pointer, as set_pixel_rgb passes, leaves any alpha sample untouched.
    if (alpha && channels_of(image) == 4)
        p[3] = guchar(*alpha);
}

} // namespace

void set_pixel_rgb(GdkPixbuf *image, int x, int y, int r, int g, int b)
{
    write_pixel(image, x, y, r, g, b, nullptr);
}

void set_pixel_rgba(GdkPixbuf *image, int x, int y, int r, int g, int b, int a)
{
    write_pixel(image, x, y, r, g, b, &a);
}

void draw_image_line(GdkPixbuf *image, int r, int g, int b, int a, int x0, int y0, int x1, int y1)
{
    // Each cell is checked on its own, so a line running off the image still draws its inside
    // part.
    for_each_line_cell(x0, y0, x1, y1, [&](int x, int y) { set_pixel_rgba(image, x, y, r, g, b, a); });
}

bool is_8bit_rgb_or_rgba(const GdkPixbuf *image)
{
    const int channels = gdk_pixbuf_get_n_channels(image);
    const bool alpha = gdk_pixbuf_get_has_alpha(image);
    // Either 3 channels without alpha or 4 with it; any other pairing fails, as does any other
    // sample size or colour space.
    return gdk_pixbuf_get_bits_per_sample(image) == 8 &&
           gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB &&
           ((channels == 3 && !alpha) || (channels == 4 && alpha));
}

ImageView image_view(const GdkPixbuf *image)
{
    return {gdk_pixbuf_get_pixels(image), gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
            gdk_pixbuf_get_rowstride(image), gdk_pixbuf_get_n_channels(image)};
}
