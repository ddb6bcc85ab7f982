// "Use Faces": the check button, the picture's own skin model learnt once per working picture,
// the outlines of the faces used, and the built-in path wherever no face helps.
#include <cmath>

#include "app_fixture.h"
#include "support/run_program.h"
#include "view/canvas.h"
#include "view/loading.h"

namespace {

using UseFacesTest = AppTest;

GtkToggleButton *use_faces_button()
{
    return GTK_TOGGLE_BUTTON(window_widget("use_faces_button"));
}

int selected_pixels(int top, int bottom)
{
    const ImageView overlay = image_view(editor.retouch.skin_overlay.get());
    int selected = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < overlay.width; ++x)
            selected += overlay.row(y)[4 * x + 3] != 0;
    return selected;
}

bool shows_outline_colour(int x, int y)
{
    const Rgba shown = get_pixel(editor.display_buffer.get(), x, y);
    return shown.r == FACE_OUTLINE_COLOUR.r && shown.g == FACE_OUTLINE_COLOUR.g && shown.b == FACE_OUTLINE_COLOUR.b;
}

TEST_F(UseFacesTest, CheckButtonBesideShowSkinSelectionOffAtStart)
{
    GtkWidget *button = window_widget("use_faces_button");
    EXPECT_FALSE(gtk_toggle_button_get_active(use_faces_button()));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Use Faces");
    GtkToolItem *item = GTK_TOOL_ITEM(gtk_widget_get_ancestor(button, GTK_TYPE_TOOL_ITEM));
    GtkToolbar *toolbar = GTK_TOOLBAR(gtk_widget_get_parent(GTK_WIDGET(item)));
    EXPECT_EQ(gtk_toolbar_get_item_index(toolbar, item),
              gtk_toolbar_get_item_index(toolbar, GTK_TOOL_ITEM(editor.show_skin_button)) + 1);
    GtkTooltipsData *tip = gtk_tooltips_data_get(button);
    ASSERT_TRUE(tip);
    EXPECT_NE(std::string(tip->tip_text).find("faces"), std::string::npos);
}

// The astronaut's face is found; her orange suit, skin-coloured to the built-in model, leaves
// the selection while her face stays in it, and the face is outlined on the canvas.
TEST_F(UseFacesTest, TheSamplePhotographsFaceGuidesTheSelection)
{
    load_picture(LUMIVELL_SAMPLE_PICTURE);
    click("show_skin_button");
    const int height = editor.retouch.working_height;
    const int suit_plain = selected_pixels(height / 2, height);
    const int face_plain = selected_pixels(height / 8, height / 3);
    EXPECT_FALSE(shows_outline_colour(editor.image_offset_x + 1, editor.image_offset_y + 1));

    gtk_toggle_button_set_active(use_faces_button(), TRUE);
    pump();
    ASSERT_TRUE(editor.selection_faces);
    ASSERT_EQ(editor.selection_faces->faces.size(), 1u);
    const FaceBox face = editor.selection_faces->faces[0];
    EXPECT_LT(selected_pixels(height / 2, height), suit_plain / 2);
    // The face stays, but for its eyes, brows and lips.
    EXPECT_GT(selected_pixels(height / 8, height / 3), face_plain * 8 / 10);
    const int left = editor.image_offset_x + int(std::lround(face.x * editor.zoom_factor));
    const int top = editor.image_offset_y + int(std::lround(face.y * editor.zoom_factor));
    EXPECT_TRUE(shows_outline_colour(left, top));
    EXPECT_TRUE(shows_outline_colour(left + 5, top));

    // Hidden selection, hidden outlines.
    click("show_skin_button");
    EXPECT_FALSE(shows_outline_colour(left, top));
}

// Threshold and mask changes reuse the model; a new working picture gets a new one.
TEST_F(UseFacesTest, LearntOncePerWorkingPicture)
{
    load_picture(LUMIVELL_SAMPLE_PICTURE);
    gtk_toggle_button_set_active(use_faces_button(), TRUE);
    pump();
    const float *tables = editor.face_model.local_logits.data();
    ASSERT_TRUE(tables);
    gtk_adjustment_set_value(adjustment_of("threshold_spin"), 40);
    gtk_adjustment_set_value(adjustment_of("threshold_spin"), 60);
    EXPECT_EQ(editor.face_model.local_logits.data(), tables);
    EXPECT_EQ(editor.faces_picture.get(), editor.retouch.working_image.get());

    click("rotate_button");
    EXPECT_EQ(editor.faces_picture.get(), editor.retouch.working_image.get());
    gtk_adjustment_set_value(adjustment_of("speed_up_spin"), 2);
    EXPECT_EQ(editor.faces_picture.get(), editor.retouch.working_image.get());
}

