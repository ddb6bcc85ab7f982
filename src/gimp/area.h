// A rectangle of a drawable's pixels, in the drawable's own coordinates.
#pragma once

#include "core/pixel.h"

using Area = PixelBox;
