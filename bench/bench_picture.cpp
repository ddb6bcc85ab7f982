/*
 * Paints a portrait-like test picture into a new image, writing three bytes per pixel row by row.
 * Each pixel starts from a background colour gradient, may be overwritten by shaded skin inside a
 * face ellipse or neck strip, then by a dark hair band. Small noise from a fixed-seed generator is
 * added last, so every call with the same size returns the same bytes.
 */
#include "bench_picture.h"

#include <algorithm>
#include <cmath>
#include <random>

PixbufPtr make_picture(int width, int height)
{
    PixbufPtr image = new_image(width, height, false);
    if (!image)
        return image;
    const ImageView view = image_view(image.get());
    std::mt19937 random(20240531);
    std::uniform_int_distribution<int> noise(-6, 6);
    const double cx = 0.5 * width, cy = 0.45 * height;
    const double rx = 0.22 * width, ry = 0.3 * height;
    for (int y = 0; y < height; ++y) {
        guchar *row = view.row(y);
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            double r = 40 + 120 * fx, g = 70 + 90 * fy, b = 150 - 60 * fx * fy;
            // ex and ey place the pixel relative to the face ellipse, so face < 1 is inside it; at
            // x = cx + rx, y = cy, face is exactly 1.
            const double ex = (x - cx) / rx, ey = (y - cy) / ry;
            const double face = ex * ex + ey * ey;
            const bool neck = std::abs(x - cx) < 0.35 * rx && y > cy && y < cy + 1.6 * ry;
            if (face < 1.0 || neck) {
                // Skin darkens towards the rim and the right side: shade is 1.0 at the centre and
                // 0.65 where ex = 1.
                const double shade = 1.0 - 0.25 * std::min(face, 1.0) - 0.1 * ex;
                r = 222 * shade;
                g = 168 * shade;
                b = 135 * shade;
            }
            // The hair band overrides skin, reaching a bit beyond the face ellipse (face < 1.3)
            // but only in its top part (ey < -0.75).
            if (face < 1.3 && ey < -0.75) {
                r = 60 + 20 * fx;
                g = 40;
                b = 30;
            }
            const double samples[] = {r, g, b};
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = guchar(std::clamp(int(samples[c]) + noise(random), 0, 255));
        }
    }
    return image;
}
