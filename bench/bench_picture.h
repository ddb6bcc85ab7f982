// The photograph-like picture the benchmarks retouch: deterministic, made by the benchmark itself.
#pragma once

#include "core/pixel.h"

// A portrait-like picture: a smooth background gradient, a skin-coloured face and neck with
// shading, darker hair, and fine noise from a fixed-seed generator.  Null when it cannot be
// allocated.
PixbufPtr make_picture(int width, int height);
