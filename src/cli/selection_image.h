// The skin selection as a picture: an 8-bit grey PNG of the working size, 255 where the
// thresholded weight is exactly 1.0 and 0 elsewhere.
#pragma once

#include "engine/probmap.h"
#include "engine/save_image.h"

bool encode_selection_png(const ProbMap &weight_map, FileData &encoded, GError **error);
