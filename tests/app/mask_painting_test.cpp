// Mask painting with real pointer input: XTEST makes the X server move the pointer and hold the
// button, exactly as a user's drag does, so the motion handler's pointer query sees button 1.
#include "app_fixture.h"
#include "core/pixel.h"
#include "view/canvas.h"
#include "view/loading.h"
#include "view/mask_painting.h"
#include "view/stroke_geometry.h"
#include <gdk/gdkkeysyms.h>
#include "pointer_input.h"

namespace {

constexpr Rgba GREEN = {0, 255, 0, 255};
constexpr Rgba RED = {255, 0, 0, 255};

struct CanvasPoint {
    int x;
    int y;
};

// The arithmetic on its own, with the numbers of worked examples.
struct ClampCase {
    const char *what;
    CanvasPlacement placement;
    CanvasPoint canvas;
    CanvasPoint clamped;
    ImagePoint image;
};

const CanvasPlacement ZOOM_2 = {10, 20, 2.0, 100, 80, 300, 300};
const CanvasPlacement ZOOMED_PAST_CANVAS = {-390, -275, 2.0, 640, 480, 500, 410};
const CanvasPlacement SMALL_BUFFER = {10, 20, 2.0, 100, 80, 150, 100};
const CanvasPlacement SHRUNK = {200, 150, 0.25, 9, 7, 400, 300};

const ClampCase CLAMP_CASES[] = {
    {"inside", ZOOM_2, {15, 25}, {15, 25}, {2, 2}},
    {"right of and below the picture", ZOOM_2, {500, 500}, {208, 178}, {99, 79}},
    {"left of and above the picture", ZOOM_2, {3, -7}, {10, 20}, {0, 0}},
    {"first pixel", ZOOM_2, {10, 20}, {10, 20}, {0, 0}},
    {"inside the last zoomed pixel", ZOOM_2, {209, 179}, {208, 178}, {99, 79}},
    {"negative offset, left of the canvas", ZOOMED_PAST_CANVAS, {-5, -5}, {0, 0}, {195, 137}},
    {"negative offset, past the canvas", ZOOMED_PAST_CANVAS, {700, 700}, {499, 409}, {444, 342}},
    {"buffer smaller than the zoomed picture", SMALL_BUFFER, {400, 400}, {149, 99}, {69, 39}},
    {"zoomed out", SHRUNK, {1000, 1000}, {202, 151}, {8, 4}},
};

TEST(StrokeGeometry, ClampsOntoThePictureAndIntoTheBuffer)
{
    for (const ClampCase &c : CLAMP_CASES) {
        int x = c.canvas.x;
        int y = c.canvas.y;
        clamp_to_image(c.placement, x, y);
        EXPECT_EQ(x, c.clamped.x) << c.what;
        EXPECT_EQ(y, c.clamped.y) << c.what;
        EXPECT_EQ(canvas_to_image(c.placement, x, y), c.image) << c.what;
        // Clamping twice changes nothing.
        clamp_to_image(c.placement, x, y);
        EXPECT_EQ(x, c.clamped.x) << c.what;
        EXPECT_EQ(y, c.clamped.y) << c.what;
    }
}

TEST(StrokeGeometry, EveryClampedPointLiesOnThePicture)
{
    for (const CanvasPlacement &placement : {ZOOM_2, ZOOMED_PAST_CANVAS, SMALL_BUFFER, SHRUNK})
        for (int cx = -50; cx < 800; cx += 7)
            for (int cy = -50; cy < 600; cy += 11) {
                int x = cx;
                int y = cy;
                clamp_to_image(placement, x, y);
                const ImagePoint image = canvas_to_image(placement, x, y);
                ASSERT_TRUE(x >= 0 && x < placement.display_width && y >= 0 && y < placement.display_height);
                ASSERT_TRUE(image.x >= 0 && image.x < placement.working_width && image.y >= 0 &&
                            image.y < placement.working_height)
                    << cx << ", " << cy;
            }
}

// The drawing area's position on the screen: canvas coordinates are relative to it.
CanvasPoint canvas_origin()
{
    CanvasPoint origin{};
    gdk_window_get_origin(gtk_widget_get_window(editor.canvas), &origin.x, &origin.y);
    return origin;
}

// The canvas point at the centre of a working pixel's zoomed square, or left of its top-left
// corner when the zoom is 1.
CanvasPoint canvas_of(int image_x, int image_y)
{
    return {editor.image_offset_x + int(image_x * editor.zoom_factor),
            editor.image_offset_y + int(image_y * editor.zoom_factor)};
}

void move_pointer(CanvasPoint point)
{
    move_pointer_to(editor.canvas, point.x, point.y);
    pump();
}

// The screen's top-left corner, over the window's menu bar, in canvas coordinates.
CanvasPoint screen_corner()
{
    const CanvasPoint origin = canvas_origin();
    return {-origin.x, -origin.y};
}

// The toolkit turns the first motion from the canvas into another widget of the window into
// crossing events only; a user's next motion is seen again.  So a drag over the rest of the
// window comes with a second motion, from one pixel away.
void move_pointer_over_window(CanvasPoint point)
{
    move_pointer({point.x + 1, point.y + 1});
    move_pointer(point);
}

ImagePoint last_outline_point()
{
    const PointList &outline = editor.stroke_points;
    return outline.count > 0 ? ImagePoint{outline.xs[outline.count - 1], outline.ys[outline.count - 1]}
                             : ImagePoint{-1, -1};
}

// A load relabels the toolbar, and the window may still be settling into its new layout: aim
// until the pointer is over the canvas.
void aim_at_canvas(CanvasPoint point)
{
    pump_until([=] {
        move_pointer(point);
        return gdk_window_at_pointer(nullptr, nullptr) == gtk_widget_get_window(editor.canvas);
    });
}

// Press button 1 at the first point, move through the others, and leave the button held.
void drag_through(const std::vector<CanvasPoint> &points)
{
    aim_at_canvas(points.front());
    press(1);
    for (std::size_t i = 1; i < points.size(); ++i)
        move_pointer(points[i]);
}

void stroke(const std::vector<CanvasPoint> &points)
{
    drag_through(points);
    release(1);
}

std::vector<CanvasPoint> image_path(std::initializer_list<ImagePoint> points)
{
    std::vector<CanvasPoint> path;
    for (const ImagePoint &p : points)
        path.push_back(canvas_of(p.x, p.y));
    return path;
}

bool same_colour(const Rgba &a, const Rgba &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

Rgba canvas_pixel(CanvasPoint point)
{
    return get_pixel(editor.display_buffer.get(), point.x, point.y);
}

// Expected masks after strokes: 0.5 outside the rectangles, the stroke's values inside them.
struct MaskRect {
    int x0, y0, x1, y1; // inclusive
    double add;
};

::testing::AssertionResult masks_hold(const std::vector<MaskRect> &rects)
{
    const PreviewBuffers &r = editor.retouch;
    for (int y = 0; y < r.working_height; ++y)
        for (int x = 0; x < r.working_width; ++x) {
            double add = 0.5;
            double remove = 0.5;
            for (const MaskRect &rect : rects)
                if (x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1) {
                    add = rect.add;
                    remove = 1.0 - rect.add;
                }
            if (probmap_get(r.add_mask, x, y) != add || probmap_get(r.remove_mask, x, y) != remove)
                return ::testing::AssertionFailure()
                       << "at (" << x << ", " << y << ") add " << probmap_get(r.add_mask, x, y) << " remove "
                       << probmap_get(r.remove_mask, x, y) << ", expected " << add << " and " << remove;
        }
    return ::testing::AssertionSuccess();
}

int overlay_alpha(int x, int y)
{
    return get_pixel(editor.retouch.skin_overlay.get(), x, y).a;
}

class MaskPaintingTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A picture smaller than the canvas, shown unzoomed: working pixel = canvas pixel - offset.
        load_picture(write_photo("strokes.png", 200, 160));
        set_zoom(1.0);
        ASSERT_EQ(editor.retouch.working_width, 200);
        ASSERT_EQ(editor.retouch.working_height, 160);
    }

