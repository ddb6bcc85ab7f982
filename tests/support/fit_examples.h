// The loader's worked examples: a picture's size and the canvas buffer it is fitted to, and the
// speed-up, zoom and working size the load picks.  Held against the arithmetic alone and against
// the window's loader.
#pragma once

struct FitExample {
    int full_w, full_h, display_w, display_h;
    double speed_up, zoom;
    int working_w, working_h;
};

inline constexpr FitExample FIT_EXAMPLES[] = {
    {4000, 3000, 640, 480, 39.0625, 1.0, 640, 480},
    {300, 200, 640, 480, 1.0, 640.0 / 300, 300, 200},
    {1000, 820, 400, 300, 4.0, 300.0 / 410, 500, 410},
    {20000, 15000, 640, 480, 256.0, 0.512, 1250, 937},
    {2000, 3000, 640, 480, 39.0625, 1.0, 320, 480},
};
