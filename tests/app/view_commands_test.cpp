// The view buttons and the parameter controls: zoom, labels, the threshold slider held down, and
// which stages of the retouch each event runs.
#include <cmath>

#include "app_fixture.h"
#include "retouch/params.h"
#include "view/canvas.h"
#include "view/loading.h"
#include "view/view_commands.h"

namespace {

using ViewTest = AppTest;

// Loads the picture, which is fitted to the view, and shows it at zoom 1.0 of its working copy.
void load_at_zoom_one(const std::string &path)
{
    load_picture(path);
    editor.zoom_factor = 1.0;
    // An ASSERT in a void helper only leaves the helper, not the test, so the tests that call it
    // re-check zoom_factor themselves before relying on it.
    ASSERT_TRUE(size_canvas_to_picture());
    pump();
}

// Four steps of ZOOM_STEP stay just under 2.0, so a 640x480 working picture grows to 1279x959
// rather than 1280x960. The buffer and the canvas's size request both follow that zoomed size.
TEST_F(ViewTest, FourZoomStepsAlmostDoubleAndGrowTheBuffer)
{
    load_at_zoom_one(write_photo("zoom.png", 640, 480));
    ASSERT_DOUBLE_EQ(editor.zoom_factor, 1.0);
    for (int i = 0; i < 4; ++i)
        click("zoom_in_button");
    EXPECT_DOUBLE_EQ(editor.zoom_factor, std::pow(ZOOM_STEP, 4));
    EXPECT_LT(editor.zoom_factor, 2.0);
    EXPECT_EQ(editor.display_width, 1279);
    EXPECT_EQ(editor.display_height, 959);
    gint width, height;
    gtk_widget_get_size_request(editor.canvas, &width, &height);
    EXPECT_EQ(width, 1279);
    EXPECT_EQ(height, 959);
    // The picture fills the buffer from its corner.
    EXPECT_EQ(editor.image_offset_x, 0);
    EXPECT_EQ(editor.image_offset_y, 0);
    // The last displayed pixel (1278, 958) must show the last working pixel (639, 479), which
    // proves the zoomed picture reaches the buffer's far corner.
    const Rgba shown = get_pixel(editor.display_buffer.get(), 1278, 958);
    const Rgba source = get_pixel(editor.retouch.working_image.get(), 639, 479);
    EXPECT_EQ(shown.r, source.r);
    EXPECT_EQ(shown.g, source.g);
}

// 100 % shows one pixel of the full picture on one of the screen, and zooming keeps the point at the
// middle of the view where it was.
TEST_F(ViewTest, HundredPerCentShowsTheFullPicturesPixelsAndZoomKeepsTheCentre)
{
    // A 2000-pixel-wide picture gets a 640-wide working copy, so Normal Size must zoom by 2000/640
    // = 3.125 to show one full-picture pixel per screen pixel.
    load_picture(write_photo("zoom.png", 2000, 1500));
    ASSERT_EQ(editor.retouch.working_width, 640);
    click("normal_size_button");
    EXPECT_DOUBLE_EQ(full_picture_scale(), 1.0);
    EXPECT_EQ(editor.display_width, 2000);
    // The buffer's height is the working height scaled the same way: 480 × 2000 / 640 = 1500, the
    // full picture's height.
    EXPECT_EQ(editor.display_height, int(480 * 2000 / 640.0));
    pump();
    // view_centre gives the point at the middle of the view as fractions of the picture, so a
    // centred view reads about (0.5, 0.5).
    const PicturePoint middle = view_centre();
    EXPECT_NEAR(middle.x, 0.5, 0.01);
    EXPECT_NEAR(middle.y, 0.5, 0.01);
    // Off the middle, then in and out: the point at the view's centre stays.
    GtkAdjustment *horizontal = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(editor.canvas_scroller));
    // Scrolling 300 pixels to the right moves the centre off the middle first, so the check cannot
    // pass just because zoom re-centres. The five steps net one step out, and each step is checked
    // within 1 %.
    gtk_adjustment_set_value(horizontal, 300);
    pump();
    const PicturePoint before = view_centre();
    for (const char *zoom : {"zoom_in_button", "zoom_in_button", "zoom_out_button", "zoom_out_button", "zoom_out_button"}) {
        click(zoom);
        pump();
        const PicturePoint after = view_centre();
        EXPECT_NEAR(after.x, before.x, 0.01) << zoom;
        EXPECT_NEAR(after.y, before.y, 0.01) << zoom;
    }
}