    void TearDown() override
    {
        // A failed test must not leave a button held for the next one.
        release(1);
        release(3);
        AppTest::TearDown();
    }

    static void set_zoom(double zoom)
    {
        editor.zoom_factor = zoom;
        size_canvas_to_picture();
        redraw_canvas();
        pump();
    }
};

TEST_F(MaskPaintingTest, AddSkinStrokeFillsItsOutlineAndShowsAGreenLineUntilTheRelease)
{
    drag_through(image_path({{20, 10}, {60, 10}, {60, 40}, {20, 40}}));
    // The line follows the pointer; the inside is not drawn, the closing side not yet.
    for (const CanvasPoint &p : image_path({{21, 10}, {40, 10}, {60, 10}, {60, 25}, {60, 40}, {40, 40}, {20, 40}}))
        EXPECT_TRUE(same_colour(canvas_pixel(p), GREEN)) << p.x << ", " << p.y;
    // The stroke's first point is drawn only by the closing line.
    for (const CanvasPoint &p : image_path({{20, 10}, {40, 25}, {20, 25}, {61, 25}}))
        EXPECT_FALSE(same_colour(canvas_pixel(p), GREEN)) << p.x << ", " << p.y;
    EXPECT_NE(editor.stroke_points.xs, nullptr);
    EXPECT_EQ(editor.stroke_points.count, 4);

    release(1);
    EXPECT_TRUE(masks_hold({{20, 10, 60, 40, 1.0}}));
    EXPECT_EQ(editor.stroke_points.xs, nullptr);
    EXPECT_EQ(editor.stroke_points.count, 5) << "four pointer points and the closing one";
    // The release recomposed the canvas: the line is gone.
    EXPECT_FALSE(same_colour(canvas_pixel(canvas_of(40, 10)), GREEN));
}

