// Show Transformed shows the full-size retouch: at 100 % the very pixels Export Full Size writes,
// with masks and a turn; the View and Edit menus and their keys follow the toolbar.
#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "view/canvas.h"
#include "view/exact_preview.h"
#include "view/view_commands.h"

namespace {

using ExactPreviewTest = AppTest;

// What the canvas shows at canvas point (x, y).
Rgba shown_at(int x, int y)
{
    return get_pixel(editor.display_buffer.get(), x, y);
}

TEST_F(ExactPreviewTest, AtHundredPerCentTheCanvasShowsWhatExportWrites)
{
    load_picture(write_photo("exact.png", 1200, 900));
    ASSERT_GT(editor.applied_speed_up, 1.0);
    click("rotate_button");
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 30);
    click("original_button");
    click("normal_size_button");
    ASSERT_DOUBLE_EQ(full_picture_scale(), 1.0);
    ASSERT_TRUE(wait_for_exact_preview());

    const std::string exported = scratch_path("exact-export.png");
    export_through_chooser(exported, true, false);
    PixbufPtr written = read_picture(exported);
    ASSERT_NE(written, nullptr);
    ASSERT_TRUE(same_pixels(written.get(), editor.exact_picture.get()));
    // The exact picture lies centred on the canvas pixel for pixel.
    const int width = gdk_pixbuf_get_width(written.get());
    const int height = gdk_pixbuf_get_height(written.get());
    const int left = (editor.display_width - width) / 2;
    const int top = (editor.display_height - height) / 2;
    for (const auto &[x, y] : {std::pair{0, 0}, {width / 2, height / 3}, {width - 1, height - 1}, {17, height - 5}}) {
        const Rgba want = get_pixel(written.get(), x, y);
        const Rgba got = shown_at(left + x, top + y);
        EXPECT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b) << x << ", " << y;
    }
}

TEST_F(ExactPreviewTest, ANewerRequestReplacesAnOlderOne)
{
    load_picture(write_photo("newer.png", 1600, 1200));
    click("original_button");
    for (int smoothing = 11; smoothing <= 20; ++smoothing)
        gtk_adjustment_set_value(adjustment_of("smoothing_spin"), smoothing);
    ASSERT_TRUE(wait_for_exact_preview());
    EXPECT_TRUE(same_pixels(full_size_result(editor.full_image.get()).get(), editor.exact_picture.get()));
}

// Running the stages again on the same inputs keeps the exact picture: Show Transformed off and on,
// the threshold slider pressed and let go.
TEST_F(ExactPreviewTest, TheSameInputsKeepTheExactPicture)
{
    load_picture(write_photo("same.png", 400, 300));
    click("original_button");
    ASSERT_TRUE(wait_for_exact_preview());
    const GdkPixbuf *exact = editor.exact_picture.get();
    click("original_button");
    click("original_button");
    EXPECT_TRUE(exact_preview_current());
    on_threshold_slider_button_press_event(nullptr, nullptr, nullptr);
    on_threshold_slider_button_release_event(nullptr, nullptr, nullptr);
    EXPECT_TRUE(exact_preview_current());
    EXPECT_EQ(editor.exact_picture.get(), exact);
    gtk_adjustment_set_value(adjustment_of("threshold_spin"), 40);
    EXPECT_FALSE(exact_preview_current());
}

// Save with Show Transformed off has the worker make the exact picture, which then stays current
// for Show Transformed; with no picture nothing is retouched at full size.
TEST_F(ExactPreviewTest, SaveTakesTheWorkersPictureAndTheBlankPictureHasNone)
{
    click("original_button");
    pump();
    EXPECT_NE(editor.requested_version, editor.retouch_version);
    EXPECT_FALSE(exact_preview_now());
    EXPECT_NE(editor.requested_version, editor.retouch_version);
    click("original_button");

    load_picture(write_photo("saved.png", 400, 300));
    ChooserAnswer answer{scratch_path("saved-retouched.png")};
    run_with_chooser(answer, [] { click("save_button"); });
    ASSERT_TRUE(editor.exact_worker);
    EXPECT_TRUE(exact_preview_current());
    click("original_button");
    EXPECT_TRUE(exact_preview_current());
}

bool item_active(const char *name)
{
    return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(window_widget(name)));
}

TEST_F(ExactPreviewTest, MenusAndKeysFollowTheToolbar)
{
    load_picture(write_photo("menus.png", 800, 600));
    press_keys(GDK_t, CONTROL);
    EXPECT_EQ(editor.show_transformed, 1);
    EXPECT_TRUE(item_active("show_transformed_item"));
    click("original_button");
    EXPECT_FALSE(item_active("show_transformed_item"));
    press_keys(GDK_k, CONTROL);
    EXPECT_EQ(editor.show_skin_selection, 1);
    click("show_skin_button");
    EXPECT_FALSE(item_active("show_skin_item"));

    press_keys(GDK_R, CONTROL_SHIFT);
    EXPECT_EQ(editor.add_skin_mode, 0);
    EXPECT_TRUE(item_active("remove_skin_item"));
    click("add_skin_button");
    EXPECT_TRUE(item_active("add_skin_item"));
    press_keys(GDK_A, CONTROL_SHIFT);
    EXPECT_EQ(editor.add_skin_mode, 1);

    const double fitted = editor.zoom_factor;
    press_keys(GDK_plus, CONTROL);
    EXPECT_GT(editor.zoom_factor, fitted);
    press_keys(GDK_minus, CONTROL);
    EXPECT_DOUBLE_EQ(editor.zoom_factor, fitted * ZOOM_STEP / ZOOM_STEP);
    press_keys(GDK_equal, CONTROL);
    EXPECT_GT(editor.zoom_factor, fitted);
    press_keys(GDK_1, CONTROL);
    EXPECT_DOUBLE_EQ(full_picture_scale(), 1.0);
    press_keys(GDK_0, CONTROL);
    EXPECT_DOUBLE_EQ(editor.zoom_factor, fitted);
    const int turns = editor.quarter_turns;
    press_keys(GDK_r, CONTROL);
    EXPECT_EQ(editor.quarter_turns, (turns + 1) % 4);
}

} // namespace
