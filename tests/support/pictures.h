// Pictures the tests make, write and read back, and their comparison sample by sample.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/pixel.h"

// A photograph-like picture: smooth gradients, two skin-coloured ovals and fine noise, the same
// on every machine.
PixbufPtr make_photo(int width, int height, bool has_alpha = false);
// make_photo cut out: from 55 % of the width on fully transparent with the colour 0xRRGGBB stored
// under it (the hand and the right edge of the face lie there), partly transparent (alpha 128) in
// the four columns before.
PixbufPtr make_cut_out(int width, int height, guint32 hidden_rgb);
// Every pixel in one colour, given as 0xRRGGBBAA.
PixbufPtr make_plain(int width, int height, guint32 rgba, bool has_alpha = false);

// Writes the picture in the saver's type ("png", "jpeg", ...); a failure fails the test.
void save_picture(const GdkPixbuf *picture, const std::string &file, const char *type = "png");
// The file's picture, or null after failing the test.
PixbufPtr read_picture(const std::string &file);
// Writes the bytes as they stand; a failure fails the test.
void write_text(const std::string &file, const std::string &text);
// The file's bytes, or "<unreadable>" when it cannot be read (or is not there).
std::string file_contents(const std::string &file);

// True when both pictures have the same size, channels and sample values.
::testing::AssertionResult same_pixels(const GdkPixbuf *expected, const GdkPixbuf *actual);
