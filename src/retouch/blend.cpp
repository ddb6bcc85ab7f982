#include "retouch/blend.h"

#include <cmath>

BlendBound blend_bound(double bound)
{
    // The largest squared distance of two colours is 3 * 255 * 255; one more stands for "none".
    int low = 0;
    int high = 3 * 255 * 255 + 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (std::sqrt(double(middle)) >= bound)
            high = middle;
        else
            low = middle + 1;
    }
    return {bound, low};
}
