/*
 * Checks that histogram_bin with 32 bins puts eight levels in each bin, so 216 to 223 all land in
 * bin 27.
 */
#include <gtest/gtest.h>

#include "skin/skin_model.h"

namespace {

TEST(HistogramBin, EightLevelsABin)
{
    EXPECT_EQ(histogram_bin(0, 32), 0);
    EXPECT_EQ(histogram_bin(215, 32), 26);
    EXPECT_EQ(histogram_bin(216, 32), 27);
    EXPECT_EQ(histogram_bin(223, 32), 27);
    EXPECT_EQ(histogram_bin(255, 32), 31);
}

} // namespace
