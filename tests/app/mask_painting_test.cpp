// Strokes on the canvas: clamping, a real drag through XTEST, the fill into the masks and the
// retouch after the release.
#include "app_fixture.h"
#include "pointer_input.h"
#include "view/mask_painting.h"

namespace {

using MaskPaintingTest = AppTest;

TEST_F(MaskPaintingTest, ClampsToThePictureAndConvertsToItsPixels)
{
    load_picture(write_photo("small.png", 100, 80));
    editor.zoom_factor = 2;
    editor.image_offset_x = 10;
    editor.image_offset_y = 20;
    ASSERT_GE(editor.display_width, 209);
    ASSERT_GE(editor.display_height, 179);
    int x = 500, y = 500;
    clamp_to_image(x, y);
    EXPECT_EQ(x, 208);
    EXPECT_EQ(y, 178);
    x = 3;
    y = -7;
    clamp_to_image(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    editor.image_offset_x = -50; // zoomed picture larger than the canvas
    x = -4;
    y = 25;
    clamp_to_image(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 25);
}

void move_pointer(int canvas_x, int canvas_y)
{
    move_pointer_to(editor.da, canvas_x, canvas_y);
    pump();
}

// A load relabels the toolbar, and the window may still be settling into its new layout: aim
// until the pointer is over the canvas.
void aim_at_canvas(int canvas_x, int canvas_y)
{
    pump_until([=] {
        move_pointer(canvas_x, canvas_y);
        return gdk_window_at_pointer(nullptr, nullptr) == gtk_widget_get_window(editor.da);
    });
}

void button(unsigned int number, bool down)
{
    if (down)
        press_button(number);
    else
        release_button(number);
    pump();
}

// Draws the outline of a square on the canvas with the first button held.
void drag_square(int left, int top, int size)
{
    aim_at_canvas(left, top);
    button(1, true);
    for (int i = 1; i <= 8; ++i)
        move_pointer(left + size * i / 8, top);
    for (int i = 1; i <= 8; ++i)
        move_pointer(left + size, top + size * i / 8);
    for (int i = 1; i <= 8; ++i)
        move_pointer(left + size - size * i / 8, top + size);
    button(1, false);
}

TEST_F(MaskPaintingTest, DraggedOutlineIsFilledIntoTheMasksAndTheRetouchFollows)
{
    load_picture(write_photo("stroke.png", 320, 240));
    gtk_adjustment_set_value(adjustment_of("skin_tone_number"), 100); // the model selects nothing
    pump();
    click("toolbutton5"); // normal size: the whole picture on the canvas
    ASSERT_GE(editor.image_offset_x, 0);
    ASSERT_GE(editor.image_offset_y, 0);
    const int left = editor.image_offset_x + 40, top = editor.image_offset_y + 40;
    drag_square(left, top, 60);
    ASSERT_TRUE(pump_until([] { return editor.stroke_points.xs == nullptr; }));
    // Working pixels (40, 40) to (100, 100): the outline and its inside.
    for (auto [x, y] : {std::pair{40, 40}, {70, 70}, {100, 100}, {41, 95}}) {
        EXPECT_EQ(probmap_get(editor.retouch.add_mask, x, y), 1.0) << x << ", " << y;
        EXPECT_EQ(probmap_get(editor.retouch.remove_mask, x, y), 0.0) << x << ", " << y;
        EXPECT_EQ(get_pixel(editor.retouch.skin_overlay.get(), x, y).a, 127) << x << ", " << y;
    }
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 30, 30), 0.5);
    EXPECT_EQ(get_pixel(editor.retouch.skin_overlay.get(), 30, 30).a, 0);

    // The other mode over part of it: the last stroke wins there.
    click("add_skin_button");
    drag_square(left + 30, top + 30, 20);
    ASSERT_TRUE(pump_until([] { return editor.stroke_points.xs == nullptr; }));
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 80, 80), 0.0);
    EXPECT_EQ(probmap_get(editor.retouch.remove_mask, 80, 80), 1.0);
    EXPECT_EQ(get_pixel(editor.retouch.skin_overlay.get(), 80, 80).a, 0);
    EXPECT_EQ(get_pixel(editor.retouch.skin_overlay.get(), 50, 50).a, 127);
}

TEST_F(MaskPaintingTest, ClickWithAnotherButtonPaintsNothingButRetouchesOnce)
{
    load_picture(write_photo("click.png", 320, 240));
    click("toolbutton5");
    aim_at_canvas(editor.image_offset_x + 50, editor.image_offset_y + 50);
    gdk_pixbuf_fill(editor.retouch.skin_overlay.get(), 0x010203c8);
    button(3, true);
    button(3, false);
    ASSERT_TRUE(pump_until([] { return get_pixel(editor.retouch.skin_overlay.get(), 0, 0).a != 0xc8; }));
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 25, 25), 0.5);
    EXPECT_EQ(editor.stroke_points.xs, nullptr);
}

TEST_F(MaskPaintingTest, ReleaseOrMotionWithoutAStrokeChangesNothing)
{
    load_picture(write_photo("idle.png", 320, 240));
    gdk_pixbuf_fill(editor.retouch.skin_overlay.get(), 0x010203c8);
    draw_stroke_segment(editor.da, 100, 100);
    EXPECT_FALSE(on_da_button_release_event(editor.da, nullptr, nullptr));
    EXPECT_EQ(get_pixel(editor.retouch.skin_overlay.get(), 0, 0).a, 0xc8);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 40, 40), 0.5);
}

} // namespace
