// lumivell-retouch --preview against the window: the same picture, opened by the editor's loader
// with a 640 x 480 canvas buffer, retouched with the same settings and saved as PNG through the
// Save command, gives the same pixels.
#include "app_fixture.h"
#include "support/run_program.h"
#include "view/canvas.h"
#include "view/loading.h"

namespace {

using RetouchPreviewTest = AppTest;

TEST_F(RetouchPreviewTest, PreviewWritesWhatTheWindowSaves)
{
    struct Case {
        const char *name;
        int width, height;
        bool has_alpha;
        int working_width, working_height; // what the loader picks for the 640 x 480 buffer
    };
    const Case cases[] = {
        {"wide.png", 1700, 1100, false, 640, 414},   // reduced: speed-up (1700 / 640)^2
        {"small.png", 400, 300, true, 400, 300},     // fits as it is: speed-up 1, alpha kept
        {"tall.png", 500, 2000, false, 119, 479},    // both sides truncate one below the quotient
    };
    // Values away from the start-up ones, and a distortion that is no whole number.
    struct Setting {
        const char *control, *option, *value;
    };
    const Setting settings[] = {{"threshold_spin", "--threshold", "37"},
                                {"smoothing_spin", "--smoothing", "23"},
                                {"distortion_spin", "--distortion", "7.3"}};
    for (const Case &c : cases) {
        SetUp();
        const std::string picture = write_picture(make_photo(c.width, c.height, c.has_alpha).get(), c.name);
        // The buffer the window starts with, as the command line assumes.
        ASSERT_TRUE(replace_display_buffer(640, 480));
        load_image_into_editor(picture);
        pump();
        ASSERT_TRUE(shown_messages().empty()) << c.name;
        EXPECT_EQ(editor.retouch.working_width, c.working_width) << c.name;
        EXPECT_EQ(editor.retouch.working_height, c.working_height) << c.name;
        for (const Setting &setting : settings)
            gtk_adjustment_set_value(adjustment_of(setting.control), g_ascii_strtod(setting.value, nullptr));
        pump();
        const std::string saved = scratch_path(std::string("window-") + c.name);
        save_through_chooser(saved);
        ASSERT_TRUE(shown_messages().empty()) << c.name;

        const std::string previewed = scratch_path(std::string("preview-") + c.name);
        std::vector<std::string> arguments = {picture, "--preview", "-o", previewed};
        for (const Setting &setting : settings)
            arguments.insert(arguments.end(), {setting.option, setting.value});
        const RunResult run = run_program(LUMIVELL_RETOUCH, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        PixbufPtr window = read_picture(saved);
        PixbufPtr command_line = read_picture(previewed);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(gdk_pixbuf_get_width(window.get()), c.working_width) << c.name;
        EXPECT_EQ(gdk_pixbuf_get_height(window.get()), c.working_height) << c.name;
        EXPECT_TRUE(same_pixels(window.get(), command_line.get())) << c.name;
    }
}

} // namespace