TEST_F(MaskPaintingTest, RemoveSkinStrokeDrawsRedAndWritesTheOtherMask)
{
    click("add_skin_button");
    ASSERT_EQ(editor.add_skin_mode, 0);
    drag_through(image_path({{100, 100}, {150, 100}, {150, 130}, {100, 130}}));
    EXPECT_TRUE(same_colour(canvas_pixel(canvas_of(125, 100)), RED));
    release(1);
    EXPECT_TRUE(masks_hold({{100, 100, 150, 130, 0.0}}));
}

TEST_F(MaskPaintingTest, LastStrokeWins)
{
    stroke(image_path({{10, 10}, {60, 10}, {60, 60}, {10, 60}}));
    click("add_skin_button");
    stroke(image_path({{40, 40}, {90, 40}, {90, 90}, {40, 90}}));
    click("add_skin_button");
    stroke(image_path({{80, 80}, {100, 80}, {100, 100}, {80, 100}}));
    EXPECT_TRUE(masks_hold({{10, 10, 60, 60, 1.0}, {40, 40, 90, 90, 0.0}, {80, 80, 100, 100, 1.0}}));
}

TEST_F(MaskPaintingTest, ReleaseRetouchesOnceWithTheNewMasks)
{
    click("original_button");
    ASSERT_EQ(editor.show_transformed, 1);
    // The skin-coloured face is near (70, 72); the corner at (5, 5) is background.
    ASSERT_EQ(overlay_alpha(70, 72), 127);
    ASSERT_EQ(overlay_alpha(10, 10), 0);
    const PixbufPtr before = PixbufPtr(gdk_pixbuf_copy(editor.retouch.transformed_image.get()));

    stroke(image_path({{5, 5}, {30, 5}, {30, 30}, {5, 30}}));
    click("add_skin_button");
    stroke(image_path({{60, 60}, {80, 60}, {80, 85}, {60, 85}}));

    for (int y = 5; y <= 30; ++y)
        for (int x = 5; x <= 30; ++x)
            ASSERT_EQ(overlay_alpha(x, y), 127) << x << ", " << y;
    for (int y = 60; y <= 85; ++y)
        for (int x = 60; x <= 80; ++x)
            ASSERT_EQ(overlay_alpha(x, y), 0) << x << ", " << y;
    // Stage B ran: the forced skin is smoothed now, so the corner of the picture changed.
    EXPECT_FALSE(same_pixels(before.get(), editor.retouch.transformed_image.get()));
    PreviewBuffers &r = editor.retouch;
    const PixbufPtr after = PixbufPtr(gdk_pixbuf_copy(r.transformed_image.get()));
    update_transformed_image();
    EXPECT_TRUE(same_pixels(after.get(), r.transformed_image.get()));
}

