// Loading a picture: the speed-up and zoom the loader picks, the speed-up control, failures,
// rotation.
#include <cmath>

#include "reference/whole_picture.h"
#include "app_fixture.h"
#include "retouch/preview.h"
#include "skin/skin_model.h"
#include "support/fit_examples.h"
#include "support/hostile_files.h"
#include "view/canvas.h"
#include "view/loading.h"

namespace {

using LoadingTest = AppTest;

// Writes a picture of one flat colour at the given size under the scratch name and returns its
// path; the default colour is used where the content does not matter.
std::string write_plain(const std::string &name, int width, int height, guint32 colour = 0xc89070ff)
{
    // The pixbuf from make_plain lives until the end of this statement, so passing its raw pointer
    // to write_picture is enough for the write.
    return write_picture(make_plain(width, height, colour).get(), name);
}

// The whole picture in view, filling it on one side, in the middle of the canvas.
void expect_fitted_to_view()
{
    // The 1e-9 slack absorbs floating-point rounding of size times zoom, so a picture exactly as
    // wide as the area still passes.
    const GdkRectangle area = visible_canvas_area();
    const double zoomed_width = editor.retouch.working_width * editor.zoom_factor;
    const double zoomed_height = editor.retouch.working_height * editor.zoom_factor;
    EXPECT_LE(zoomed_width, area.width + 1e-9);
    EXPECT_LE(zoomed_height, area.height + 1e-9);
    // Filling the view on one side means at least one zoomed side is within a pixel of the visible
    // area; the other may be smaller.
    EXPECT_TRUE(std::abs(zoomed_width - area.width) < 1 || std::abs(zoomed_height - area.height) < 1);
    // Queued events run first, so the view's scroll position has settled before its centre is
    // read.
    pump();
    // The centre is a fraction of the picture, so 0.5 on both axes means the picture sits in the
    // middle of the view.
    const PicturePoint centre = view_centre();
    EXPECT_NEAR(centre.x, 0.5, 0.01);
    EXPECT_NEAR(centre.y, 0.5, 0.01);
}

// The speed-up comes from the canvas buffer; the zoom fits the picture to the view.
TEST_F(LoadingTest, PicksTheSpeedUpThatFitsTheBufferAndFitsThePictureToTheView)
{
    for (const FitExample &c : FIT_EXAMPLES) {
        // A 20000 x 15000 picture would take 900 MB here; the arithmetic alone covers it.
        if (c.full_w * c.full_h > 4000 * 3000)
            continue;
        const std::string path = write_plain("fit.png", c.full_w, c.full_h);
        // The buffer size must be set before the load, because the speed-up is derived from it.
        ASSERT_TRUE(replace_display_buffer(c.display_w, c.display_h));
        load_image_into_editor(path);
        EXPECT_EQ(editor.full_width, c.full_w);
        EXPECT_EQ(editor.full_height, c.full_h);
        // The streamed size names the failing example, since one test covers every case in the
        // table.
        EXPECT_DOUBLE_EQ(editor_parameter(ParameterId::speed_up), c.speed_up) << c.full_w << " x " << c.full_h;
        // The speed-up actually applied must match the shown parameter, not just the control's
        // value.
        EXPECT_DOUBLE_EQ(editor.applied_speed_up, c.speed_up);
        expect_fitted_to_view();
        EXPECT_EQ(editor.retouch.working_width, c.working_w);
        EXPECT_EQ(editor.retouch.working_height, c.working_h);
        // Besides the size, the retouch buffers must be allocated and no message dialog shown for
        // any of these fits.
        EXPECT_TRUE(retouch_buffers_ready(editor.retouch));
        pump();
        EXPECT_TRUE(shown_messages().empty());
    }
}

TEST_F(LoadingTest, SpeedUpControlShowsTheSpeedUpWithoutRebuilding)
{
    // 4000 x 3000 gives a working width of 640; 4000 / 640 = 6.25 per side, and 6.25 squared is
    // 39.0625, so the speed-up counts pixels, not lengths.
    load_picture(write_plain("big.png", 4000, 3000));
    GtkSpinButton *spin = GTK_SPIN_BUTTON(window_widget("speed_up_spin"));
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(editor.speed_adjustment), 39.0625);
    // The upper limit must reach the value, or the adjustment would clamp it.
    EXPECT_GE(gtk_adjustment_get_upper(editor.speed_adjustment), 39.0625);
    // The entry shows two decimals: 39.0625 reads as 39.06.
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(spin)), "39.06");
    EXPECT_EQ(editor.retouch.working_width, 640);
    expect_fitted_to_view();

    // A picture already smaller than the fit gets speed-up 1 and keeps its own width of 300; the
    // loader never enlarges it.
    load_picture(write_plain("small.png", 300, 200));
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(editor.speed_adjustment), 1.0);
    EXPECT_EQ(editor.retouch.working_width, 300);
}