// A turn takes the point at the view's centre with the picture: the left edge goes to the top.
TEST_F(ViewTest, RotationKeepsThePointAtTheCentre)
{
    // At Normal Size the picture is much larger than the view, so both scroll offsets below can
    // move the centre.
    load_picture(write_photo("turn.png", 2000, 1500));
    click("normal_size_button");
    GtkScrolledWindow *scroller = GTK_SCROLLED_WINDOW(editor.canvas_scroller);
    // A point that can come to the middle of the view after the turn too (not near an edge).
    gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(scroller), 300);
    // The vertical offset too takes the centre off the middle, so that x and y differ and the
    // clockwise mapping (x, y) to (1 − y, x) is tested in both coordinates.
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scroller), 480);
    pump();
    const PicturePoint before = view_centre();
    click("rotate_button");
    pump();
    const PicturePoint after = view_centre();
    EXPECT_NEAR(after.x, 1.0 - before.y, 0.01);
    EXPECT_NEAR(after.y, before.x, 0.01);
}

// A 320x480 portrait sits at zoom 1 in a wider 640x480 buffer. One step takes its height past 480,
// so the buffer must grow at once, while the zoomed width (about 380) is still under the buffer's.
TEST_F(ViewTest, ZoomingAPortraitGrowsTheBufferAtTheFirstStep)
{
    load_at_zoom_one(write_photo("portrait.png", 320, 480));
    ASSERT_EQ(editor.retouch.working_width, 320);
    ASSERT_DOUBLE_EQ(editor.zoom_factor, 1.0);
    ASSERT_TRUE(replace_display_buffer(640, 480));
    // The handler is called directly, with null widget and data, rather than through the button.
    on_zoom_in_button_clicked(nullptr, nullptr);
    EXPECT_EQ(editor.display_height, 570);
    // The next expose (centring the view brings one at once) widens the buffer to the canvas.
    pump_until([] { return editor.display_width > 380; });
    GtkAllocation allocation;
    gtk_widget_get_allocation(editor.canvas, &allocation);
    EXPECT_EQ(editor.display_width, allocation.width);
    EXPECT_EQ(editor.display_height, 570);
}

TEST_F(ViewTest, ZoomInStopsBeforeTheBufferExceeds8192Pixels)
{
    load_at_zoom_one(write_photo("zoom.png", 640, 480));
    // 40 steps are far more than fit, so zoom must stop at the last factor where 640 × zoom_factor
    // stays within MAX_DISPLAY_SIDE. The two checks below pin it there: one more step would exceed
    // the limit.
    for (int i = 0; i < 40; ++i)
        on_zoom_in_button_clicked(nullptr, nullptr);
    EXPECT_LE(editor.display_width, MAX_DISPLAY_SIDE);
    EXPECT_LE(editor.display_height, MAX_DISPLAY_SIDE);
    EXPECT_LE(640 * editor.zoom_factor, MAX_DISPLAY_SIDE);
    EXPECT_GT(640 * editor.zoom_factor * ZOOM_STEP, MAX_DISPLAY_SIDE);
    pump();
    // The refused steps show no message.
    EXPECT_TRUE(shown_messages().empty());
}

TEST_F(ViewTest, ZoomOutStopsAtTwoPixels)
{
    load_picture(write_photo("zoom.png", 640, 480));
    // This starts one step above the factor at which the 480-pixel working height zooms to exactly
    // 2 pixels. The first zoom-out reaches 2 pixels, and the second is refused.
    editor.zoom_factor = 2.0 / 480 * ZOOM_STEP;
    const int buffer_width = editor.display_width;
    click("zoom_out_button");
    EXPECT_DOUBLE_EQ(editor.zoom_factor, 2.0 / 480 * ZOOM_STEP / ZOOM_STEP);
    const double blocked = editor.zoom_factor; // the zoomed height is now 2.0
    click("zoom_out_button");
    // The comparison is exact because a refused step leaves zoom_factor untouched, whereas the
    // step above allowed rounding.
    EXPECT_EQ(editor.zoom_factor, blocked);
    // Zooming out never reduces the buffer's width.
    EXPECT_EQ(editor.display_width, buffer_width); // never shrinks
}