TEST_F(MaskPaintingTest, ClickWithButton1PaintsNothing)
{
    stroke(image_path({{50, 50}}));
    EXPECT_EQ(editor.stroke_points.count, 2);
    EXPECT_TRUE(masks_hold({}));
}

TEST_F(MaskPaintingTest, ReleaseWithoutPressDoesNothing)
{
    editor_parameter(ParameterId::threshold) = 0;
    GdkEvent *event = gdk_event_new(GDK_BUTTON_RELEASE);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(editor.canvas)));
    event->button.button = 1;
    event->button.x = canvas_of(50, 50).x;
    event->button.y = canvas_of(50, 50).y;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_put(event);
    gdk_event_free(event);
    pump();
    EXPECT_EQ(editor.stroke_points.xs, nullptr);
    EXPECT_TRUE(masks_hold({}));
    EXPECT_EQ(overlay_alpha(0, 0), 0) << "the pipeline did not run";
}

TEST_F(MaskPaintingTest, ZoomedTwiceTheClampingExample)
{
    load_picture(write_photo("zoom2.png", 100, 80));
    set_zoom(2.0);
    ASSERT_EQ(editor.retouch.working_width, 100);
    ASSERT_EQ(editor.retouch.working_height, 80);
    const int ox = editor.image_offset_x;
    const int oy = editor.image_offset_y;
    ASSERT_GT(ox, 0);
    ASSERT_GT(oy, 0);
    // Five canvas pixels in from the corner is pixel (2, 2); far past the corner is clamped to the
    // last zoomed pixel's corner, pixel (99, 79).
    drag_through({{ox + 5, oy + 5}, {ox + 600, oy + 600}});
    EXPECT_EQ(editor.stroke_last_x, ox + 198);
    EXPECT_EQ(editor.stroke_last_y, oy + 158);
    ASSERT_EQ(editor.stroke_points.count, 2);
    EXPECT_EQ(editor.stroke_points.xs[0], 2);
    EXPECT_EQ(editor.stroke_points.ys[0], 2);
    EXPECT_EQ(editor.stroke_points.xs[1], 99);
    EXPECT_EQ(editor.stroke_points.ys[1], 79);
    EXPECT_TRUE(same_colour(canvas_pixel({ox + 198, oy + 158}), GREEN));
    release(1);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 99, 79), 1.0);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 2, 2), 1.0);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 1, 1), 0.5);
}

TEST_F(MaskPaintingTest, DragLeavingTheCanvasIsClampedToTheEdges)
{
    // Off the window below and to the right, back in, then over the menu bar at the screen's
    // corner, above and left of the canvas.
    drag_through({canvas_of(150, 120), {2000, 2000}});
    EXPECT_EQ(last_outline_point(), (ImagePoint{199, 159}));
    EXPECT_EQ(editor.stroke_last_x, canvas_of(199, 159).x);
    EXPECT_EQ(editor.stroke_last_y, canvas_of(199, 159).y);
    move_pointer(canvas_of(150, 140));
    EXPECT_EQ(last_outline_point(), (ImagePoint{150, 140}));
    move_pointer_over_window(screen_corner());
    EXPECT_EQ(last_outline_point(), (ImagePoint{0, 0}));
    EXPECT_EQ(editor.stroke_last_x, canvas_of(0, 0).x);
    EXPECT_EQ(editor.stroke_last_y, canvas_of(0, 0).y);
    release(1);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 199, 159), 1.0);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 0, 0), 1.0);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 150, 120), 1.0);
}

// A square stroke at each corner whose outer points lie outside the picture: they are clamped
// onto its edges, and the filled square reaches exactly to the corner.
TEST_F(MaskPaintingTest, StrokesAtEachCornerReachTheEdges)
{
    struct Corner {
        int x, y;   // the corner pixel
        int sx, sy; // towards the inside
    };
    const Corner corners[] = {{0, 0, 1, 1}, {199, 0, -1, 1}, {199, 159, -1, -1}, {0, 159, 1, -1}};
    std::vector<MaskRect> painted;
    for (const Corner &c : corners) {
        const int inner_x = c.x + 10 * c.sx;
        const int inner_y = c.y + 10 * c.sy;
        const int outer_x = c.x - 20 * c.sx;
        const int outer_y = c.y - 20 * c.sy;
        stroke(image_path({{inner_x, inner_y}, {outer_x, inner_y}, {outer_x, outer_y}, {inner_x, outer_y}}));
        painted.push_back({std::min(c.x, inner_x), std::min(c.y, inner_y), std::max(c.x, inner_x),
                           std::max(c.y, inner_y), 1.0});
        EXPECT_TRUE(masks_hold(painted)) << "corner " << c.x << ", " << c.y;
    }
}

