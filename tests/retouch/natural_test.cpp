#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "reference/whole_picture.h"
#include "retouch/full_retouch.h"
#include "retouch/natural.h"
#include "skin/skin_model.h"
#include "support/image_fixtures.h"

namespace {

// A skin-coloured picture with blotches a tenth of its width across and grain a pixel wide; a
// factor of 2 draws the same picture at twice the size.
PixbufPtr blotchy_skin(int width, int height, int factor = 1, unsigned seed = 3)
{
    PixbufPtr picture = new_image(width * factor, height * factor, false);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-8, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double blotch = 14 * std::sin(x * 0.6 / width * 10) * std::cos(y * 0.7 / height * 10);
            const int g = grain(random);
            const int r = std::clamp(int(200 + blotch) + g, 0, 255);
            const int gr = std::clamp(int(150 + blotch / 2) + g, 0, 255);
            const int b = std::clamp(int(125 + blotch / 3) + g, 0, 255);
            for (int v = 0; v < factor; ++v)
                for (int u = 0; u < factor; ++u)
                    set_pixel_rgb(picture.get(), x * factor + u, y * factor + v, r, gr, b);
        }
    return picture;
}

ParameterValues natural_values(double texture, double distortion = 50, double threshold = 0)
{
    ParameterValues values = full_resolution_defaults();
    values[std::size_t(ParameterId::method)] = 1;
    values[std::size_t(ParameterId::texture)] = texture;
    values[std::size_t(ParameterId::distortion)] = distortion;
    values[std::size_t(ParameterId::threshold)] = threshold;
    return values;
}

PixbufPtr retouched(const GdkPixbuf *picture, const ParameterValues &values, const GdkPixbuf *add = nullptr,
                    const GdkPixbuf *remove = nullptr)
{
    FullRetouchRequest request;
    request.picture = picture;
    request.values = values;
    request.add_mask = add;
    request.remove_mask = remove;
    request.threads = 2;
    FullRetouchResult result = retouch_full_picture(request);
    EXPECT_TRUE(result.ok);
    return std::move(result.retouched);
}

// The variance of the red channel about its local mean, the grain's share of the picture.
double grain_variance(const GdkPixbuf *picture)
{
    double sum = 0;
    int count = 0;
    const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            double mean = 0;
            for (int v = -1; v <= 1; ++v)
                for (int u = -1; u <= 1; ++u)
                    mean += get_pixel(picture, x + u, y + v).r;
            const double d = get_pixel(picture, x, y).r - mean / 9;
            sum += d * d;
            ++count;
        }
    return sum / count;
}

// A square of a picture, with its top-left corner at (x, y).
struct Square {
    int x, y, side;
    bool holds(int u, int v) const { return u >= x && u < x + side && v >= y && v < y + side; }
};

// A mask of the picture's size, white inside the square.
PixbufPtr square_mask(int width, int height, const Square &square)
{
    PixbufPtr mask = new_image(width, height, false);
    gdk_pixbuf_fill(mask.get(), 0x000000ff);
    for (int v = square.y; v < square.y + square.side; ++v)
        for (int u = square.x; u < square.x + square.side; ++u)
            set_pixel_rgb(mask.get(), u, v, 255, 255, 255);
    return mask;
}

// How many pixels the retouch changed inside the square and outside it.
struct ChangedPixels {
    int inside = 0;
    int outside = 0;
};

ChangedPixels changed_pixels(const GdkPixbuf *picture, const GdkPixbuf *retouched, const Square &square)
{
    ChangedPixels changed;
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x)
            if (colour_distance(get_pixel(picture, x, y), get_pixel(retouched, x, y)) != 0)
                ++(square.holds(x, y) ? changed.inside : changed.outside);
    return changed;
}

TEST(Natural, NoPixelMovesFurtherThanTheAllowableDistortion)
{
    PixbufPtr picture = padded_image(90, 70, false, 0);
    fill_noise(picture.get(), 11, 150, 70);
    for (double distortion : {0.0, 0.1, 1.0, 5.0, 50.0}) {
        const PixbufPtr out = retouched(picture.get(), natural_values(0, distortion));
        const double bound = 442 * distortion / 100;
        double longest = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x)
                longest = std::max(
                    longest, colour_distance(get_pixel(picture.get(), x, y), get_pixel(out.get(), x, y)));
        EXPECT_LE(longest, bound) << distortion;
        // Small bounds are reached, up to the rounding.
        if (distortion >= 1 && distortion <= 5) {
            EXPECT_GT(longest, bound - 2) << distortion;
        }
    }
}

