// A face found in a picture: its box in the picture's pixels.
#pragma once

#include "core/pixel.h"

using FaceBox = PixelBox;
