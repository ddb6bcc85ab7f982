// The natural method's soft selection of a whole picture, as its retouch computes it, for the
// tools that show or measure the selection.
#pragma once

#include <vector>

#include "core/pixel.h"
#include "skin/skin_model.h"

// Width * height values, 255 selected, 0 not, between them where the selection fades out; empty
// when the picture cannot be retouched.
std::vector<guint8> natural_selection(const GdkPixbuf *picture, const SkinModel &model);

// Whether a tool's --method value asks for the natural method; false with a message when it is
// neither classic nor natural.
bool natural_method_named(const char *tool, const char *method, bool &natural);