TEST_F(MaskPaintingTest, NegativeOffsetsWhenZoomedIn)
{
    // Twice as wide and high as the canvas buffer, whatever the window's width.
    const double zoom = 2.0 * std::max(double(editor.display_width) / editor.retouch.working_width,
                                       double(editor.display_height) / editor.retouch.working_height);
    // The buffer kept at its size, as before a zoom sizes the canvas.
    editor.zoom_factor = zoom;
    recompose_display();
    redraw_canvas();
    pump();
    const int ox = editor.image_offset_x;
    const int oy = editor.image_offset_y;
    ASSERT_LT(ox, 0);
    ASSERT_LT(oy, 0);
    // From the middle of the canvas to beyond its top-left corner: clamped to canvas (0, 0), the
    // first pixel visible there.
    const CanvasPoint middle = {editor.display_width / 2, editor.display_height / 2};
    drag_through({middle});
    EXPECT_EQ(last_outline_point(), (ImagePoint{int((middle.x - ox) / zoom), int((middle.y - oy) / zoom)}));
    move_pointer_over_window(screen_corner());
    EXPECT_EQ(editor.stroke_last_x, 0);
    EXPECT_EQ(editor.stroke_last_y, 0);
    const int first_x = int(-ox / zoom);
    const int first_y = int(-oy / zoom);
    EXPECT_EQ(last_outline_point(), (ImagePoint{first_x, first_y}));
    EXPECT_TRUE(same_colour(canvas_pixel({0, 0}), GREEN));
    release(1);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, first_x, first_y), 1.0);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, first_x - 1, first_y), 0.5);
}

TEST_F(MaskPaintingTest, LongDragGrowsTheOutlinePastItsFirstStorage)
{
    // Fifteen times round the border of a 61 x 41 rectangle, one pixel per motion event.
    std::vector<CanvasPoint> path;
    for (int lap = 0; lap < 15; ++lap) {
        for (int x = 30; x < 90; ++x)
            path.push_back(canvas_of(x, 20));
        for (int y = 20; y < 60; ++y)
            path.push_back(canvas_of(90, y));
        for (int x = 90; x > 30; --x)
            path.push_back(canvas_of(x, 60));
        for (int y = 60; y > 20; --y)
            path.push_back(canvas_of(30, y));
    }
    path.push_back(canvas_of(30, 20));
    ASSERT_GT(path.size(), 3000u);
    drag_through(path);
    EXPECT_EQ(editor.stroke_points.count, int(path.size()));
    EXPECT_EQ(editor.stroke_points.capacity, 4800);
    release(1);
    EXPECT_TRUE(masks_hold({{30, 20, 90, 60, 1.0}}));
}

TEST_F(MaskPaintingTest, StrokeSurvivesARebuildOfThePictureInTheMiddle)
{
    drag_through(image_path({{150, 120}, {190, 120}, {190, 150}}));
    // The working picture shrinks while the button is held: the outline belongs to the old one.
    rescale_working_image(16.0);
    ASSERT_EQ(editor.retouch.working_width, 50);
    move_pointer(canvas_of(10, 10));
    release(1);
    EXPECT_EQ(editor.stroke_points.xs, nullptr);
    const PreviewBuffers &r = editor.retouch;
    EXPECT_EQ(probmap_get(r.add_mask, 10, 10), 1.0) << "the segment drawn after the rebuild";
    EXPECT_EQ(probmap_get(r.add_mask, 30, 30), 0.5) << "no fill of the old outline";
}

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

// Draws the outline of a square on the canvas with the first button held.
void drag_square(int left, int top, int size)
{
    std::vector<CanvasPoint> path = {{left, top}};
    for (int i = 1; i <= 8; ++i)
        path.push_back({left + size * i / 8, top});
    for (int i = 1; i <= 8; ++i)
        path.push_back({left + size, top + size * i / 8});
    for (int i = 1; i <= 8; ++i)
        path.push_back({left + size - size * i / 8, top + size});
    stroke(path);
}

