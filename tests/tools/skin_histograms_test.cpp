/*
 * Checks the helpers that build skin histograms: how a colour maps to its cell, and how histograms
 * are added, smoothed, mixed with a uniform histogram and scaled to model counts. Each check
 * compares against numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "skin_histograms.h"

namespace {

// Indexes the bins directly, as a reference for colour_cell, which first divides each channel by
// 8.
int cell_of_bins(int r, int g, int b)
{
    return (r * HISTOGRAM_BINS + g) * HISTOGRAM_BINS + b;
}

TEST(ColourCell, FollowsTheLayoutOfTheBuiltInData)
{
    EXPECT_EQ(colour_cell(216, 160, 128), cell_of_bins(27, 20, 16));
    // 223 / 8 and 216 / 8 are both 27, so both colours fall in the same cell.
    EXPECT_EQ(colour_cell(223, 167, 135), cell_of_bins(27, 20, 16));
    EXPECT_EQ(colour_cell(255, 0, 255), cell_of_bins(31, 0, 31));
}

TEST(AddShare, AddsTheNormalisedSourceAndIgnoresAnEmptyOne)
{
    Histogram into = empty_histogram();
    Histogram from = empty_histogram();
    from[3] = 30;
    from[7] = 10;
    add_share(into, from, 0.5);
    add_share(into, empty_histogram(), 0.5);
    // The source is normalised by its total of 40. So 30 adds 0.75 × 0.5 = 0.375, 10 adds 0.125,
    // and the empty source adds nothing.
    EXPECT_DOUBLE_EQ(into[3], 0.375);
    EXPECT_DOUBLE_EQ(into[7], 0.125);
    EXPECT_DOUBLE_EQ(histogram_total(into), 0.5);
}

TEST(Smoothed, SigmaZeroChangesNothing)
{
    Histogram histogram = empty_histogram();
    histogram[cell_of_bins(4, 5, 6)] = 9;
    EXPECT_EQ(smoothed(histogram, 0.0), histogram);
}

TEST(Smoothed, UniformStaysUniformUpToTheFaces)
{
    // Every cell, including those on the cube's faces, must stay at 2.0, so no mass may leak past
    // the edges.
    const Histogram out = smoothed(Histogram(HISTOGRAM_CELLS, 2.0), 1.5);
    for (double cell : out)
        ASSERT_NEAR(cell, 2.0, 1e-12);
}

TEST(Smoothed, SpreadsASpikeEvenlyAndKeepsItsMassInside)
{
    Histogram histogram = empty_histogram();
    const int centre = cell_of_bins(16, 16, 16);
    histogram[centre] = 1000;
    const Histogram out = smoothed(histogram, 1.0);
    EXPECT_NEAR(histogram_total(out), 1000, 1e-9);
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), centre);
    EXPECT_DOUBLE_EQ(out[cell_of_bins(17, 16, 16)], out[cell_of_bins(15, 16, 16)]);
    EXPECT_DOUBLE_EQ(out[cell_of_bins(16, 17, 16)], out[cell_of_bins(16, 16, 17)]);
    EXPECT_GT(out[cell_of_bins(18, 18, 18)], 0.0);
    EXPECT_EQ(out[cell_of_bins(20, 16, 16)], 0.0); // beyond 3 sigma
}

TEST(MixUniform, KeepsTheTotalAndFillsEveryCell)
{
    Histogram histogram = empty_histogram();
    histogram[0] = HISTOGRAM_CELLS;
    mix_uniform(histogram, 0.25);
    EXPECT_DOUBLE_EQ(histogram_total(histogram), HISTOGRAM_CELLS);
    // A weight of 0.25 moves a quarter of the total, one unit per cell, so every cell gets 0.25.
    // Cell 0 keeps three quarters of its count plus that 0.25.
    EXPECT_DOUBLE_EQ(histogram[0], 0.75 * HISTOGRAM_CELLS + 0.25);
    EXPECT_DOUBLE_EQ(histogram[1], 0.25);
}

TEST(ModelCounts, ScalesToTheModelTotalAndRounds)
{
    Histogram histogram = empty_histogram();
    histogram[0] = 3;
    histogram[1] = 1;
    const std::vector<std::uint32_t> counts = model_counts(histogram);
    // The counts are scaled to a total of 2^30, so 3 of 4 becomes 3 × 2^28 and 1 of 4 becomes
    // 2^28.
    EXPECT_EQ(counts[0], 3u << 28);
    EXPECT_EQ(counts[1], 1u << 28);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::uint64_t(0)), std::uint64_t(1) << 30);
}

TEST(ModelCounts, EmptyStaysEmpty)
{
    const std::vector<std::uint32_t> counts = model_counts(empty_histogram());
    // An empty histogram still gives one count per cell, each of them zero.
    EXPECT_EQ(counts.size(), std::size_t(HISTOGRAM_CELLS));
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](std::uint32_t c) { return c == 0; }));
}

} // namespace
