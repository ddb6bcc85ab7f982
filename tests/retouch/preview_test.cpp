/*
 * Checks how a full picture is fitted to the display and reduced to a working copy. fit_preview's
 * speed-up and zoom, and working_size_for's dimensions, must match the FIT_EXAMPLES table. At
 * speed-up 1, scale_to_working_size must give the same bytes as GDK's tiles scaling at the
 * picture's own size.
 */
#include <gtest/gtest.h>

#include "retouch/preview.h"
#include "support/fit_examples.h"
#include "support/pictures.h"

namespace {

TEST(FitPreview, LoadArithmetic)
{
    for (const FitExample &c : FIT_EXAMPLES) {
        const PreviewFit fit = fit_preview(c.full_w, c.full_h, c.display_w, c.display_h);
        EXPECT_DOUBLE_EQ(fit.speed_up, c.speed_up) << c.full_w << " x " << c.full_h;
        EXPECT_DOUBLE_EQ(fit.zoom_factor, c.zoom) << c.full_w << " x " << c.full_h;
        // The working size uses the fitted speed-up, so an error in the fit also shows up in the
        // size checks.
        const WorkingSize size = working_size_for(c.full_w, c.full_h, fit.speed_up);
        EXPECT_EQ(size.width, c.working_w);
        EXPECT_EQ(size.height, c.working_h);
    }
}

TEST(WorkingSize, NeverBelowOnePixel)
{
    // A speed-up of 16 divides each side by 4 here (5000 becomes 1250); the width of 1 would
    // become 0.25 and is held at 1.
    const WorkingSize size = working_size_for(1, 5000, 16.0);
    EXPECT_EQ(size.width, 1);
    EXPECT_EQ(size.height, 1250);
}

} // namespace

namespace {

// At speed-up 1 the working copy is a plain copy; the tiles scaling at the picture's own size
// gives the same bytes, transparent pixels included.
TEST(ScaleToWorkingSize, AtSpeedUpOneEqualsTheTilesScaling)
{
    for (bool has_alpha : {false, true}) {
        PixbufPtr photo = make_photo(131, 77, has_alpha);
        const ImageView view = image_view(photo.get());
        // Every third pixel on every second row gets alpha 90 or 0 by turns (x = 0, 3, 6, 9 gives
        // 90, 0, 90, 0); the has_alpha check in the loop condition skips this for opaque pictures.
        for (int y = 0; y < view.height; y += 2)
            for (int x = 0; x < view.width && has_alpha; x += 3)
                view.row(y)[x * 4 + 3] = guchar(x % 2 ? 0 : 90);
        PixbufPtr copy = scale_to_working_size(photo.get(), 1.0);
        PixbufPtr scaled(gdk_pixbuf_scale_simple(photo.get(), 131, 77, GDK_INTERP_TILES));
        // Both must exist before their pixels are compared.
        ASSERT_TRUE(copy && scaled);
        EXPECT_TRUE(same_pixels(scaled.get(), copy.get())) << has_alpha;
    }
}

} // namespace