TEST(Natural, TheUsersMasksWin)
{
    const PixbufPtr picture = blotchy_skin(120, 100);
    // Everything is skin at threshold 0: the removed square stays as it was.
    const Square removed{30, 30, 40};
    const PixbufPtr remove = square_mask(120, 100, removed);
    const PixbufPtr kept = retouched(picture.get(), natural_values(0), nullptr, remove.get());
    const ChangedPixels kept_changes = changed_pixels(picture.get(), kept.get(), removed);
    EXPECT_EQ(kept_changes.inside, 0);
    EXPECT_GT(kept_changes.outside, 120 * 100 / 4);
    // Nothing is skin at threshold 100: only the added square is retouched.
    const Square added_square{50, 20, 30};
    const PixbufPtr add = square_mask(120, 100, added_square);
    const PixbufPtr added = retouched(picture.get(), natural_values(0, 50, 100), add.get());
    const ChangedPixels added_changes = changed_pixels(picture.get(), added.get(), added_square);
    EXPECT_EQ(added_changes.outside, 0);
    EXPECT_GT(added_changes.inside, 30 * 30 / 2);
}

// The scales are shares of the picture's size: its copy at twice the size is retouched alike.
TEST(Natural, APictureAndItsDoubleSizeCopyLookAlike)
{
    const PixbufPtr small = blotchy_skin(240, 200);
    const PixbufPtr large = blotchy_skin(240, 200, 2);
    const PixbufPtr small_out = retouched(small.get(), natural_values(30));
    const PixbufPtr large_out = retouched(large.get(), natural_values(30));
    double change = 0, difference = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 240; ++x) {
            const Rgba in = get_pixel(small.get(), x, y);
            const Rgba out = get_pixel(small_out.get(), x, y);
            double large_change = 0;
            for (int v = 0; v < 2; ++v)
                for (int u = 0; u < 2; ++u)
                    large_change += get_pixel(large_out.get(), 2 * x + u, 2 * y + v).r -
                                    get_pixel(large.get(), 2 * x + u, 2 * y + v).r;
            change += std::abs(out.r - in.r);
            difference += std::abs((out.r - in.r) - large_change / 4);
        }
    ASSERT_GT(change, 240 * 200 * 1.0);
    EXPECT_LT(difference, 0.25 * change);
}

TEST(Natural, TextureKeepsTheGrainAtOneHundredAndSmoothsItAtZero)
{
    // The grain a pixel wide lies within the fine layer, below two units of about a pixel.
    const PixbufPtr picture = blotchy_skin(500, 400);
    const double grain = grain_variance(picture.get());
    const PixbufPtr all = retouched(picture.get(), natural_values(100));
    const PixbufPtr none = retouched(picture.get(), natural_values(0));
    EXPECT_GT(grain_variance(all.get()), 0.85 * grain);
    EXPECT_LT(grain_variance(none.get()), 0.5 * grain);
}

// The grid's cell and reach follow the unit, so that twice the unit reaches twice as far.
TEST(Natural, ScalesFollowTheUnit)
{
    RetouchSettings settings;
    settings.method = RetouchMethod::natural;
    settings.natural_unit = 3;
    const NaturalScales one = natural_scales(settings);
    settings.natural_unit = 6;
    const NaturalScales two = natural_scales(settings);
    EXPECT_EQ(two.cell, 2 * one.cell);
    EXPECT_EQ(two.reach, 2 * one.reach);
    EXPECT_EQ(settings_for_picture(settings, 3000, 2000).natural_unit, 6);
    RetouchSettings unknown;
    unknown.method = RetouchMethod::natural;
    const RetouchSettings sized = settings_for_picture(unknown, 3000, 2000);
    EXPECT_EQ(sized.natural_unit, 4);
    EXPECT_GT(sized.footprint, natural_scales(sized).reach);
    // Classic keeps its settings as they are.
    EXPECT_EQ(settings_for_picture(RetouchSettings{}, 3000, 2000).footprint, RetouchSettings{}.footprint);
}

} // namespace
