/*
 * Checks fit_preview's speed-up and zoom, and the working size they give, against every row of
 * FIT_EXAMPLES, and checks that shrinking never makes a side smaller than one pixel.
 */
#include <gtest/gtest.h>

#include "engine/preview.h"
#include "support/fit_examples.h"

namespace {

TEST(FitPreview, LoadArithmetic)
{
    for (const FitExample &c : FIT_EXAMPLES) {
        const PreviewFit fit = fit_preview(c.full_w, c.full_h, c.display_w, c.display_h);
        EXPECT_DOUBLE_EQ(fit.speed_up, c.speed_up) << c.full_w << " x " << c.full_h;
        EXPECT_DOUBLE_EQ(fit.zoom_factor, c.zoom) << c.full_w << " x " << c.full_h;
        const WorkingSize size = working_size_for(c.full_w, c.full_h, fit.speed_up);
        EXPECT_EQ(size.width, c.working_w);
        EXPECT_EQ(size.height, c.working_h);
    }
}

TEST(WorkingSize, NeverBelowOnePixel)
{
    // Each side is divided by the square root of the speed-up: 5000 / 4 = 1250. The width, 1 / 4,
    // is raised to 1.
    const WorkingSize size = working_size_for(1, 5000, 16.0);
    EXPECT_EQ(size.width, 1);
    EXPECT_EQ(size.height, 1250);
}

} // namespace
