// Export Full Size through the real window and its chooser, against lumivell-retouch given the same
// picture and masks; cancelling, and a window that goes on answering while a worker exports.
#include <glib/gstdio.h>

#include <exiv2/exiv2.hpp>

#include <set>

#include "app/export_command.h"
#include "app_fixture.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "view/view_commands.h"

namespace {

using ExportTest = AppTest;

// A folder of its own in the scratch folder, so that every file in it is known.
std::string fresh_folder(const std::string &name)
{
    const std::string folder = scratch_path(name);
    g_mkdir(folder.c_str(), 0700);
    return folder;
}

std::set<std::string> files_in(const std::string &folder)
{
    std::set<std::string> names;
    GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
    while (const gchar *name = dir ? g_dir_read_name(dir) : nullptr)
        names.insert(name);
    if (dir)
        g_dir_close(dir);
    return names;
}

GtkWidget *progress_dialog()
{
    for (GtkWidget *dialog : visible_toplevels_of_type(GTK_TYPE_DIALOG))
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(dialog)), "Export Full Size") == 0)
            return dialog;
    return nullptr;
}

// A painted rectangle, as an add or remove stroke leaves it: 1.0 in its own mask, 0.0 in the other.
struct Stroke {
    bool add;
    int x0, y0, x1, y1; // working pixels, end exclusive
};

void paint(const Stroke &stroke)
{
    ProbMap &forced = stroke.add ? editor.retouch.add_mask : editor.retouch.remove_mask;
    ProbMap &other = stroke.add ? editor.retouch.remove_mask : editor.retouch.add_mask;
    for (int y = stroke.y0; y < stroke.y1; ++y)
        for (int x = stroke.x0; x < stroke.x1; ++x) {
            probmap_set(forced, x, y, 1.0);
            probmap_set(other, x, y, 0.0);
        }
}

// The mask as a picture for --add-mask or --remove-mask: white inside the strokes of its kind
// (later strokes of the other kind take their cells back), black elsewhere.
std::string mask_file(const std::vector<Stroke> &strokes, bool add, const std::string &name)
{
    PixbufPtr mask = make_plain(editor.retouch.working_width, editor.retouch.working_height, 0x000000ff);
    for (const Stroke &stroke : strokes)
        for (int y = stroke.y0; y < stroke.y1; ++y)
            for (int x = stroke.x0; x < stroke.x1; ++x) {
                const int level = stroke.add == add ? 255 : 0;
                set_pixel_rgb(mask.get(), x, y, level, level, level);
            }
    return write_picture(mask.get(), name);
}

PixbufPtr retouched_by_command_line(const std::vector<std::string> &arguments, const std::string &output)
{
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--overwrite", "-o", output});
    const RunResult run = run_program(LUMIVELL_RETOUCH, all);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_picture(output);
}

TEST_F(ExportTest, ControlEWritesTheFullSizeRetouchOfTheCommandLine)
{
    const std::string picture = write_photo("export-photo.png", 2000, 3000);
    open_through_chooser(picture);
    ASSERT_LT(editor.retouch.working_width, 2000) << "the window works on a reduced copy";
    const std::string exported = scratch_path("exported.png");
    export_through_chooser(exported);
    EXPECT_TRUE(shown_messages().empty());
    PixbufPtr window = read_picture(exported);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(window.get()), 2000);
    EXPECT_EQ(gdk_pixbuf_get_height(window.get()), 3000);
    PixbufPtr command_line = retouched_by_command_line({picture}, scratch_path("retouched.png"));
    EXPECT_TRUE(same_pixels(command_line.get(), window.get()));
}

// Whether every widget of a control row is sensitive (`true`), none is (`false`).
void expect_row_sensitive(const char *row, bool sensitive)
{
    for (const char *part : {"_label", "_slider", "_spin"}) {
        const std::string name = std::string(row) + part;
        EXPECT_EQ(bool(GTK_WIDGET_SENSITIVE(window_widget(name.c_str()))), sensitive) << name;
    }
}