TEST_F(MaskPaintingTest, DraggedOutlineIsFilledIntoTheMasksAndTheRetouchFollows)
{
    load_picture(write_photo("stroke.png", 320, 240));
    gtk_adjustment_set_value(adjustment_of("threshold_spin"), 100); // the model selects nothing
    pump();
    click("normal_size_button"); // normal size: the whole picture on the canvas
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
    click("normal_size_button");
    aim_at_canvas({editor.image_offset_x + 50, editor.image_offset_y + 50});
    gdk_pixbuf_fill(editor.retouch.skin_overlay.get(), 0x010203c8);
    press(3);
    EXPECT_NE(editor.stroke_points.xs, nullptr);
    EXPECT_EQ(editor.stroke_points.count, 0);
    release(3);
    ASSERT_TRUE(pump_until([] { return get_pixel(editor.retouch.skin_overlay.get(), 0, 0).a != 0xc8; }));
    EXPECT_TRUE(masks_hold({}));
    EXPECT_EQ(editor.stroke_points.xs, nullptr);
    EXPECT_EQ(editor.stroke_points.count, 1) << "only the closing point";
}

TEST_F(MaskPaintingTest, ReleaseOrMotionWithoutAStrokeChangesNothing)
{
    load_picture(write_photo("idle.png", 320, 240));
    gdk_pixbuf_fill(editor.retouch.skin_overlay.get(), 0x010203c8);
    draw_stroke_segment(editor.canvas, 100, 100);
    EXPECT_FALSE(on_canvas_button_release_event(editor.canvas, nullptr, nullptr));
    EXPECT_EQ(get_pixel(editor.retouch.skin_overlay.get(), 0, 0).a, 0xc8);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 40, 40), 0.5);
}

bool sensitive(const char *name)
{
    return gtk_widget_is_sensitive(window_widget(name));
}

TEST_F(MaskPaintingTest, UndoAndRedoBringBackTheMasksAndTheRetouch)
{
    click("original_button");
    EXPECT_FALSE(sensitive("undo_item"));
    stroke(image_path({{20, 10}, {60, 10}, {60, 40}, {20, 40}}));
    click("add_skin_button"); // Remove Skin
    stroke(image_path({{40, 20}, {90, 20}, {90, 70}, {40, 70}}));
    const std::vector<MaskRect> both = {{20, 10, 60, 40, 1.0}, {40, 20, 90, 70, 0.0}};
    ASSERT_TRUE(masks_hold(both));
    PixbufPtr retouched_both(gdk_pixbuf_copy(editor.retouch.transformed_image.get()));
    EXPECT_TRUE(sensitive("undo_item"));
    EXPECT_FALSE(sensitive("redo_item"));

    press_keys(GDK_z, CONTROL);
    EXPECT_TRUE(masks_hold({{20, 10, 60, 40, 1.0}}));
    EXPECT_TRUE(sensitive("redo_item"));
    press_keys(GDK_z, CONTROL);
    EXPECT_TRUE(masks_hold({}));
    EXPECT_FALSE(sensitive("undo_item"));
    PixbufPtr unmasked = engine_result(editor.retouch.working_image.get());
    EXPECT_TRUE(same_pixels(unmasked.get(), editor.retouch.transformed_image.get()));

    press_keys(GDK_z, CONTROL_SHIFT);
    EXPECT_TRUE(masks_hold({{20, 10, 60, 40, 1.0}}));
    press_keys(GDK_y, CONTROL);
    EXPECT_TRUE(masks_hold(both));
    EXPECT_TRUE(same_pixels(retouched_both.get(), editor.retouch.transformed_image.get()));
    EXPECT_FALSE(sensitive("redo_item"));

    // The menu items do the same.
    click("undo_item");
    EXPECT_TRUE(masks_hold({{20, 10, 60, 40, 1.0}}));
    click("redo_item");
    EXPECT_TRUE(masks_hold(both));
}