// Without a usable face the option changes nothing: the same selection and retouched picture.
TEST_F(UseFacesTest, APictureWithoutFacesIsRetouchedAsWithout)
{
    load_picture(write_photo("no-face.png", 320, 240));
    click("original_button");
    PixbufPtr plain(gdk_pixbuf_copy(editor.retouch.transformed_image.get()));
    PixbufPtr plain_overlay(gdk_pixbuf_copy(editor.retouch.skin_overlay.get()));
    gtk_toggle_button_set_active(use_faces_button(), TRUE);
    pump();
    ASSERT_TRUE(editor.selection_faces);
    EXPECT_TRUE(editor.selection_faces->faces.empty());
    EXPECT_TRUE(same_pixels(plain.get(), editor.retouch.transformed_image.get()));
    EXPECT_TRUE(same_pixels(plain_overlay.get(), editor.retouch.skin_overlay.get()));
}

// A missing data file: one warning, however often the option is switched, and the plain path.
TEST_F(UseFacesTest, MissingDataFileWarnsOnceAndKeepsThePlainSelection)
{
    editor.face_cascade = scratch_path("no-such-cascade.xml");
    load_picture(LUMIVELL_SAMPLE_PICTURE);
    PixbufPtr plain_overlay(gdk_pixbuf_copy(editor.retouch.skin_overlay.get()));
    for (gboolean on : {gboolean(TRUE), gboolean(FALSE), gboolean(TRUE)}) {
        gtk_toggle_button_set_active(use_faces_button(), on);
        pump();
    }
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_WARNING);
    EXPECT_NE(messages[0].text.find("no-such-cascade.xml"), std::string::npos);
    EXPECT_FALSE(editor.selection_faces);
    EXPECT_TRUE(same_pixels(plain_overlay.get(), editor.retouch.skin_overlay.get()));
}

// Switched on before any picture (as a remembered setting is): the blank picture is not searched,
// and a missing data file is told once a picture is opened.
TEST_F(UseFacesTest, NoDetectorForTheBlankPicture)
{
    editor.face_cascade = scratch_path("no-such-cascade.xml");
    gtk_toggle_button_set_active(use_faces_button(), TRUE);
    pump();
    EXPECT_FALSE(editor.face_finder_opened);
    EXPECT_TRUE(shown_messages().empty());
    load_picture(LUMIVELL_SAMPLE_PICTURE);
    EXPECT_TRUE(editor.face_finder_opened);
    EXPECT_EQ(shown_messages().size(), 1u);
}

// lumivell-retouch --preview --faces writes what the window saves with "Use Faces" on.
TEST_F(UseFacesTest, PreviewWithFacesWritesWhatTheWindowSaves)
{
    // The photograph at the canvas buffer's size, so that the working picture is the picture.
    PixbufPtr sample(gdk_pixbuf_new_from_file_at_scale(LUMIVELL_SAMPLE_PICTURE, 640, 480, FALSE, nullptr));
    ASSERT_TRUE(sample);
    const std::string picture = write_picture(sample.get(), "astronaut.png");
    ASSERT_TRUE(replace_display_buffer(640, 480));
    load_image_into_editor(picture);
    gtk_toggle_button_set_active(use_faces_button(), TRUE);
    // Every control set, so that the window's values are the command line's.
    gtk_adjustment_set_value(adjustment_of("threshold_spin"), 45);
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 12);
    gtk_adjustment_set_value(adjustment_of("distortion_spin"), 6.5);
    pump();
    ASSERT_TRUE(editor.selection_faces);
    ASSERT_EQ(editor.selection_faces->faces.size(), 1u);
    const std::string saved = scratch_path("window-faces.png");
    save_through_chooser(saved);
    ASSERT_TRUE(shown_messages().empty());
    const std::string previewed = scratch_path("preview-faces.png");
    const RunResult run =
        run_program(LUMIVELL_RETOUCH, {picture, "--preview", "--faces", "--threshold", "45", "--smoothing", "12",
                                     "--distortion", "6.5", "-o", previewed});
    ASSERT_EQ(run.status, 0) << run.err;
    PixbufPtr window = read_picture(saved);
    PixbufPtr command_line = read_picture(previewed);
    EXPECT_TRUE(same_pixels(window.get(), command_line.get()));
}

} // namespace
