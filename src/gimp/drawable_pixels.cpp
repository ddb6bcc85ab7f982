#include "gimp/drawable_pixels.h"

#include <cstring>
#include <vector>

#include <gegl.h>

namespace {

// Rows written to the shadow buffer at a time: the high-precision copies stay small.
constexpr int STRIP_ROWS = 64;

struct BufferUnref {
    void operator()(GeglBuffer *buffer) const { g_object_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GeglBuffer, BufferUnref>;

// 8-bit samples in the drawable's own colour space, so that no colour conversion happens.
const Babl *eight_bit_format(gint32 drawable, bool alpha)
{
    return babl_format_with_space(alpha ? "R'G'B'A u8" : "R'G'B' u8", gimp_drawable_get_format(drawable));
}

GeglRectangle rectangle(const Area &area)
{
    return {area.x, area.y, area.width, area.height};
}

bool same_colour(const guchar *a, const guchar *b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The drawable's own sample format and the float form its retouched pixels are made in.
struct WriteFormats {
    const Babl *native;
    const Babl *rgba_float;
    int bytes;      // per pixel, native
    bool eight_bit; // native is the 8-bit format the drawable was read in
};

// One strip of rows of an 8-bit drawable: the retouched colours with the original alpha.  The
// original samples are the ones read, so nothing needs to be read again or converted.
void eight_bit_strip(const ImageView &original, const ImageView &retouched, const Area &strip,
                     std::vector<guchar> &native)
{
    const int channels = original.channels;
    native.resize(std::size_t(strip.width) * std::size_t(strip.height) * std::size_t(channels));
    guchar *out = native.data();
    for (int row = strip.y; row < strip.y + strip.height; ++row) {
        const guchar *before = original.row(row) + strip.x * channels;
        const guchar *after = retouched.row(row) + strip.x * retouched.channels;
        for (int column = 0; column < strip.width;
             ++column, out += channels, before += channels, after += retouched.channels) {
            out[0] = after[0];
            out[1] = after[1];
            out[2] = after[2];
            if (channels == 4)
                out[3] = before[3];
        }
    }
}

// One strip of rows in the drawable's own samples at a higher precision, with the pixels the
// retouch changed given the retouched colour and their own alpha.
void retouch_strip(GeglBuffer *buffer, const WriteFormats &formats, const ImageView &original,
                   const ImageView &retouched, const Area &strip, std::vector<guchar> &native)
{
    const std::size_t pixels = std::size_t(strip.width) * std::size_t(strip.height);
    const std::size_t bytes = std::size_t(formats.bytes);
    native.resize(pixels * bytes);
    std::vector<float> rgba(pixels * 4);
    const GeglRectangle rect = rectangle(strip);
    gegl_buffer_get(buffer, &rect, 1.0, formats.native, native.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    // Converted here rather than read again: every read crosses the pipe from GIMP.
    babl_process(babl_fish(formats.native, formats.rgba_float), native.data(), rgba.data(), long(pixels));
    std::vector<bool> changed(pixels);
    for (int row = 0; row < strip.height; ++row)
        for (int column = 0; column < strip.width; ++column) {
            const guchar *before = original.row(strip.y + row) + (strip.x + column) * original.channels;
            const guchar *after = retouched.row(strip.y + row) + (strip.x + column) * retouched.channels;
            if (same_colour(before, after))
                continue;
            const std::size_t i = std::size_t(row) * std::size_t(strip.width) + std::size_t(column);
            changed[i] = true;
            for (std::size_t c = 0; c < 3; ++c)
                rgba[i * 4 + c] = after[c] / 255.0f;
        }
    std::vector<guchar> converted(native.size());
    babl_process(babl_fish(formats.rgba_float, formats.native), rgba.data(), converted.data(), long(pixels));
    for (std::size_t i = 0; i < pixels; ++i)
        if (changed[i])
            std::memcpy(&native[i * bytes], &converted[i * bytes], bytes);
}

} // namespace

Area drawable_area(gint32 drawable)
{
    return {0, 0, gimp_drawable_width(drawable), gimp_drawable_height(drawable)};
}

PixbufPtr read_pixels(gint32 drawable, const Area &area)
{
    const bool alpha = gimp_drawable_has_alpha(drawable);
    PixbufPtr picture = new_image(area.width, area.height, alpha);
    if (!picture)
        return nullptr;
    BufferPtr buffer(gimp_drawable_get_buffer(drawable));
    const GeglRectangle rect = rectangle(area);
    gegl_buffer_get(buffer.get(), &rect, 1.0, eight_bit_format(drawable, alpha),
                    gdk_pixbuf_get_pixels(picture.get()), gdk_pixbuf_get_rowstride(picture.get()),
                    GEGL_ABYSS_NONE);
    return picture;
}

void write_retouch(gint32 drawable, const GdkPixbuf *original, const GdkPixbuf *retouched, const Area &area,
                   const std::function<void(double)> &progress)
{
    BufferPtr buffer(gimp_drawable_get_buffer(drawable));
    BufferPtr shadow(gimp_drawable_get_shadow_buffer(drawable));
    const Babl *native = gimp_drawable_get_format(drawable);
    const WriteFormats formats = {native, babl_format_with_space("R'G'B'A float", native),
                                  babl_format_get_bytes_per_pixel(native),
                                  native == eight_bit_format(drawable, gimp_drawable_has_alpha(drawable))};
    const ImageView before = image_view(original);
    const ImageView after = image_view(retouched);
    std::vector<guchar> samples;
    for (int y = area.y; y < area.y + area.height; y += STRIP_ROWS) {
        const Area strip = {area.x, y, area.width, std::min(STRIP_ROWS, area.y + area.height - y)};
        if (formats.eight_bit)
            eight_bit_strip(before, after, strip, samples);
        else
            retouch_strip(buffer.get(), formats, before, after, strip, samples);
        const GeglRectangle rect = rectangle(strip);
        gegl_buffer_set(shadow.get(), &rect, 0, native, samples.data(), GEGL_AUTO_ROWSTRIDE);
        progress(double(y - area.y + strip.height) / area.height);
    }
    gegl_buffer_flush(shadow.get()); // GIMP merges what it has been sent
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_drawable_update(drawable, area.x, area.y, area.width, area.height);
}