// The Natural check button makes the Texture sensitive and the Smoothing, which only the classic
// method uses, insensitive; the method and the Texture reach the export as the command line's
// --method natural and --texture take them.
TEST_F(ExportTest, TheNaturalMethodAndItsTextureReachTheExport)
{
    const std::string picture = write_photo("export-natural.png", 800, 1200);
    open_through_chooser(picture);
    GtkToggleButton *natural = GTK_TOGGLE_BUTTON(window_widget("natural_button"));
    EXPECT_FALSE(gtk_toggle_button_get_active(natural));
    expect_row_sensitive("texture", false);
    expect_row_sensitive("smoothing", true);
    gtk_toggle_button_set_active(natural, TRUE);
    expect_row_sensitive("texture", true);
    expect_row_sensitive("smoothing", false);
    gtk_adjustment_set_value(adjustment_of("texture_spin"), 40);
    pump();
    const std::string exported = scratch_path("exported-natural.png");
    export_through_chooser(exported);
    EXPECT_TRUE(shown_messages().empty());
    PixbufPtr command_line = retouched_by_command_line({picture, "--method", "natural", "--texture", "40"},
                                                       scratch_path("retouched-natural.png"));
    EXPECT_TRUE(same_pixels(command_line.get(), read_picture(exported).get()));
    gtk_toggle_button_set_active(natural, FALSE);
    expect_row_sensitive("texture", false);
    expect_row_sensitive("smoothing", true);
}

void count_note(GtkStatusbar *, guint, gchar *text, gpointer count)
{
    if (text && std::string(text).find("flattened over white") != std::string::npos)
        ++*static_cast<int *>(count);
}

// Export Full Size and Save keep a cut-out's alpha in PNG, and flatten it over white in BMP, which
// the status bar says each time.
TEST_F(ExportTest, TransparencyIsKeptOrFlattenedAndTheStatusBarSaysSo)
{
    const PixbufPtr cut_out = make_cut_out(160, 120, 0xdcaa8c);
    const std::string picture = write_picture(cut_out.get(), "cut-out.png");
    open_through_chooser(picture);
    int notes = 0;
    g_signal_connect(window_widget("status_bar"), "text-pushed", G_CALLBACK(count_note), &notes);

    export_through_chooser(scratch_path("exported.png"));
    save_through_chooser(scratch_path("saved.png"));
    EXPECT_TRUE(shown_messages().empty());
    EXPECT_EQ(notes, 0);
    EXPECT_TRUE(same_pixels(retouched_by_command_line({picture}, scratch_path("retouched.png")).get(),
                            read_picture(scratch_path("exported.png")).get()));
    const PixbufPtr saved = read_picture(scratch_path("saved.png"));
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(saved.get()));
    EXPECT_EQ(alpha_samples(saved.get()), alpha_samples(editor.retouch.working_image.get()));

    export_through_chooser(scratch_path("exported.bmp"));
    EXPECT_EQ(notes, 1);
    save_through_chooser(scratch_path("saved.bmp"));
    EXPECT_EQ(notes, 2);
    const PixbufPtr flat = read_picture(scratch_path("exported.bmp"));
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(flat.get()));
    const Rgba corner = get_pixel(flat.get(), 159, 119);
    EXPECT_TRUE(corner.r == 255 && corner.g == 255 && corner.b == 255);
}

