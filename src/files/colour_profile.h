// Colour profiles that no longer fit the pixels: GdkPixbuf hands out RGB pixels for every
// picture, also for a CMYK JPEG (through a naive formula) and a grey one, together with the
// file's own CMYK or grey profile.  Little CMS turns such pixels into sRGB through that profile.
#pragma once

#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "files/stored_picture.h"

// Brings the picture read from `file` (in the reader's `format`, e.g. "jpeg") into sRGB when
// `icc_profile` (base64, as the reader gives it) describes CMYK or grey colours: a CMYK JPEG is
// decoded again as CMYK and converted row by row, grey pixels are converted from their grey
// level.  Returns the profile that still describes the pixels: an RGB profile as it stands, ""
// for any other.  A profile that cannot be read or used, or whose colours are not the `stored`
// ones (a grey profile on RGB pixels, ...), adds a note and leaves the pixels as read.
std::string convert_to_srgb(const std::string &file, const std::string &format, GdkPixbuf *picture,
                            const std::string &icc_profile, StoredColours stored,
                            std::vector<std::string> &notes);
