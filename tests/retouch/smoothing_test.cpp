/*
 * Checks the smoothing primitives from retouch/smoothing.h against direct window sums from
 * direct_reference.h. probmap_box_mean and probmap_masked_box_mean run over awkward sizes and
 * radii, with worked and edge cases. Channel reads, and writes that truncate and clamp, are
 * checked sample by sample. smooth_image_selectively must match byte for byte with both 32- and
 * 64-bit sums. Two arithmetic helpers, whole_quotient and least_sum_reaching, are checked against
 * the divisions they replace. Every fixture comes from a seeded generator so a failure repeats,
 * and padded images show that row padding is never written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "direct_reference.h"
#include "retouch/smoothing.h"
#include "support/image_fixtures.h"

namespace {

ProbMap random_map(int width, int height, unsigned seed, double low, double high)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(low, high);
    ProbMap map;
    probmap_init(map, width, height);
    // Fills every cell with an independent uniform draw from [low, high).
    std::generate_n(map.values, map.size(), [&] { return value(random); });
    return map;
}

// A mask with holes: about a third of the cells unselected (0.0 or negative), the others
// selected with a blend-weight-like value.
ProbMap holey_mask(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    ProbMap mask;
    probmap_init(mask, width, height);
    std::generate_n(mask.values, mask.size(), [&] {
        // Two outcomes in six are unselected (0.0 or -0.5); the other four take a second draw
        // giving 1 to 127.
        switch (random() % 6) {
        case 0: return 0.0;
        case 1: return -0.5;
        default: return double(1 + random() % 127);
        }
    });
    return mask;
}

struct Size {
    int width, height;
};
// Single cells, single rows and columns, and both wide and tall shapes, so windows are clipped on
// every side.
const Size AWKWARD_SIZES[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {7, 5}, {13, 11}, {40, 3}, {3, 40}};
// Radius 60 exceeds every size above, so some windows cover the whole map.
const int RADII[] = {0, 1, 2, 3, 8, 60};

TEST(BoxMean, WorkedExampleOfANineInTheCentre)
{
    // A worked example of clipping: a corner's window holds 4 cells including the 9, giving 2.25;
    // an edge's window holds 6, giving 1.5; the centre's holds 9, giving 1.0. The mean is taken
    // over the cells inside the map only.
    const ProbMap source = map_of(3, 3, {0, 0, 0, 0, 9, 0, 0, 0, 0});
    ProbMap result;
    ASSERT_TRUE(probmap_init(result, 3, 3));
    probmap_box_mean(source, result, 1);
    const std::vector<double> expected = {2.25, 1.5, 2.25, 1.5, 1.0, 1.5, 2.25, 1.5, 2.25};
    EXPECT_EQ(std::vector<double>(result.values, result.values + 9), expected);
}

TEST(BoxMean, MatchesDirectWindowSums)
{
    unsigned seed = 1;
    for (Size size : AWKWARD_SIZES)
        for (int radius : RADII) {
            const ProbMap source = random_map(size.width, size.height, seed++, 0.0, 1.0);
            ProbMap result;
            ASSERT_TRUE(probmap_init(result, size.width, size.height));
            probmap_box_mean(source, result, radius);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    ASSERT_NEAR(probmap_get(result, x, y), direct_mean(source, x, y, radius), 1e-13)
                        << size.width << " x " << size.height << " radius " << radius << " at " << x
                        << ", " << y;
        }
}

TEST(BoxMean, RadiusZeroCopiesAndAConstantStaysConstant)
{
    const ProbMap source = random_map(6, 4, 7, 0.0, 255.0);
    ProbMap result;
    ASSERT_TRUE(probmap_init(result, 6, 4));
    probmap_box_mean(source, result, 0);
    // Radius 0 must copy the values exactly, not approximately.
    EXPECT_TRUE(std::equal(source.values, source.values + source.size(), result.values));

    ProbMap constant;
    ASSERT_TRUE(probmap_init(constant, 6, 4));
    probmap_fill(constant, 0.3);
    for (int radius : RADII) {
        probmap_box_mean(constant, result, radius);
        for (std::size_t i = 0; i < result.size(); ++i)
            ASSERT_NEAR(result.values[i], 0.3, 1e-15) << "radius " << radius;
    }
}

// Skin probabilities of three pixels followed by zeros: summing and then subtracting them again
// leaves plain running sums a little below zero where the window holds only zeros.
const std::vector<double> RESIDUE_ROW = [] {
    std::vector<double> row(40, 0.0);
    row[0] = 0.23906250000000001;
    row[1] = 0.086995087336244531;
    row[2] = 0.23541122387459806;
    return row;
}();

TEST(BoxMean, NonNegativeValuesNeverGiveANegativeMean)
{
    const int radius = 8;
    const int n = int(RESIDUE_ROW.size());
    // Guards the fixture: plain running sums at radius 8 must go negative, or the test below
    // checks nothing.
    ASSERT_LT(lowest_plain_running_sum(RESIDUE_ROW, radius), 0.0) << "the fixture no longer shows the residue";

    for (Size size : {Size{n, 1}, Size{1, n}}) {
        const ProbMap source = map_of(size.width, size.height, RESIDUE_ROW);
        ProbMap result;
        ASSERT_TRUE(probmap_init(result, size.width, size.height));
        probmap_box_mean(source, result, radius);
        for (std::size_t i = 0; i < result.size(); ++i) {
            // Every mean must be at least 0 while still agreeing with the direct mean to 1e-15.
            EXPECT_GE(result.values[i], 0.0) << i;
            EXPECT_NEAR(result.values[i], direct_mean(source, int(i % size.width), int(i / size.width), radius),
                        1e-15);
        }
        // The row serves as its own mask; the zero cells are unselected, and the means must stay
        // non-negative there as well.
        probmap_masked_box_mean(source, result, radius, source);
        for (std::size_t i = 0; i < result.size(); ++i)
            EXPECT_GE(result.values[i], 0.0) << i;
    }
}

TEST(MaskedBoxMean, MatchesDirectMaskedWindowSums)
{
    unsigned seed = 100;
    for (Size size : AWKWARD_SIZES)
        for (int radius : RADII) {
            const ProbMap source = random_map(size.width, size.height, seed++, 0.0, 255.0);
            const ProbMap mask = holey_mask(size.width, size.height, seed++);
            ProbMap result;
            ASSERT_TRUE(probmap_init(result, size.width, size.height));
            probmap_masked_box_mean(source, result, radius, mask);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    ASSERT_NEAR(probmap_get(result, x, y), direct_mean(source, x, y, radius, &mask), 1e-11)
                        << size.width << " x " << size.height << " radius " << radius << " at " << x
                        << ", " << y;
        }
}

TEST(MaskedBoxMean, EmptyMaskGivesZeroAndAFullMaskThePlainMean)
{
    const ProbMap source = random_map(9, 7, 3, 0.0, 255.0);
    ProbMap mask;
    ProbMap result;
    ProbMap plain;
    ASSERT_TRUE(probmap_init(mask, 9, 7) && probmap_init(result, 9, 7) && probmap_init(plain, 9, 7));
    probmap_fill(mask, 0.0);
    probmap_masked_box_mean(source, result, 2, mask);
    // With every cell unselected, the result is 0 everywhere instead of a division by an empty
    // count.
    EXPECT_TRUE(std::all_of(result.values, result.values + result.size(), [](double v) { return v == 0.0; }));

    // A mask of 0.25 everywhere gives the plain mean, so a positive mask value selects a cell but
    // does not weigh it.
    probmap_fill(mask, 0.25);
    probmap_masked_box_mean(source, result, 2, mask);
    probmap_box_mean(source, plain, 2);
    for (std::size_t i = 0; i < result.size(); ++i)
        EXPECT_NEAR(result.values[i], plain.values[i], 1e-12);
}

TEST(ChannelMaps, ReadAnyChannelAndWriteOneTruncated)
{
    PixbufPtr image = padded_image(3, 2, true, 5);
    fill_noise(image.get(), 11);
    for (int channel = 0; channel < 4; ++channel) {
        ProbMap map;
        ASSERT_TRUE(probmap_from_channel(image.get(), map, channel));
        ASSERT_EQ(map.width, 3);
        ASSERT_EQ(map.height, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const Rgba p = get_pixel(image.get(), x, y);
                const int samples[] = {p.r, p.g, p.b, p.a};
                // Map values are the raw samples from 0 to 255, not scaled.
                EXPECT_EQ(probmap_get(map, x, y), samples[channel]);
            }
    }

    const std::vector<int> before = image_samples(image.get());
    // Writing truncates and clamps: 255.7 gives 255, 300.0 gives 255, 12.9 gives 12 and 254.999
    // gives 254.
    const ProbMap values = map_of(3, 2, {255.7, 300.0, 12.9, 0.0, 254.999, 1.0});
    probmap_to_channel(values, image.get(), 1);
    const int expected_green[] = {255, 255, 12, 0, 254, 1};
    const std::vector<int> after = image_samples(image.get());
    for (int i = 0; i < 6; ++i)
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(after[4 * i + channel], channel == 1 ? expected_green[i] : before[4 * i + channel]);
    EXPECT_TRUE(padding_untouched(image.get()));
}

TEST(SmoothImageSelectively, MatchesDirectMaskedMeansBitForBit)
{
    unsigned seed = 500;
    for (Size size : AWKWARD_SIZES)
        for (int radius : RADII)
            for (bool alpha : {false, true}) {
                PixbufPtr source = padded_image(size.width, size.height, alpha, alpha ? 3 : 1);
                fill_noise(source.get(), seed++);
                PixbufPtr destination = padded_image(size.width, size.height, false, 2);
                const ProbMap mask = holey_mask(size.width, size.height, seed++);
                // The destination has no alpha even when the source does.
                smooth_image_selectively(source.get(), destination.get(), radius, mask);
                ASSERT_EQ(image_samples(destination.get()), direct_selective_smoothing(source.get(), radius, mask))
                    << size.width << " x " << size.height << " radius " << radius << " alpha " << alpha;
                ASSERT_TRUE(padding_untouched(destination.get()));
                ASSERT_TRUE(padding_untouched(source.get()));
            }
}

// The integer quotient equals the truncated double quotient the definition takes, for every sum
// of bytes over windows of up to 200 cells and for some far larger windows.
TEST(WholeQuotient, IsTheTruncatedDoubleQuotient)
{
    auto check = [](std::int64_t sum, std::int64_t count) {
        // The reciprocal of count is passed in alongside count, and the result must equal the
        // truncated double quotient.
        return whole_quotient(sum, count, 1.0 / double(count)) == std::int64_t(double(sum) / double(count));
    };
    // Exhaustive for windows of up to 200 cells: every byte sum from 0 to 255 times count.
    for (std::int64_t count = 1; count <= 200; ++count)
        for (std::int64_t sum = 0; sum <= 255 * count; ++sum)
            ASSERT_TRUE(check(sum, count)) << sum << " / " << count;
    std::mt19937_64 random(3);
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t count = 1 + std::int64_t(random() % 100000000);
        const std::int64_t quotient = std::int64_t(random() % 256);
        // An exact multiple, the last sum before the next quotient, and a random sum in between,
        // since truncation errors appear at those boundaries.
        for (std::int64_t sum : {quotient * count, quotient * count + count - 1, quotient * count + std::int64_t(random() % count)})
            if (sum <= 255 * count) {
                ASSERT_TRUE(check(sum, count)) << sum << " / " << count;
            }
    }
}

// Stage A compares window sums with the least sum that reaches the threshold instead of dividing:
// both agree at that sum, at its neighbours and at random sums, for thresholds on either side of 0
// and at the infinities.
TEST(LeastSumReaching, ASumReachesItExactlyWhenItsMeanReachesTheThreshold)
{
    constexpr double INFINITE = std::numeric_limits<double>::infinity();
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> threshold_of(-2.0, 2.0);
    // Signed zeros, tiny magnitudes on both sides and both infinities, besides 200 random
    // thresholds in [-2, 2).
    std::vector<double> thresholds = {0.0, -0.0, 0.5, 1e-300, -1e-300, 0.99609375, INFINITE, -INFINITE};
    for (int i = 0; i < 200; ++i)
        thresholds.push_back(threshold_of(random));
    for (double threshold : thresholds)
        for (double count : {1.0, 3.0, 17.0, 153.0, 289.0, 7.0 * 13.0}) {
            const double least = least_sum_reaching(threshold, count);
            // The sum test and the mean test must give the same answer.
            auto agree = [&](double sum) { return (sum >= least) == (sum / count >= threshold); };
            // The least sum itself and the doubles just below and above it, where an
            // off-by-one-ulp answer would disagree.
            std::vector<double> sums = {least, std::nextafter(least, -INFINITE), std::nextafter(least, INFINITE),
                                        0.0, -0.0, INFINITE, -INFINITE};
            for (int i = 0; i < 50; ++i)
                sums.push_back(threshold * count + threshold_of(random) * 1e-12 * count);
            for (double sum : sums) {
                ASSERT_TRUE(agree(sum)) << threshold << " " << count << " " << sum;
            }
        }
}

// Large windows sum in 64 bits, others in 32; both give the same bytes.
TEST(SmoothImageSelectively, SixtyFourBitSumsGiveTheSameBytes)
{
    PixbufPtr source = padded_image(13, 11, true, 3);
    fill_noise(source.get(), 61);
    const ProbMap mask = holey_mask(13, 11, 62);
    for (int radius : RADII) {
        PixbufPtr destination = padded_image(13, 11, false, 1);
        int rows = 0;
        // Forces 64-bit sums on a small image; the callback runs once per row, 11 times in all.
        ASSERT_TRUE(smooth_rows_with<std::int64_t>(image_view(source.get()), image_view(destination.get()), radius,
                                                   mask.values, 13, [&](int) { ++rows; }));
        EXPECT_EQ(rows, 11);
        EXPECT_EQ(image_samples(destination.get()), direct_selective_smoothing(source.get(), radius, mask))
            << "radius " << radius;
    }
}

TEST(SmoothImageSelectively, SelectedPixelsNeverTakeUpUnselectedColour)
{
    PixbufPtr source = new_image(2, 1, false);
    set_pixel_rgb(source.get(), 0, 0, 10, 20, 30);
    set_pixel_rgb(source.get(), 1, 0, 250, 240, 230);
    PixbufPtr destination = new_image(2, 1, false);
    const ProbMap mask = map_of(2, 1, {127.0, 0.0});
    // With radius 3 on two pixels, only pixel 0 is selected, so both pixels average the selected
    // pixel alone and take 10, 20, 30; pixel 1 never contributes its own colour.
    smooth_image_selectively(source.get(), destination.get(), 3, mask);
    EXPECT_EQ(image_samples(destination.get()), (std::vector<int>{10, 20, 30, 10, 20, 30}));
    // At radius 0, pixel 1's window holds only itself and it is unselected, so it gets 0, 0, 0.
    smooth_image_selectively(source.get(), destination.get(), 0, mask);
    EXPECT_EQ(image_samples(destination.get()), (std::vector<int>{10, 20, 30, 0, 0, 0}));
}

} // namespace
