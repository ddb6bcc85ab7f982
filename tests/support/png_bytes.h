// PNG files written byte by byte, for layouts GdkPixbuf's saver cannot make and headers that lie.
#pragma once

#include <string>

#include <glib.h>

#include "core/pixel.h"

// A PNG with stored (uncompressed) data: bit depth 8 or 16, colour type 0 (grey), 2 (RGB), 3
// (palette, with `palette` as RGB triples) or 6 (RGBA).  `rows` holds the rows, each a filter
// byte and its samples; the header may claim any size.  A colour profile (ICC bytes) goes into an
// iCCP chunk.  Returns the file's name.
std::string write_png_bytes(const std::string &file, guint32 width, guint32 height, int bit_depth,
                            int colour_type, const std::string &rows, const std::string &palette = "",
                            const std::string &icc_profile = "");

// Forms GdkPixbuf converts on reading: 8-bit grey (levels 100 to 219), 16-bit RGB, a palette of
// four colours; the grey form may carry a colour profile.
enum class PngForm { grey, rgb16, palette };
std::string write_png_form(const std::string &file, int width, int height, PngForm form,
                           const std::string &icc_profile = "");

// A PNG whose header claims width x height pixels and that ends right after the header.
std::string write_png_header_only(const std::string &file, guint32 width, guint32 height);

// The picture's colours as an 8-bit RGB PNG interlaced with Adam7, stored uncompressed, so that
// every pass lies at a known share of the file.
std::string write_interlaced_png(const std::string &file, const GdkPixbuf *picture);
