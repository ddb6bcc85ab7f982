// Files that are not what they claim, made by the tests: cut-off copies, headers that promise
// huge pictures, a vector picture, a GIF, and pictures whose colour profile describes CMYK or grey.
#pragma once

#include <string>

#include <glib.h>

// Writes the first `fraction` of the source file's bytes to `copy`; returns `copy`.
std::string write_cut_copy(const std::string &source, const std::string &copy, double fraction);

// Whole pictures to cut copies of, into the folder: make_photo's picture as whole.jpg, whole.bmp
// and whole.png, and write_gif's stripes as whole.gif.
void write_whole_pictures(const std::string &folder, int width, int height);

// A small JPEG whose frame header claims width x height pixels; its data covers 16 x 16.
std::string write_jpeg_claiming(const std::string &file, guint16 width, guint16 height);

// A 24-bit BMP whose header claims width x height pixels, followed by a few bytes of data.
std::string write_bmp_claiming(const std::string &file, gint32 width, gint32 height);

// An SVG document of width x height user units, under any name.
std::string write_svg(const std::string &file, int width, int height);

// A GIF of width x height in four colours (stripes), stored with LZW codes that never grow.
std::string write_gif(const std::string &file, int width, int height);

// A CMYK colour profile of Little CMS's making, as ICC bytes: a simple press whose inks mix
// towards their complementary colours.
std::string cmyk_profile_bytes();
// A grey profile with a linear tone curve (gamma 1), as ICC bytes.
std::string linear_grey_profile_bytes();
// Little CMS's sRGB profile, as ICC bytes.
std::string srgb_profile_bytes();

// The sRGB value the profile gives for one CMYK ink setting (0 to 255 ink each), through Little
// CMS with the profile's rendering intent.
struct Rgb8 {
    int r, g, b;
};
Rgb8 cmyk_to_srgb(const std::string &profile, const guchar cmyk[4]);

// A JPEG in CMYK, as Photoshop stores one (Adobe marker, inverted samples), in four bands of the
// given ink settings top to bottom, carrying `profile`.
std::string write_cmyk_jpeg(const std::string &file, int width, int height, const guchar bands[4][4],
                            const std::string &profile);

// A grey JPEG of levels rising from left to right, which GdkPixbuf's saver cannot make.
std::string write_grey_jpeg(const std::string &file, int width, int height);
