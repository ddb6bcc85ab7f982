/*
 * Builds the test pictures in memory, writes and reads them through GdkPixbuf, and compares two
 * pictures sample by sample. make_photo draws a fixed scene with fine grain, and make_cut_out
 * takes that scene and makes part of it transparent. save_picture and read_picture report a
 * failure to the running test without stopping it, so read_picture's result may be null, and
 * same_pixels accepts a null picture. Pixels are reached through image_view rows, so these
 * functions follow the rowstride and read or write only the bytes of real pixels.
 */
#include "support/pictures.h"

#include <algorithm>
#include <cstring>

PixbufPtr make_photo(int width, int height, bool has_alpha)
{
    PixbufPtr photo = new_image(width, height, has_alpha);
    const ImageView view = image_view(photo.get());
    // A linear congruential generator with a fixed seed gives the same grain on every run; the top
    // four bits of each step, minus 8, give a grain from -8 to 7.
    guint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        guchar *p = view.row(y);
        for (int x = 0; x < width; ++x, p += view.channels) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            const double u = double(x) / width;
            const double v = double(y) / height;
            // Two skin-coloured ovals on a blue-green to brown gradient.
            const double face = (u - 0.35) * (u - 0.35) / 0.04 + (v - 0.45) * (v - 0.45) / 0.09;
            // A point lies inside an oval when its normalised sum is below 1. The face's half-axes
            // are 0.2 of the width and 0.3 of the height around (0.35, 0.45); the hand's are 0.1
            // and about 0.14 around (0.75, 0.7).
            const double hand = (u - 0.75) * (u - 0.75) / 0.01 + (v - 0.7) * (v - 0.7) / 0.02;
            int rgb[3];
            // Skin darkens slightly downwards, from (220, 170, 140) at the top to about (190, 145,
            // 120) at the bottom. The background gains red and loses blue from left to right, and
            // gains green downwards.
            if (face < 1 || hand < 1) {
                rgb[0] = 220 - int(30 * v);
                rgb[1] = 170 - int(25 * v);
                rgb[2] = 140 - int(20 * v);
            } else {
                rgb[0] = 40 + int(120 * u);
                rgb[1] = 90 + int(60 * v);
                rgb[2] = 120 - int(60 * u);
            }
            for (int i = 0; i < 3; ++i)
                p[i] = guchar(std::clamp(rgb[i] + grain, 0, 255));
            // Alpha falls from 255 to 192 as x + y grows and repeats every 64 steps, so make_photo
            // never makes a fully transparent pixel.
            if (has_alpha)
                p[3] = guchar(255 - (x + y) % 64);
        }
    }
    return photo;
}

PixbufPtr make_cut_out(int width, int height, guint32 hidden_rgb)
{
    PixbufPtr picture = make_photo(width, height, true);
    const ImageView view = image_view(picture.get());
    // With width 100 the cut is at 55: columns 51 to 54 get alpha 128, and columns 55 to 99 get
    // alpha 0 over hidden_rgb's colour. Stepping by 4 relies on make_photo having been asked for
    // an alpha channel.
    const int cut = int(width * 0.55);
    for (int y = 0; y < height; ++y) {
        guchar *p = view.row(y);
        for (int x = 0; x < width; ++x, p += 4)
            if (x >= cut) {
                // Each cast keeps only the low byte, so 0x123456 gives 0x12, 0x34 and 0x56.
                p[0] = guchar(hidden_rgb >> 16);
                p[1] = guchar(hidden_rgb >> 8);
                p[2] = guchar(hidden_rgb);
                p[3] = 0;
            } else {
                p[3] = x >= cut - 4 ? 128 : 255;
            }
    }
    return picture;
}

PixbufPtr make_plain(int width, int height, guint32 rgba, bool has_alpha)
{
    PixbufPtr picture = new_image(width, height, has_alpha);
    gdk_pixbuf_fill(picture.get(), rgba);
    return picture;
}

void save_picture(const GdkPixbuf *picture, const std::string &file, const char *type)
{
    GError *error = nullptr;
    // The tests' own pictures are written with zlib's quickest compression: the files are the same
    // pictures, and deflating megapixel fixtures at the default level was a fifth of the window's tests.
    const bool png = std::strcmp(type, "png") == 0;
    // For types other than png the option list ends at its first key, so the "1" is never read and
    // the saver keeps its defaults.
    if (!gdk_pixbuf_save(const_cast<GdkPixbuf *>(picture), file.c_str(), type, &error, png ? "compression" : nullptr,
                         "1", nullptr)) {
        // ADD_FAILURE records the failure but lets the test go on.
        ADD_FAILURE() << "cannot save " << file << ": " << error->message;
        g_error_free(error);
    }
}

PixbufPtr read_picture(const std::string &file)
{
    GError *error = nullptr;
    PixbufPtr picture(gdk_pixbuf_new_from_file(file.c_str(), &error));
    // The null picture is still returned, so callers must check it before they use it.
    if (!picture) {
        ADD_FAILURE() << "cannot read " << file << ": " << error->message;
        g_error_free(error);
    }
    return picture;
}

void write_text(const std::string &file, const std::string &text)
{
    // The size is passed explicitly, so bytes after a zero byte are written too, as binary
    // fixtures need.
    EXPECT_TRUE(g_file_set_contents(file.c_str(), text.data(), gssize(text.size()), nullptr)) << file;
}

std::string file_contents(const std::string &file)
{
    gchar *bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr))
        return "<unreadable>";
    // The string is built from both pointer and size, so zero bytes inside the file are kept.
    std::string contents(bytes, size);
    g_free(bytes);
    return contents;
}

::testing::AssertionResult same_pixels(const GdkPixbuf *expected, const GdkPixbuf *actual)
{
    if (!expected || !actual)
        return ::testing::AssertionFailure() << "missing picture";
    const int w = gdk_pixbuf_get_width(expected);
    const int h = gdk_pixbuf_get_height(expected);
    const int channels = gdk_pixbuf_get_n_channels(expected);
    // Sizes and channel counts must match before any row is read, so neither view is read past its
    // pixels.
    if (w != gdk_pixbuf_get_width(actual) || h != gdk_pixbuf_get_height(actual) ||
        channels != gdk_pixbuf_get_n_channels(actual))
        return ::testing::AssertionFailure()
               << "expected " << w << " x " << h << " x " << channels << ", got "
               << gdk_pixbuf_get_width(actual) << " x " << gdk_pixbuf_get_height(actual) << " x "
               << gdk_pixbuf_get_n_channels(actual);
    const ImageView e = image_view(expected);
    const ImageView a = image_view(actual);
    // Only the first width × channels bytes of each row are compared, so rowstrides and padding
    // may differ. With 4 channels, a mismatch at byte 9 is reported as pixel 2, sample 1. Only the
    // first difference is reported.
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i)
            if (e.row(y)[i] != a.row(y)[i])
                return ::testing::AssertionFailure()
                       << "pixel (" << i / channels << ", " << y << ") sample " << i % channels
                       << ": expected " << int(e.row(y)[i]) << ", got " << int(a.row(y)[i]);
    return ::testing::AssertionSuccess();
}
