// The skin selection as a picture: an 8-bit grey PNG of the working size, 255 where selected and
// 0 elsewhere.
#pragma once

#include <vector>

#include "files/save_image.h"

// The plane holds width * height bytes, row by row.
bool encode_selection_png(const std::vector<guint8> &selection, int width, int height, FileData &encoded,
                          GError **error);