TEST_F(LoadingTest, LoadShowsTheUntouchedPictureWithItsOwnSelection)
{
    // Both toggles are switched away from their defaults first, so the later checks prove the load
    // resets them rather than finding them untouched.
    load_picture(write_photo("first.png", 640, 480));
    click("original_button");
    click("show_skin_button");
    EXPECT_EQ(tool_label("original_button"), "Show\nOriginal");

    // A flipped copy has the same size, so a kept selection would not show up as a size mismatch,
    // only as different overlay pixels.
    PixbufPtr flipped(gdk_pixbuf_flip(make_photo(640, 480).get(), TRUE)); // same size, other content
    load_picture(write_picture(flipped.get(), "second.png"));
    EXPECT_EQ(editor.show_transformed, 0);
    EXPECT_EQ(editor.show_skin_selection, 0);
    EXPECT_EQ(tool_label("original_button"), "Show\nTransformed");
    EXPECT_EQ(tool_label("show_skin_button"), "Show Skin \nSelection");

    // The overlay is recomputed here outside the editor from a copy of the working picture, using
    // the editor's threshold and the built-in model; equality means the load rebuilt the selection
    // for the new picture.
    ReferencePreview direct;
    direct.settings.skin_threshold = editor_settings().skin_threshold;
    ASSERT_TRUE(set_working_image(direct, PixbufPtr(gdk_pixbuf_copy(editor.retouch.working_image.get()))));
    update_skin_selection(direct, builtin_skin_model());
    EXPECT_TRUE(same_pixels(direct.skin_overlay.get(), editor.retouch.skin_overlay.get()));
}

TEST_F(LoadingTest, UnreadableFileLeavesTheBlankStateAndOneErrorDialog)
{
    // A good picture is loaded first, so the failure must replace it with the blank state rather
    // than leave it on screen.
    load_picture(write_photo("good.png", 300, 200));
    const std::string path = scratch_path("broken.png");
    g_file_set_contents(path.c_str(), "not a picture", -1, nullptr);
    // With speed-up 9, the blank 1920 x 1440 picture becomes 1920 / 3 = 640 by 1440 / 3 = 480,
    // which the checks below expect.
    editor_parameter(ParameterId::speed_up) = 9;
    load_picture(path);
    const std::vector<ShownMessage> messages = shown_messages();
    // Exactly one dialog: the failure is reported once, not once per stage that notices it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_ERROR);
    // Only the prefix is fixed; the rest after the path's colon is the decoder's own reason, which
    // varies.
    EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), ("Failed to load pixbuf file: " + path + ": ").c_str()))
        << messages[0].text;
    EXPECT_EQ(editor.retouch.working_width, 640);
    EXPECT_EQ(editor.retouch.working_height, 480);
    EXPECT_EQ(editor.full_width, 1920);
    EXPECT_EQ(editor.full_height, 1440);
    // Pixel (10, 10) of the working picture must have the red and blue of BACKGROUND_COLOUR, so
    // the old picture is gone.
    const Rgba pixel = get_pixel(editor.retouch.working_image.get(), 10, 10);
    EXPECT_EQ(pixel.r, BACKGROUND_COLOUR.r);
    EXPECT_EQ(pixel.b, BACKGROUND_COLOUR.b);
}

