// Draws the window's interface pictures and its icon into a folder:
//   draw_pixmaps OUTPUT_FOLDER
// outline.png (show the skin selection), selectskin.png (add or remove skin by drawing),
// spotson.png (original or retouched) and lmv.ico (the window icon and about-box logo), and the
// same icon as lumivell.png for the desktop's icon theme.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "core/pixel.h"

namespace {

// Components are on the 0 to 255 scale and are not premultiplied; a is the opacity, which paint
// multiplies into each pixel's coverage.
struct Colour {
    double r, g, b, a;
};

constexpr Colour SKIN = {232, 184, 152, 255};
constexpr Colour SKIN_SHADE = {196, 140, 112, 255};
constexpr Colour SELECTION = {97, 157, 171, 255};
constexpr Colour INK = {40, 52, 64, 255};
constexpr Colour SPOT = {150, 60, 50, 255};
constexpr Colour GREEN = {40, 170, 60, 255};
// Every colour here is fully opaque; draw_icon passes its own translucent white inline.
constexpr Colour WHITE = {255, 255, 255, 255};

using Shape = std::function<bool(double x, double y)>;

// Paints the colour over every pixel in proportion to the share of its 4 x 4 sample points that
// lie inside the shape, so edges come out smooth.
void paint(GdkPixbuf *image, const Shape &inside, Colour colour)
{
    const ImageView view = image_view(image);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            // A pixel with no sample point inside keeps its colour and alpha exactly.
            if (hits == 0)
                continue;
            // Coverage is the share of sample points inside times the opacity: 8 of 16 samples in
            // a colour of alpha 150 give 0.5 * 150 / 255, about 0.29.
            const double cover = hits / 16.0 * colour.a / 255;
            // Steps four bytes a pixel, to match the images that write creates with transparent.
            guchar *p = view.row(y) + x * 4;
            const double under = p[3] / 255.0;
            // This is "over" compositing: 0.29 coverage over an opaque pixel gives 1, over a fully
            // transparent one it gives 0.29.
            const double out = cover + under * (1 - cover);
            const double c[3] = {colour.r, colour.g, colour.b};
            for (int i = 0; i < 3; ++i)
                p[i] = guchar(std::lround((c[i] * cover + p[i] * under * (1 - cover)) / out));
            p[3] = guchar(std::lround(out * 255));
        }
}

Shape ellipse(double cx, double cy, double rx, double ry)
{
    // The point is inside when its distance, normalised by the radii in pixels, is at most 1.
    return [=](double x, double y) { return std::pow((x - cx) / rx, 2) + std::pow((y - cy) / ry, 2) <= 1; };
}

Shape ring(double cx, double cy, double rx, double ry, double width)
{
    return [=](double x, double y) {
        // The inner ellipse shrinks both radii by width, so the band is width pixels thick on both
        // axes.
        return ellipse(cx, cy, rx, ry)(x, y) && !ellipse(cx, cy, rx - width, ry - width)(x, y);
    };
}

// A ring drawn in dashes: on for `dash` radians of angle, off for as long.
Shape dashed_ring(double cx, double cy, double rx, double ry, double width, double dash)
{
    return [=](double x, double y) {
        // atan2 returns -pi to pi; adding pi makes the angle 0 to 2 pi, so int(angle / dash) is
        // never negative and its parity alternates. With dash pi / 8 the ring falls into 16
        // slices, and 8 of them are drawn.
        const double angle = std::atan2(y - cy, x - cx) + M_PI;
        return ring(cx, cy, rx, ry, width)(x, y) && int(angle / dash) % 2 == 0;
    };
}

Shape thick_segment(double x0, double y0, double x1, double y1, double half_width)
{
    return [=](double x, double y) {
        const double dx = x1 - x0, dy = y1 - y0;
        // t is where the point projects onto the segment, as a share of its length; clamping it to
        // 0 to 1 rounds off both ends.
        double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
        t = std::fmax(0, std::fmin(1, t));
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= half_width;
    };
}

PixbufPtr transparent(int size)
{
    // A zero fill makes every pixel transparent black, so paint's first layer takes its colour
    // unchanged.
    PixbufPtr image = new_image(size, size, true);
    if (image)
        gdk_pixbuf_fill(image.get(), 0);
    return image;
}

void draw_outline(GdkPixbuf *image)
{
    // Each paint is composited over the earlier ones, so the order of the calls is the order of
    // the layers: here the dashed ring lies on top of the face.
    paint(image, ellipse(12, 12.5, 7, 8.5), SKIN);
    paint(image, dashed_ring(12, 12.5, 10.5, 11, 1.8, M_PI / 8), SELECTION);
}

void draw_select_skin(GdkPixbuf *image)
{
    paint(image, ellipse(9, 14, 7, 8), SKIN);
    paint(image, ring(9, 14, 7, 8, 1.5), GREEN);
    paint(image, thick_segment(13, 11, 21, 3, 2), INK);
    paint(image, thick_segment(11.5, 12.5, 13, 11, 1), GREEN);
}

void draw_spots_on(GdkPixbuf *image)
{
    paint(image, ellipse(12, 12, 10, 10.5), SKIN);
    // The same face ellipse, clipped to x > 12, shades the right half.
    paint(image, [](double x, double y) { return x > 12 && ellipse(12, 12, 10, 10.5)(x, y); }, SKIN_SHADE);
    paint(image, ellipse(7, 9, 1.6, 1.6), SPOT);
    paint(image, ellipse(9, 15, 1.3, 1.3), SPOT);
    paint(image, ellipse(5.5, 13.5, 1, 1), SPOT);
    // The line at x = 12 divides the spotted left half from the shaded right half.
    paint(image, thick_segment(12, 2, 12, 22, 0.6), INK);
}

void draw_icon(GdkPixbuf *image)
{
    paint(image, ellipse(24, 24, 23, 23), SELECTION);
    paint(image, ellipse(24, 26, 14, 16.5), SKIN);
    // White at alpha 150 of 255, about 59 per cent, so the skin shows through the highlight.
    paint(image, ellipse(19, 20, 4, 2.5), {255, 255, 255, 150});
    // Painted last so the white rim covers the outer 2 pixels of the blue disc and the edge of the
    // face.
    paint(image, ring(24, 24, 23, 23, 2), WHITE);
}

bool write(const std::string &folder, const char *name, const char *type, int size,
           void (*draw)(GdkPixbuf *))
{
    PixbufPtr image = transparent(size);
    if (!image)
        return false;
    draw(image.get());
    const std::string path = folder + "/" + name;
    GError *error = nullptr;
    // The type string chooses GdkPixbuf's saver, independent of the file name's extension; error
    // is filled only on failure.
    if (!gdk_pixbuf_save(image.get(), path.c_str(), type, &error, nullptr)) {
        std::fprintf(stderr, "draw_pixmaps: %s: %s\n", path.c_str(), error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pixmaps OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // && stops at the first failure, so nothing after a failed picture is written.
    const bool ok = write(folder, "outline.png", "png", 24, draw_outline) &&
                    write(folder, "selectskin.png", "png", 24, draw_select_skin) &&
                    write(folder, "spotson.png", "png", 24, draw_spots_on) &&
                    write(folder, "lmv.ico", "ico", 48, draw_icon) &&
                    write(folder, "lumivell.png", "png", 48, draw_icon);
    return ok ? 0 : 1;
}
