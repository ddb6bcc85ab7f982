/*
 * Checks the colour distance, the distortion-bounded blend and the integer bound comparison it
 * relies on. The blend is run on one-pixel states against hand-worked values, then on noisy padded
 * images against the per-pixel reference blend in direct_reference.h. blend_state and blend_one
 * build the states those checks feed to blend_transformed_image. The last test also checks that
 * the blend leaves the row padding of both images alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "reference/whole_picture.h"
#include "direct_reference.h"
#include "retouch/blend.h"
#include "retouch/pipeline.h"
#include "support/image_fixtures.h"

namespace {

// A state whose working, smoothed and transformed images have the given size; the working
// image may carry alpha, and every image carries row padding.
ReferencePreview blend_state(int width, int height, bool alpha, double bound)
{
    ReferencePreview state;
    state.working_width = width;
    state.working_height = height;
    state.working_image = padded_image(width, height, alpha, 5);
    state.smoothed_image = padded_image(width, height, false, 3);
    state.transformed_image = padded_image(width, height, false, 1);
    state.settings.allowable_distortion = bound;
    return state;
}

// Runs the engine's blend on a one-pixel, alpha-free state whose working pixel is p1 and smoothed
// pixel is p2, and returns the transformed pixel that results.
Rgba blend_one(Rgba p1, Rgba p2, double weight, double bound)
{
    ReferencePreview state = blend_state(1, 1, false, bound);
    set_pixel_rgb(state.working_image.get(), 0, 0, p1.r, p1.g, p1.b);
    set_pixel_rgb(state.smoothed_image.get(), 0, 0, p2.r, p2.g, p2.b);
    const ProbMap weights = map_of(1, 1, {weight});
    blend_transformed_image(state.working_image.get(), state.smoothed_image.get(), state.transformed_image.get(), weights,
                            state.settings.allowable_distortion);
    return get_pixel(state.transformed_image.get(), 0, 0);
}

// Alpha is left out, so only the colour the blend computes is compared.
bool same_rgb(Rgba p, Rgba q)
{
    return p.r == q.r && p.g == q.g && p.b == q.b;
}

TEST(ColourDistance, IsEuclideanOverRgbOnly)
{
    // 30 squared plus 40 squared is 2500, whose root is 50; the alpha samples differ in both pairs
    // and change nothing.
    EXPECT_EQ(colour_distance({100, 100, 100, 0}, {130, 140, 100, 255}), 50.0);
    EXPECT_EQ(colour_distance({1, 2, 3, 4}, {1, 2, 3, 9}), 0.0);
}

TEST(Blend, WorkedExamples)
{
    struct Case {
        Rgba p1, p2;
        double weight, bound;
        Rgba expected;
    };
    const Rgba grey = {100, 100, 100, 255};
    const Rgba smoothed = {130, 140, 100, 255};
    // The expectations follow w = weight / 127 and d = colour_distance. In the first case w = 1
    // and d = 50, which is not below 22, so k = 22 / 50 = 0.44 and red is 100 + 0.44 * 30 = 113.2,
    // truncated to 113. At weight 63.5, w = 0.5 gives 106.6, truncated to 106. At bound 60, d lies
    // below the bound and red is 100 + 0.5 * 30 = 115. For (103, 104, 100), d = 5.
    const Case cases[] = {
        {grey, smoothed, 127.0, 22.0, {113, 117, 100, 255}}, // 113.2 and 117.6 truncated
        {grey, smoothed, 63.5, 22.0, {106, 108, 100, 255}},
        {grey, smoothed, 63.5, 60.0, {115, 120, 100, 255}},
        {grey, smoothed, 0.0, 60.0, grey},                  // weight 0 leaves the pixel
        {grey, grey, 127.0, 22.0, grey},                    // d = 0
        {grey, smoothed, 127.0, 0.0, grey},                 // D = 0
        {grey, {103, 104, 100, 255}, 127.0, 5.0, {103, 104, 100, 255}}, // d = D: k = 1
        {grey, {103, 104, 100, 255}, 63.5, 5.0, {101, 102, 100, 255}},
        {{200, 10, 50, 255}, {10, 200, 60, 255}, 127.0, 441.7, {10, 200, 60, 255}},
    };
    for (const Case &c : cases) {
        const Rgba result = blend_one(c.p1, c.p2, c.weight, c.bound);
        EXPECT_TRUE(same_rgb(result, c.expected))
            << "weight " << c.weight << " bound " << c.bound << ": got " << result.r << ", " << result.g
            << ", " << result.b;
    }
}

// The blend compares whole squared distances with the bound's least square instead of taking
// every root: both comparisons agree for every squared distance two colours can have.
TEST(BlendBound, ASquareLiesBelowTheLeastSquareExactlyWhenItsRootLiesBelowTheBound)
{
    // Negative, zero, fractional and very large bounds are all checked, including values close to
    // 441.67.
    for (double bound : {-1.0, 0.0, 0.5, 1.0, 3.0, 22.1, 100.0, 441.67, 441.673, 442.0, 1e9}) {
        const BlendBound limit = blend_bound(bound);
        // 3 * 255 * 255 is the largest squared distance two RGB colours can have, so every
        // reachable square is tried.
        for (int square = 0; square <= 3 * 255 * 255; ++square)
            ASSERT_EQ(square < limit.least_square, std::sqrt(double(square)) < bound) << bound << " " << square;
    }
}

TEST(Blend, MatchesTheDirectPerPixelBlendBitForBit)
{
    // Each image and each weight stream takes a fresh seed, so no two runs share noise.
    unsigned seed = 900;
    for (auto [width, height] : {std::pair{1, 1}, {1, 7}, {7, 1}, {9, 6}, {31, 17}})
        for (bool alpha : {false, true})
            for (double bound : {0.0, 3.0, 22.1, 60.0, 500.0})
                for (int spread : {6, 128}) {
                    ReferencePreview state = blend_state(width, height, alpha, bound);
                    fill_noise(state.working_image.get(), seed++, 128, spread);
                    fill_noise(state.smoothed_image.get(), seed++, 128, spread);
                    // Weights as stage B makes them (127 k / N) and arbitrary ones.
                    std::mt19937 random(seed++);
                    ProbMap weights;
                    ASSERT_TRUE(probmap_init(weights, width, height));
                    // In one case out of three a weight is 127 * selected / cells, as stage B
                    // makes it. Otherwise it lies between -10.0 and 127.0, so that negative and
                    // zero weights reach the branch that keeps the working pixel.
                    for (std::size_t i = 0; i < weights.size(); ++i) {
                        const int cells = 4 + int(random() % 22);
                        const int selected = int(random() % (cells + 1));
                        weights.values[i] = random() % 3 == 0 ? 127.0 * selected / cells
                                                              : double(random() % 1371) / 10.0 - 10.0;
                    }
                    blend_transformed_image(state.working_image.get(), state.smoothed_image.get(), state.transformed_image.get(), weights,
                            state.settings.allowable_distortion);
                    // Compared as R, G, B samples row by row, which is the layout
                    // direct_blend_image returns.
                    ASSERT_EQ(rgb_samples(state.transformed_image.get()),
                              direct_blend_image(state.working_image.get(), state.smoothed_image.get(), weights, bound))
                        << width << " x " << height << " alpha " << alpha << " bound " << bound;
                    // The blend must write only pixel samples: the padding bytes of the output and
                    // of the working image must stay as padded_image left them.
                    ASSERT_TRUE(padding_untouched(state.transformed_image.get()));
                    ASSERT_TRUE(padding_untouched(state.working_image.get()));
                }
}

} // namespace