TEST_F(ExportTest, ControlsMasksAndTurnsReachTheExportAsTheCommandLineTakesThem)
{
    const std::string picture = write_photo("export-masks.png", 2000, 3000);
    // The turned picture, as lumivell-retouch is given it for a turned export.
    PixbufPtr turned(gdk_pixbuf_rotate_simple(read_picture(picture).get(), GDK_PIXBUF_ROTATE_CLOCKWISE));
    const std::string turned_picture = write_picture(turned.get(), "export-masks-turned.png");
    struct Case {
        const char *name;
        int turns;
        std::vector<Stroke> strokes;
    };
    const Case cases[] = {
        {"add and remove strokes", 0, {{true, 20, 30, 150, 200}, {false, 100, 150, 300, 400}}},
        {"a quarter turn", 1, {}},
        {"a quarter turn and a stroke", 1, {{true, 10, 10, 200, 90}}},
    };
    for (const Case &c : cases) {
        SetUp();
        open_through_chooser(picture);
        for (int turn = 0; turn < c.turns; ++turn)
            click("rotate_button");
        gtk_adjustment_set_value(adjustment_of("threshold_spin"), 41);
        gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 17);
        gtk_adjustment_set_value(adjustment_of("distortion_spin"), 6.5);
        pump();
        for (const Stroke &stroke : c.strokes)
            paint(stroke);
        const std::string exported = scratch_path("exported-masks.png");
        export_through_chooser(exported, true, false);
        EXPECT_TRUE(shown_messages().empty()) << c.name;

        std::vector<std::string> arguments = {c.turns ? turned_picture : picture, "--threshold", "41",
                                              "--smoothing", "17", "--distortion", "6.5"};
        if (!c.strokes.empty())
            arguments.insert(arguments.end(), {"--add-mask", mask_file(c.strokes, true, "add.png"),
                                               "--remove-mask", mask_file(c.strokes, false, "remove.png")});
        PixbufPtr command_line = retouched_by_command_line(arguments, scratch_path("retouched-masks.png"));
        PixbufPtr window = read_picture(exported);
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(gdk_pixbuf_get_width(window.get()), c.turns ? 3000 : 2000) << c.name;
        EXPECT_TRUE(same_pixels(command_line.get(), window.get())) << c.name;
    }
}

TEST_F(ExportTest, CancelLeavesNoFileAndNoTemporaryFile)
{
    const std::string picture = write_photo("export-cancel.png", 2000, 3000);
    open_through_chooser(picture);
    const std::string folder = fresh_folder("cancelled");
    export_through_chooser(folder + "/never.jpg", false);
    GtkWidget *dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(wait_for_export());
    EXPECT_EQ(progress_dialog(), nullptr);
    EXPECT_TRUE(files_in(folder).empty());
    EXPECT_TRUE(shown_messages().empty());
}

// Encoding a large PNG takes seconds: Cancel stops it there too, and the file being replaced
// keeps its old contents.
TEST_F(ExportTest, CancelWhileEncodingKeepsTheReplacedFileAsItWas)
{
    const std::string picture = write_photo("export-cancel-encoding.png", 2000, 3000);
    open_through_chooser(picture);
    const std::string folder = fresh_folder("cancelled-encoding");
    const std::string replaced = folder + "/replaced.png";
    write_text(replaced, "old contents");
    export_through_chooser(replaced, false);
    // The encoding has begun once the writer's temporary file is in the folder.
    ASSERT_TRUE(pump_until([&] { return files_in(folder).size() > 1 || !editor.export_job; }, 300));
    ASSERT_TRUE(editor.export_job) << "the export ended before it could be cancelled";
    gtk_dialog_response(GTK_DIALOG(progress_dialog()), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(wait_for_export());
    EXPECT_EQ(files_in(folder), std::set<std::string>{"replaced.png"});
    EXPECT_EQ(file_contents(replaced), "old contents");
    EXPECT_TRUE(shown_messages().empty());
}

// EXIF written into a JPEG photograph: a sideways orientation and an artist.
void tag_photograph(const std::string &file)
{
    auto image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
    image->exifData()["Exif.Image.Artist"] = "Export Test";
    image->writeMetadata();
}

std::string exif_value(const std::string &file, const char *key)
{
    auto image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    auto found = image->exifData().findKey(Exiv2::ExifKey(key));
    return found == image->exifData().end() ? "" : found->toString();
}

// The window turns a sideways photograph upright when it opens it, as lumivell-retouch does, so
// the export has the command line's pixels; the orientation becomes 1 and the rest of the EXIF stays.
TEST_F(ExportTest, SidewaysJpegIsExportedUprightAsTheCommandLineWritesIt)
{
    const std::string picture = write_picture(make_photo(600, 400).get(), "tagged.jpg", "jpeg");
    tag_photograph(picture);
    open_through_chooser(picture);
    EXPECT_EQ(editor.full_width, 400);
    EXPECT_EQ(editor.full_height, 600);
    EXPECT_LT(editor.retouch.working_width, editor.retouch.working_height) << "the preview is upright too";
    const std::string exported = scratch_path("exported-tagged.jpg");
    export_through_chooser(exported);
    EXPECT_TRUE(shown_messages().empty());
    EXPECT_EQ(exif_value(exported, "Exif.Image.Artist"), "Export Test");
    EXPECT_EQ(exif_value(exported, "Exif.Image.Orientation"), "1");
    const std::string retouched = scratch_path("retouched-tagged.jpg");
    PixbufPtr command_line = retouched_by_command_line({picture}, retouched);
    EXPECT_EQ(exif_value(retouched, "Exif.Image.Orientation"), "1");
    PixbufPtr window = read_picture(exported);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(window.get()), 400);
    EXPECT_TRUE(same_pixels(command_line.get(), window.get()));
}

