// The user's work and what the window says about it: Quit asks before unsaved work is lost, the
// speed-up refuses working pictures above the limit, the status bar names the preview's smoothing
// radius, and an Open that gives no file says so.
#include "app/file_commands.h"
#include "app_fixture.h"
#include "view/canvas.h"
#include "view/loading.h"
#include "view/view_commands.h"

namespace {

using KeepingWorkTest = AppTest;

// Runs the quit check with answer given to any question it asks, and returns whether the work may
// be discarded. answer records whether a question came and what its text was.
bool discard_answering(QuestionAnswer &answer)
{
    bool discard = false;
    run_answering(answer, [&] { discard = may_discard_work(Discarding::quitting); });
    return discard;
}

TEST_F(KeepingWorkTest, QuitAsksOnlyWhileWorkIsUnsaved)
{
    load_picture(write_photo("work.png", 200, 160));
    // With nothing changed since loading, no question is asked, and discarding is allowed even
    // though the ready answer would cancel.
    QuestionAnswer untouched{GTK_RESPONSE_CANCEL};
    EXPECT_TRUE(discard_answering(untouched));
    EXPECT_FALSE(untouched.asked);

    struct Change {
        const char *what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"threshold", [] { gtk_adjustment_set_value(adjustment_of("threshold_spin"), 30); }},
        {"smoothing", [] { gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 30); }},
        {"distortion", [] { gtk_adjustment_set_value(adjustment_of("distortion_spin"), 9); }},
    };
    for (const Change &change : changes) {
        // Reloading before each change clears the unsaved state, so each change is judged on its
        // own.
        load_picture(write_photo("work.png", 200, 160));
        change.make();
        QuestionAnswer cancel{GTK_RESPONSE_CANCEL};
        EXPECT_FALSE(discard_answering(cancel)) << change.what;
        EXPECT_TRUE(cancel.asked) << change.what;
        EXPECT_EQ(cancel.text, "Quit without saving?");
        // Accepting the same question allows the quit.
        QuestionAnswer quit{GTK_RESPONSE_ACCEPT};
        EXPECT_TRUE(discard_answering(quit)) << change.what;
    }

    // Closing the window asks the same; cancelling keeps it.
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    // The window gets an extra reference because gdk_event_free drops a reference to the event's
    // window.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(editor.main_window))));
    QuestionAnswer cancel{GTK_RESPONSE_CANCEL};
    // Receives the handler's result; TRUE stops the window from closing.
    gboolean kept = FALSE;
    run_answering(cancel, [&] { g_signal_emit_by_name(editor.main_window, "delete-event", event, &kept); });
    gdk_event_free(event);
    EXPECT_TRUE(cancel.asked);
    EXPECT_TRUE(kept);

    // A save keeps the work.
    save_through_chooser(scratch_path("kept.png"));
    QuestionAnswer after_save{GTK_RESPONSE_CANCEL};
    EXPECT_TRUE(discard_answering(after_save));
    EXPECT_FALSE(after_save.asked);
}

TEST_F(KeepingWorkTest, SpeedUpAboveTheWorkingLimitIsRefusedAndTheWorkStays)
{
    load_picture(write_photo("limit.png", 800, 600));
    // Marks a mask point, checked at the end to show that a refused speed-up keeps the user's
    // work.
    probmap_set(editor.retouch.add_mask, 3, 3, 1.0);
    GdkPixbuf *working = editor.retouch.working_image.get();
    // As if the picture were 8000 x 6000: speed-up 1 would need 48 megapixels.
    editor.full_width = 8000;
    editor.full_height = 6000;
    gtk_adjustment_set_value(editor.speed_adjustment, 1);
    pump();
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_WARNING);
    // 8000 x 6000 at speed-up 1 is 48 megapixels, above the 40-megapixel limit the message names.
    EXPECT_NE(messages[0].text.find("8000 x 6000"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find("40 megapixels"), std::string::npos) << messages[0].text;
    EXPECT_EQ(editor.retouch.working_image.get(), working);
    // The refused value is set back, so both the spin button and the parameter still show the
    // speed-up in use.
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(editor.speed_adjustment), editor.applied_speed_up);
    EXPECT_DOUBLE_EQ(editor_parameter(ParameterId::speed_up), editor.applied_speed_up);
    EXPECT_EQ(probmap_get(editor.retouch.add_mask, 3, 3), 1.0);
    // Just below the limit is taken.
    close_message_dialogs();
    // 800 x 600 at speed-up 1 is 0.48 megapixels.
    editor.full_width = 800;
    editor.full_height = 600;
    gtk_adjustment_set_value(editor.speed_adjustment, 1);
    pump();
    EXPECT_TRUE(shown_messages().empty());
    // Once accepted, the working picture takes the full 800-pixel width.
    EXPECT_EQ(editor.retouch.working_width, 800);
}

// Builds the expected status text. A non-zero radius is printed before the speed-up, so with
// radius 0 the format must take only the speed-up, as in the first check below.
std::string formatted(const char *format, double speed_up, int radius = 0)
{
    gchar *text = radius ? g_strdup_printf(format, radius, speed_up) : g_strdup_printf(format, speed_up);
    std::string result = text;
    g_free(text);
    return result;
}

TEST_F(KeepingWorkTest, StatusBarNamesThePreviewsSmoothingRadius)
{
    ASSERT_TRUE(replace_display_buffer(640, 480));
    load_picture(write_photo("radius.png", 2800, 300)); // a speed-up above 10
    const double speed_up = editor_parameter(ParameterId::speed_up);
    ASSERT_GT(speed_up, 10);
    // With a speed-up above 10, the default smoothing of 10 gives 10 / speed-up below 1, so the
    // preview radius is 0.
    EXPECT_EQ(status_text(), formatted("The preview smooths with radius 0 (10 / speed-up %.2f) and looks unchanged; "
                                       "the full-size picture is smoothed with the full radius of 10 pixels.",
                                       speed_up));
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 80);
    // The radius is the quotient cut to an integer: with a speed-up of 12.5, 80 / 12.5 gives 6.4,
    // printed as 6.
    EXPECT_EQ(status_text(), formatted("The preview smooths with radius %d (80 / speed-up %.2f).", speed_up,
                                       int(80 / speed_up)));
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 0);
    EXPECT_EQ(status_text(), "Smoothing is 0: the picture is not smoothed.");
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 10);
    gtk_adjustment_set_value(editor.speed_adjustment, 4);
    pump();
    // 10 / 4 is 2.5, shown as radius 2, so the status bar truncates rather than rounds.
    EXPECT_EQ(status_text(), "The preview smooths with radius 2 (10 / speed-up 4.00).");
}

// An accepted Open chooser that gives no file name (nothing chosen, or not a local file) is not
// a wrong suffix.
TEST_F(KeepingWorkTest, OpenThatGivesNoFileIsNotAWrongSuffix)
{
    const std::string path = write_photo("kept-name.png", 64, 48);
    load_picture(path);
    // The empty name must bring the no-file message, not the suffix warning.
    open_picture_file("");
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.find("Not a valid file type"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find("No file was opened"), std::string::npos) << messages[0].text;
    // The file loaded before, with its 64-pixel width, stays in place.
    EXPECT_EQ(editor.full_image_file, path);
    EXPECT_EQ(editor.full_width, 64);
}

} // namespace
