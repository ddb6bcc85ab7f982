// How large the working copy of a picture is: the speed-up and zoom a load picks, and the
// rescaling that both the window's loader and the command line's preview mode use.
#pragma once

#include "core/pixel.h"

constexpr int MIN_FIT_WIDTH = 500;
constexpr int MIN_FIT_HEIGHT = 410;
constexpr double MAX_LINEAR_REDUCTION = 16.0;

struct PreviewFit {
    double speed_up;    // area factor: the working copy has 1 / speed_up of the pixels
    double zoom_factor; // canvas pixels per working pixel, so that the copy fits the canvas
};

// The load's choice for a picture of full_width x full_height shown in a display buffer of
// display_width x display_height: the working copy fits within the larger of the buffer and
// 500 x 410, reduced at most 16 times each way.
PreviewFit fit_preview(int full_width, int full_height, int display_width, int display_height);

struct WorkingSize {
    int width;
    int height;
};

// The full size divided by sqrt(speed_up), truncated, and never below 1 x 1.
WorkingSize working_size_for(int full_width, int full_height, double speed_up);

// The full picture scaled to its working size with tiles interpolation, keeping its alpha
// channel; null after reporting when the copy cannot be allocated.
PixbufPtr scale_to_working_size(const GdkPixbuf *full_image, double speed_up);
// The same reduction to a size given.
PixbufPtr scale_to_size(const GdkPixbuf *full_image, WorkingSize size);