TEST_F(LoadingTest, RotationTurnsTheWorkingPictureClockwise)
{
    load_picture(write_photo("turn.png", 640, 480));
    ASSERT_EQ(editor.retouch.working_width, 640);
    // A copy is taken because the rotation replaces the working pixbuf.
    PixbufPtr before(gdk_pixbuf_copy(editor.retouch.working_image.get()));
    click("rotate_button");
    GdkPixbuf *turned = editor.retouch.working_image.get();
    EXPECT_EQ(editor.retouch.working_width, 480);
    EXPECT_EQ(editor.retouch.working_height, 640);
    // Only the working picture turns; the full picture keeps its 640-wide orientation.
    EXPECT_EQ(editor.full_width, 640);
    // A clockwise turn of a 640 x 480 picture sends (x, y) to (479 - y, x): (0, 0) to (479, 0),
    // (639, 0) to (479, 639), and (5, 7) to (472, 5).
    for (auto [from, to] : {std::pair{std::pair{0, 0}, std::pair{479, 0}}, {{639, 0}, {479, 639}}, {{5, 7}, {472, 5}}}) {
        const Rgba a = get_pixel(before.get(), from.first, from.second);
        const Rgba b = get_pixel(turned, to.first, to.second);
        EXPECT_EQ(a.r, b.r);
        EXPECT_EQ(a.g, b.g);
        EXPECT_EQ(a.b, b.b);
    }
    EXPECT_TRUE(retouch_buffers_ready(editor.retouch));
    // Three more quarter turns make four in all, which must give back the starting pixels exactly.
    for (int i = 0; i < 3; ++i)
        click("rotate_button");
    EXPECT_TRUE(same_pixels(before.get(), editor.retouch.working_image.get()));
}

TEST_F(LoadingTest, RotatingAnRgbaPictureDropsAlphaAndKeepsColours)
{
    PixbufPtr rgba = make_photo(200, 100, true);
    load_picture(write_picture(rgba.get(), "alpha.png"));
    // After the load, the full and working pictures keep the file's alpha, while the retouched
    // picture and the display buffer have none.
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(editor.full_image.get()));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(editor.retouch.working_image.get()));
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(editor.retouch.transformed_image.get()));
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(editor.display_buffer.get()));
    const Rgba corner = get_pixel(editor.retouch.working_image.get(), 0, 0);
    click("rotate_button");
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(editor.retouch.working_image.get()));
    // In a 200 x 100 picture, the corner (0, 0) goes to (99 - 0, 0) = (99, 0) after a clockwise
    // turn.
    const Rgba turned = get_pixel(editor.retouch.working_image.get(), 99, 0);
    // Only the colour channels are compared, since the turned picture has no alpha.
    EXPECT_EQ(corner.r, turned.r);
    EXPECT_EQ(corner.g, turned.g);
    EXPECT_EQ(corner.b, turned.b);
}

TEST_F(LoadingTest, RotationWithTheRetouchOnViewRetouchesTheTurnedPicture)
{
    load_picture(write_photo("turn.png", 320, 240));
    // With the retouched view on, the rotation must recompute the retouch from the turned picture;
    // the engine's result on that picture is the reference.
    click("original_button");
    click("rotate_button");
    PixbufPtr expected = engine_result(editor.retouch.working_image.get());
    EXPECT_TRUE(same_pixels(expected.get(), editor.retouch.transformed_image.get()));
}

TEST_F(LoadingTest, RebuildAtTheSameSizeStillResetsTheMasks)
{
    load_picture(write_photo("masks.png", 320, 240));
    // The masks are pushed away from neutral so that a reset back to 0.5 is visible.
    probmap_fill(editor.retouch.add_mask, 1.0);
    probmap_fill(editor.retouch.remove_mask, 0.0);
    GdkPixbuf *overlay = editor.retouch.skin_overlay.get();
    // Rebuilding with the speed-up already applied gives the same size, so the buffers can be
    // reused.
    rescale_working_image(editor.applied_speed_up);
    EXPECT_EQ(editor.retouch.skin_overlay.get(), overlay); // the buffers were kept
    // The masks are still back at 0.5, checked at an inner cell and at the last cell (319, 239).
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 5, 5), 0.5);
    EXPECT_EQ(probmap_get(editor.retouch.remove_mask, 319, 239), 0.5);
}

TEST_F(LoadingTest, ManualSpeedUpNeverMakesAnEmptyWorkingPicture)
{
    // A picture 1 pixel wide and 5000 high.
    load_picture(write_plain("thin.png", 1, 5000));
    // Speed-up 16 means 4 per side: 5000 / 4 = 1250 high, while 1 / 4 would round to no width, so
    // the width stays at least 1.
    gtk_adjustment_set_value(editor.speed_adjustment, 16);
    pump();
    EXPECT_EQ(editor.retouch.working_width, 1);
    EXPECT_EQ(editor.retouch.working_height, 1250);
    EXPECT_TRUE(retouch_buffers_ready(editor.retouch));
    EXPECT_TRUE(shown_messages().empty());
}