// Labels set by clicks carry a space before the line break ("Show Skin \nSelection"), unlike the
// start-up label checked in window_test.
TEST_F(ViewTest, LabelsNameWhatAClickWillDo)
{
    click("show_skin_button");
    EXPECT_EQ(tool_label("show_skin_button"), "Hide Skin \nSelection");
    click("show_skin_button");
    EXPECT_EQ(tool_label("show_skin_button"), "Show Skin \nSelection");
    click("original_button");
    EXPECT_EQ(tool_label("original_button"), "Show\nOriginal");
    click("original_button");
    EXPECT_EQ(tool_label("original_button"), "Show\nTransformed");
    // Add-skin mode 0 goes with the label "Remove\nSkin" and mode 1 with "Add\nSkin". The first
    // click moves the mode from its start to 0.
    click("add_skin_button");
    EXPECT_EQ(editor.add_skin_mode, 0);
    EXPECT_EQ(tool_label("add_skin_button"), "Remove\nSkin");
    click("add_skin_button");
    EXPECT_EQ(editor.add_skin_mode, 1);
    EXPECT_EQ(tool_label("add_skin_button"), "Add\nSkin");
}

TEST_F(ViewTest, HoldingTheThresholdSliderShowsTheSelection)
{
    load_picture(write_photo("hold.png", 320, 240));
    GtkWidget *slider = window_widget("threshold_slider");
    GtkAllocation allocation;
    gtk_widget_get_allocation(slider, &allocation);
    GdkWindow *window = gtk_widget_get_window(slider);
    const int x = allocation.x + allocation.width / 2;
    const int y = allocation.y + allocation.height / 2;
    // A real press is simulated at the slider's middle. It arrives through the main loop, hence
    // the pump_until waits.
    gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    ASSERT_TRUE(pump_until([] { return editor.show_skin_selection == 1; }));
    EXPECT_EQ(tool_label("show_skin_button"), "Hide Skin \nSelection");
    gdk_test_simulate_button(window, x, y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
    ASSERT_TRUE(pump_until([] { return editor.show_skin_selection == 0; }));
    EXPECT_EQ(tool_label("show_skin_button"), "Show Skin \nSelection");

    // With the selection already shown before the press, releasing the slider must leave it shown
    // instead of hiding it.
    click("show_skin_button");
    gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    pump();
    gdk_test_simulate_button(window, x, y, 1, GDK_BUTTON1_MASK, GDK_BUTTON_RELEASE);
    pump();
    EXPECT_EQ(editor.show_skin_selection, 1);
    EXPECT_EQ(tool_label("show_skin_button"), "Hide Skin \nSelection");
}

TEST_F(ViewTest, ParametersTakeTheirScaling)
{
    // The distortion percentage is scaled by 442 / 100: 0.1 gives 0.442 and 5 gives 22.1.
    gtk_adjustment_set_value(adjustment_of("distortion_spin"), 0.1);
    EXPECT_DOUBLE_EQ(editor_settings().allowable_distortion, 442 * 0.1 / 100);
    gtk_adjustment_set_value(adjustment_of("distortion_spin"), 5);
    EXPECT_DOUBLE_EQ(editor_settings().allowable_distortion, 22.1);
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 37.9);
    // Smoothing is truncated to an integer, so 37.9 gives 37. The threshold percentage is divided
    // by 100, so 25 gives 0.25.
    EXPECT_EQ(editor_settings().smoothing, 37);
    gtk_adjustment_set_value(adjustment_of("threshold_spin"), 25);
    EXPECT_DOUBLE_EQ(editor_settings().skin_threshold, 0.25);
}

