// A rectangle of a drawable's pixels, in the drawable's own coordinates.
#pragma once

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