TEST_F(LoadingTest, ACutOffPictureIsShownWithAWarning)
{
    const std::string whole = write_picture(make_photo(400, 300).get(), "whole.jpg", "jpeg");
    // A shortened copy of the JPEG, written with the fraction 0.5, so its header is still readable
    // but its data ends early.
    const std::string cut = write_cut_copy(whole, scratch_path("cut.jpg"), 0.5);
    load_picture(cut);
    const std::vector<ShownMessage> messages = shown_messages();
    // A partial picture gives one warning rather than an error, and the picture is still shown.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_WARNING);
    EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), ("Incomplete picture file: " + cut + ": ").c_str()))
        << messages[0].text;
    // The reason is a sentence of its own.
    EXPECT_TRUE(g_str_has_suffix(messages[0].text.c_str(), ".\nShown is what could be read.\n")) << messages[0].text;
    // The reason ends its own sentence, so no doubled full stop may appear where the text is
    // joined.
    EXPECT_EQ(messages[0].text.find("..\n"), std::string::npos) << messages[0].text;
    // The size comes from the header, so it is the whole 400 x 300 even though rows are missing.
    EXPECT_EQ(editor.full_width, 400);
    EXPECT_EQ(editor.full_height, 300);
    // The rows the file never delivered are mid grey, not memory nobody wrote.
    const Rgba bottom = get_pixel(editor.full_image.get(), 200, 299);
    // Row 299 is the last row, which a cut file does not reach.
    EXPECT_EQ(bottom.r, 128);
    EXPECT_EQ(bottom.g, 128);
    EXPECT_EQ(bottom.b, 128);
}

TEST_F(LoadingTest, HugeAndScalablePicturesAreRefusedBeforeAnyAllocation)
{
    struct Case {
        std::string file;
        const char *why;
    };
    // Sizes the headers claim: 100000 x 100000 is 10000 megapixels and 30000 x 32768 is about 983
    // megapixels, both over the 200-megapixel limit. The SVG has a .jpg name, so it must be
    // refused for being scalable whatever its extension.
    const Case cases[] = {
        {write_png_bytes(scratch_path("huge.png"), 100000, 100000, 8, 2, std::string(4, '\0')),
         "is more than the limit of 200 megapixels"},
        {write_jpeg_claiming(scratch_path("bomb.jpg"), 30000, 32768), "is more than the limit"},
        {write_svg(scratch_path("drawing.jpg"), 20000, 20000), "scalable"},
    };
    for (const Case &c : cases) {
        // Setup runs again for each case so every file starts from a fresh editor, and the
        // one-message check applies to that case alone.
        SetUp();
        load_picture(c.file);
        const std::vector<ShownMessage> messages = shown_messages();
        ASSERT_EQ(messages.size(), 1u) << c.file;
        EXPECT_EQ(messages[0].type, GTK_MESSAGE_ERROR);
        EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), ("Failed to load pixbuf file: " + c.file + ": ").c_str()))
            << messages[0].text;
        EXPECT_NE(messages[0].text.find(c.why), std::string::npos) << messages[0].text;
        // After each refusal the editor is left in the blank state, with its 640-wide working
        // picture.
        EXPECT_EQ(editor.retouch.working_width, 640) << "the blank state";
    }
}

TEST_F(LoadingTest, AFailedOpenWithTheRetouchOnViewShowsTheBlankPicture)
{
    load_picture(write_photo("portrait.png", 300, 400));
    click("original_button");
    // The retouched view is on, so the failed load must also produce a retouched picture for the
    // blank state.
    ASSERT_EQ(editor.show_transformed, 1);
    const std::string empty = scratch_path("empty.jpg");
    // An empty file with a .jpg name cannot be decoded.
    write_text(empty, "");
    load_picture(empty);
    // The error dialog is closed before the buffers are read.
    close_message_dialogs();
    EXPECT_EQ(editor.retouch.working_width, 640);
    // The blank picture is one flat colour, which the retouch leaves as it is.
    PixbufPtr blank = make_plain(640, 480, 0x619dabff);
    EXPECT_TRUE(same_pixels(blank.get(), editor.retouch.transformed_image.get()));
    // The middle of the display buffer (320, 240) must show BACKGROUND_COLOUR.
    const Rgba shown = get_pixel(editor.display_buffer.get(), 320, 240);
    EXPECT_EQ(shown.r, BACKGROUND_COLOUR.r);
    EXPECT_EQ(shown.g, BACKGROUND_COLOUR.g);
    EXPECT_EQ(shown.b, BACKGROUND_COLOUR.b);
}

} // namespace