TEST_F(ViewTest, SpeedUpChangeKeepsThePictureItsSizeOnScreen)
{
    // The small 400x300 buffer makes the picture load at a zoom below 1.
    ASSERT_TRUE(replace_display_buffer(400, 300));
    load_picture(write_photo("speed.png", 1000, 820));
    ASSERT_DOUBLE_EQ(editor_parameter(ParameterId::speed_up), 4.0);
    const double zoom = editor.zoom_factor;
    click("original_button");
    gtk_adjustment_set_value(editor.speed_adjustment, 16);
    pump();
    // Each side shrinks by the square root of the speed-up: 1000 / √16 = 250 and 820 / √16 = 205.
    // Going from 4 (sides halved) to 16 (quartered) halves the working copy, so zoom doubles and
    // the on-screen size stays the same.
    EXPECT_EQ(editor.retouch.working_width, 250);
    EXPECT_EQ(editor.retouch.working_height, 205);
    EXPECT_DOUBLE_EQ(editor.zoom_factor, zoom * 2);
    EXPECT_DOUBLE_EQ(editor.applied_speed_up, 16);
    // Original was clicked first, so the transformed picture is on show and must have been
    // recomputed from the new working copy.
    PixbufPtr expected = engine_result(editor.retouch.working_image.get());
    EXPECT_TRUE(same_pixels(expected.get(), editor.retouch.transformed_image.get()));

    // The value already applied changes nothing.
    GdkPixbuf *working = editor.retouch.working_image.get();
    // Calling the handler with the value already applied must not reload: the working picture's
    // pointer and the zoom stay the same.
    on_speed_up_value_changed(editor.speed_adjustment, nullptr);
    EXPECT_EQ(editor.retouch.working_image.get(), working);
    EXPECT_DOUBLE_EQ(editor.zoom_factor, zoom * 2);
}

// Which stages an event ran, seen from their outputs: stage A rewrites the whole overlay, stage B
// the whole transformed picture; both start from marks neither would write.
struct StageMarks {
    // gdk_pixbuf_fill takes 0xRRGGBBAA, so the overlay becomes colour (1, 2, 3) at alpha 0xc8, and
    // the transformed picture becomes colour (1, 2, 3) at alpha 0. Only pixel (0, 0) is read back.
    StageMarks()
    {
        gdk_pixbuf_fill(editor.retouch.skin_overlay.get(), 0x010203c8);
        gdk_pixbuf_fill(editor.retouch.transformed_image.get(), 0x01020300);
    }
    // Stage A counts as run once the overlay's alpha is no longer 0xc8.
    static bool stage_a_ran() { return get_pixel(editor.retouch.skin_overlay.get(), 0, 0).a != 0xc8; }
    // Stage B counts as run once the transformed pixel's colour is no longer (1, 2, 3). Alpha is
    // ignored because the picture may have none.
    static bool stage_b_ran()
    {
        const Rgba p = get_pixel(editor.retouch.transformed_image.get(), 0, 0);
        return !(p.r == 1 && p.g == 2 && p.b == 3);
    }
};