std::string jpeg_segment(int marker, const std::string &data)
{
    const std::size_t length = data.size() + 2;
    return std::string{char(0xff), char(marker), char(length >> 8), char(length & 0xff)} + data;
}

// A colour profile and EXIF that cannot be read: the window names the profile it leaves out when
// it opens the picture, and the export the EXIF it leaves out; the picture is exported all the same.
TEST_F(ExportTest, WhatCannotBeReadIsNamedAndLeftOut)
{
    const std::string picture = write_picture(make_photo(60, 40).get(), "broken.jpg", "jpeg");
    std::string bytes = file_contents(picture);
    bytes.insert(2, jpeg_segment(0xe1, std::string("Exif\0\0MM\0\x2aXYZ", 13)) +
                        jpeg_segment(0xe2, std::string("ICC_PROFILE\0\x01\x01", 14) + "not a profile"));
    write_text(picture, bytes);
    open_through_chooser(picture);
    EXPECT_TRUE(shown_messages().empty());
    EXPECT_EQ(status_text(), "broken.jpg: its colour profile cannot be read and is left out");
    const std::string exported = scratch_path("exported-broken.jpg");
    export_through_chooser(exported);
    EXPECT_NE(read_picture(exported), nullptr);
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_WARNING);
    EXPECT_EQ(messages[0].text, picture + ": its EXIF cannot be read and is left out\n");
}

// With "Use Faces" ticked the export learns the skin of the full-size picture's faces, as
// lumivell-retouch --faces does, and takes the painted masks with it.
TEST_F(ExportTest, UseFacesLearnsTheFacesOfTheFullSizePictureAsTheCommandLineDoes)
{
    if (!g_file_test(LUMIVELL_FACE_CASCADE, G_FILE_TEST_IS_REGULAR))
        GTEST_SKIP() << "OpenCV's face cascade (opencv-data) is not installed";
    // Twice the sample's size, so that the window works on a reduced copy.
    PixbufPtr sample = read_picture(LUMIVELL_SAMPLE_PICTURE);
    ASSERT_NE(sample, nullptr);
    PixbufPtr large(gdk_pixbuf_scale_simple(sample.get(), 2 * gdk_pixbuf_get_width(sample.get()),
                                            2 * gdk_pixbuf_get_height(sample.get()), GDK_INTERP_BILINEAR));
    const std::string picture = write_picture(large.get(), "faces.png");
    open_through_chooser(picture);
    ASSERT_LT(editor.retouch.working_width, gdk_pixbuf_get_width(large.get()));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_widget("use_faces_button")), TRUE);
    pump();
    ASSERT_TRUE(editor.selection_faces && !editor.selection_faces->faces.empty()) << "the sample shows a face";
    const std::vector<Stroke> strokes = {{true, 10, 10, 60, 40}, {false, 30, 200, 120, 260}};
    for (const Stroke &stroke : strokes)
        paint(stroke);
    const std::string exported = scratch_path("exported-faces.png");
    export_through_chooser(exported);
    EXPECT_TRUE(shown_messages().empty());

    const std::vector<std::string> masks = {"--add-mask", mask_file(strokes, true, "faces-add.png"),
                                            "--remove-mask", mask_file(strokes, false, "faces-remove.png")};
    std::vector<std::string> with_faces = {picture, "--faces"};
    with_faces.insert(with_faces.end(), masks.begin(), masks.end());
    PixbufPtr command_line = retouched_by_command_line(with_faces, scratch_path("retouched-faces.png"));
    std::vector<std::string> without_faces = {picture};
    without_faces.insert(without_faces.end(), masks.begin(), masks.end());
    PixbufPtr plain = retouched_by_command_line(without_faces, scratch_path("retouched-plain.png"));
    ASSERT_FALSE(same_pixels(plain.get(), command_line.get())) << "the faces change this picture's retouch";
    PixbufPtr window = read_picture(exported);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(same_pixels(command_line.get(), window.get()));
}

