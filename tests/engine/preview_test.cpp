#include <gtest/gtest.h>

#include "engine/preview.h"

namespace {

TEST(FitPreview, LoadArithmetic)
{
    struct Case {
        int full_w, full_h, display_w, display_h;
        double speed_up, zoom;
        int working_w, working_h;
    };
    const Case cases[] = {
        {4000, 3000, 640, 480, 39.0625, 1.0, 640, 480},
        {300, 200, 640, 480, 1.0, 640.0 / 300, 300, 200},
        {1000, 820, 400, 300, 4.0, 300.0 / 410, 500, 410},
        {20000, 15000, 640, 480, 256.0, 0.512, 1250, 937},
        {2000, 3000, 640, 480, 39.0625, 1.0, 320, 480},
    };
    for (const Case &c : cases) {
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
    const WorkingSize size = working_size_for(1, 5000, 16.0);
    EXPECT_EQ(size.width, 1);
    EXPECT_EQ(size.height, 1250);
}

} // namespace