TEST_F(ViewTest, EachEventRunsTheStagesItNeeds)
{
    struct Event {
        const char *what;
        int show_transformed, show_skin_selection;
        std::function<void()> run;
        bool stage_a, stage_b;
    };
    // set returns a closure, so the adjustment changes only when the row runs, after its marks are
    // placed.
    auto set = [](const char *spin, double value) {
        return [=] { gtk_adjustment_set_value(adjustment_of(spin), value); };
    };
    // Press and release call the slider handlers directly with null arguments, so no real pointer
    // event is needed.
    auto press = [] { on_threshold_slider_button_press_event(nullptr, nullptr, nullptr); };
    auto release = [] { on_threshold_slider_button_release_event(nullptr, nullptr, nullptr); };
    auto clicks = [](const char *name) { return [=] { click(name); }; };
    // The expected flags show the rules: threshold and Use Faces always rerun stage A and rerun B
    // only when the transformed view is shown. Smoothing and distortion rerun only B, and only
    // when transformed. The zoom buttons, Show Skin and Add Skin rerun neither stage.
    const Event events[] = {
        {"threshold", 0, 0, set("threshold_spin", 40), true, false},
        {"threshold", 1, 0, set("threshold_spin", 30), true, true},
        {"press", 0, 0, press, true, false},
        {"release", 1, 0, release, true, true},
        {"smoothing", 0, 0, set("smoothing_spin", 20), false, false},
        {"smoothing", 1, 0, set("smoothing_spin", 30), false, true},
        {"distortion", 0, 1, set("distortion_spin", 7), false, false},
        {"distortion", 1, 0, set("distortion_spin", 9), false, true},
        {"show transformed", 0, 0, clicks("original_button"), true, true},
        {"show original", 1, 0, clicks("original_button"), false, false},
        {"show original", 1, 1, clicks("original_button"), true, false},
        {"show skin", 1, 0, clicks("show_skin_button"), false, false},
        {"add skin", 1, 1, clicks("add_skin_button"), false, false},
        {"use faces", 0, 0, clicks("use_faces_button"), true, false},
        {"use faces", 1, 0, clicks("use_faces_button"), true, true},
        {"use faces", 0, 1, clicks("use_faces_button"), true, false},
        {"zoom in", 1, 1, clicks("zoom_in_button"), false, false},
        {"zoom out", 1, 1, clicks("zoom_out_button"), false, false},
        {"normal size", 1, 1, clicks("normal_size_button"), false, false},
    };
    load_picture(write_photo("stages.png", 160, 120));
    for (const Event &e : events) {
        // Each row sets the view flags directly rather than by clicking, so its starting state
        // does not depend on the row before.
        editor.show_transformed = e.show_transformed;
        editor.show_skin_selection = e.show_skin_selection;
        StageMarks marks;
        e.run();
        // The failure message prints the row's name and both flags to identify rows that share a
        // name.
        EXPECT_EQ(marks.stage_a_ran(), e.stage_a) << e.what << " " << e.show_transformed << e.show_skin_selection;
        EXPECT_EQ(marks.stage_b_ran(), e.stage_b) << e.what << " " << e.show_transformed << e.show_skin_selection;
    }
}

// A canvas allocated wider than the buffer but lower than the picture grows the buffer's width
// and keeps its height: the picture still fits, and the next picture is fitted to the buffer.
TEST_F(ViewTest, ExposeNeverShrinksTheBufferBelowThePicture)
{
    load_at_zoom_one(write_photo("expose.png", 640, 480));
    ASSERT_EQ(editor.display_height, 480);
    const int wider = editor.display_width + 50;
    // The new allocation is 50 pixels wider than the buffer but only 400 high, below the picture's
    // 480.
    GtkAllocation wide_and_low = {0, 0, wider, 400};
    gtk_widget_size_allocate(editor.canvas, &wide_and_low);
    GdkEventExpose expose = {};
    expose.type = GDK_EXPOSE;
    expose.area = {0, 0, wider, 400};
    // The expose handler is called directly with a hand-built event covering the new allocation.
    on_canvas_expose_event(editor.canvas, &expose, nullptr);
    EXPECT_EQ(editor.display_width, wider);
    EXPECT_EQ(editor.display_height, 480);
    // Because the buffer kept its 480-pixel height, the next 640x480 picture still gets a full
    // 640x480 working copy.
    load_picture(write_photo("after-expose.png", 640, 480));
    EXPECT_EQ(editor.retouch.working_width, 640);
    EXPECT_EQ(editor.retouch.working_height, 480);
}

TEST_F(ViewTest, TransformedViewShowsTheEngineResult)
{
    load_picture(write_photo("view.png", 320, 240));
    // A speed-up of 1 is set before anything else. Smoothing is changed only after the transformed
    // view is on, so stage B reruns with the final settings.
    gtk_adjustment_set_value(adjustment_of("speed_up_spin"), 1);
    click("original_button");
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 4);
    PixbufPtr expected = engine_result(editor.retouch.working_image.get());
    EXPECT_TRUE(same_pixels(expected.get(), editor.retouch.transformed_image.get()));
    // What the canvas shows is that picture, centred.
    const Rgba shown = get_pixel(editor.display_buffer.get(), editor.image_offset_x + 100,
                                 editor.image_offset_y + 100);
    // Screen offset 100 maps back through the zoom to picture pixel 100 / zoom_factor, truncated:
    // at zoom 2 that is pixel 50.
    const Rgba result = get_pixel(expected.get(), int(100 / editor.zoom_factor), int(100 / editor.zoom_factor));
    EXPECT_EQ(shown.r, result.r);
    EXPECT_EQ(shown.g, result.g);
    EXPECT_EQ(shown.b, result.b);
}

} // namespace