// Answers the question Quit asks during an export with "Go On Exporting", noting that it came.
gboolean go_on_exporting(gpointer asked)
{
    for (const ShownMessage &message : shown_messages())
        if (message.text.find("Cancel it and quit?") != std::string::npos) {
            *static_cast<bool *>(asked) = true;
            GList *toplevels = gtk_window_list_toplevels();
            for (GList *item = toplevels; item; item = item->next)
                if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_window_get_modal(GTK_WINDOW(item->data)))
                    gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
            g_list_free(toplevels);
            return FALSE;
        }
    return TRUE;
}

TEST_F(ExportTest, QuitDuringAnExportAsksFirstAndGoingOnFinishesTheFile)
{
    const std::string picture = write_photo("export-quit.png", 2000, 3000);
    open_through_chooser(picture);
    const std::string exported = scratch_path("exported-quit.png");
    export_through_chooser(exported, false);
    bool asked = false;
    const guint driver = g_timeout_add(20, go_on_exporting, &asked);
    click("quit_item");
    EXPECT_TRUE(asked);
    if (!asked)
        g_source_remove(driver);
    ASSERT_TRUE(wait_for_export());
    EXPECT_NE(read_picture(exported), nullptr);
}

gboolean count_expose(GtkWidget *, GdkEventExpose *, gpointer data)
{
    ++*static_cast<int *>(data);
    return FALSE;
}

TEST_F(ExportTest, WindowAnswersWhileALargeExportRunsAndRefusesOpenAndASecondExport)
{
    const std::string picture = write_photo("export-large.png", 4000, 3000);
    open_through_chooser(picture);
    const std::string exported = scratch_path("exported-large.png");
    export_through_chooser(exported, false);
    ASSERT_TRUE(editor.export_job);

    int exposed = 0;
    const gulong handler =
        g_signal_connect(editor.canvas, "expose_event", G_CALLBACK(count_expose), &exposed);
    gtk_widget_queue_draw(editor.canvas);
    EXPECT_TRUE(pump_until([&] { return exposed > 0; }, 5)) << "no redraw";
    gtk_adjustment_set_value(adjustment_of("threshold_spin"), 30);
    pump();
    EXPECT_EQ(editor_settings().skin_threshold, 0.30);
    g_signal_handler_disconnect(editor.canvas, handler);

    click("open_button");
    click("export_button");
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const ShownMessage &message : messages)
        EXPECT_NE(message.text.find("An export is running"), std::string::npos) << message.text;
    EXPECT_TRUE(editor.export_job) << "the refusals must come while the export still runs";
    close_message_dialogs();

    ASSERT_TRUE(wait_for_export());
    PixbufPtr written = read_picture(exported);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(written.get()), 4000);
    // The threshold moved after the export began: the export keeps the value it started with.
    PixbufPtr command_line = retouched_by_command_line({picture}, scratch_path("retouched-large.png"));
    EXPECT_TRUE(same_pixels(command_line.get(), written.get()));
}

} // namespace