TEST_F(MaskPaintingTest, ANewLoadStartsANewHistory)
{
    stroke(image_path({{20, 10}, {60, 10}, {60, 40}, {20, 40}}));
    ASSERT_TRUE(sensitive("undo_item"));
    load_picture(write_photo("next.png", 200, 160));
    EXPECT_FALSE(sensitive("undo_item"));
    press_keys(GDK_z, CONTROL);
    EXPECT_TRUE(masks_hold({}));
}

// A speed-up change rebuilds the working picture from the full one: the painted masks follow it
// to the new size, and so do the quarter turns.
TEST_F(MaskPaintingTest, SpeedUpChangeKeepsTheMasksAndTheTurns)
{
    ASSERT_TRUE(replace_display_buffer(400, 300));
    load_picture(write_photo("large.png", 1000, 820)); // speed-up 4: 500 x 410
    set_zoom(1.0);
    ASSERT_EQ(editor.retouch.working_width, 500);
    click("rotate_button");
    ASSERT_EQ(editor.retouch.working_width, 410);
    set_zoom(0.5); // the whole turned picture on the canvas
    stroke(image_path({{40, 20}, {120, 20}, {120, 80}, {40, 80}}));
    ASSERT_EQ(probmap_get(editor.retouch.add_mask, 80, 50), 1.0);
    PixbufPtr add_picture = new_image(410, 500, false);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 410; ++x) {
            const int white = probmap_get(editor.retouch.add_mask, x, y) == 1.0 ? 255 : 0;
            set_pixel_rgb(add_picture.get(), x, y, white, white, white);
        }

    gtk_adjustment_set_value(editor.speed_adjustment, 16); // 250 x 205, turned: 205 x 250
    pump();
    ASSERT_EQ(editor.retouch.working_width, 205);
    ASSERT_EQ(editor.retouch.working_height, 250);
    PixbufPtr scaled_then_turned(gdk_pixbuf_rotate_simple(
        PixbufPtr(gdk_pixbuf_scale_simple(editor.full_image.get(), 250, 205, GDK_INTERP_TILES)).get(),
        GDK_PIXBUF_ROTATE_CLOCKWISE));
    EXPECT_TRUE(same_pixels(scaled_then_turned.get(), editor.retouch.working_image.get()));
    // Nearest neighbour, as lumivell-retouch scales a mask picture.
    PixbufPtr scaled_mask(gdk_pixbuf_scale_simple(add_picture.get(), 205, 250, GDK_INTERP_NEAREST));
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 205; ++x) {
            const bool set = get_pixel(scaled_mask.get(), x, y).r == 255;
            ASSERT_EQ(probmap_get(editor.retouch.add_mask, x, y), set ? 1.0 : 0.5) << x << ", " << y;
            ASSERT_EQ(probmap_get(editor.retouch.remove_mask, x, y), set ? 0.0 : 0.5) << x << ", " << y;
        }
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 40, 25), 1.0);
    EXPECT_TRUE(editor.unsaved_work);
}

// Leaving the field, Enter or an arrow press make the spin button read its two-decimal text back:
// 2.918402778 shows as 2.92, which is no change of the speed-up.
TEST_F(MaskPaintingTest, RereadingTheRoundedSpeedUpKeepsTheWork)
{
    ASSERT_TRUE(replace_display_buffer(698, 480));
    load_picture(write_photo("rounded.png", 1000, 820));
    ASSERT_NEAR(editor.applied_speed_up, 2.918402778, 1e-9);
    set_zoom(1.0);
    stroke(image_path({{20, 10}, {60, 10}, {60, 40}, {20, 40}}));
    ASSERT_TRUE(masks_hold({{20, 10, 60, 40, 1.0}}));
    GdkPixbuf *working = editor.retouch.working_image.get();
    GtkSpinButton *spin = GTK_SPIN_BUTTON(window_widget("speed_up_spin"));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(spin)), "2.92");
    gtk_spin_button_update(spin);
    pump();
    EXPECT_EQ(editor.retouch.working_image.get(), working);
    EXPECT_NEAR(editor_parameter(ParameterId::speed_up), 2.918402778, 1e-9) << "the preview radius keeps the exact speed-up";
    EXPECT_TRUE(masks_hold({{20, 10, 60, 40, 1.0}}));
    EXPECT_TRUE(sensitive("undo_item"));
}

} // namespace
