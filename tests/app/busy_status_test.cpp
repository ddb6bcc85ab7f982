// Work that may take longer than about a quarter of a second says so in the status bar while it
// runs (with a busy cursor): opening, a speed-up change, zooming, turning and "Use Faces" on a
// working picture of a megapixel and more.
#include <algorithm>

#include "app_fixture.h"
#include "view/editor_state.h"
#include "view/loading.h"

namespace {

using BusyStatusTest = AppTest;

// The texts pushed onto the status bar.
struct PushedTexts {
    std::vector<std::string> texts;
};

void remember_text(GtkStatusbar *, guint, gchar *text, gpointer data)
{
    auto *pushed = static_cast<PushedTexts *>(data);
    pushed->texts.push_back(text ? text : "");
}

bool said(const PushedTexts &pushed, const std::string &text)
{
    return std::find(pushed.texts.begin(), pushed.texts.end(), text) != pushed.texts.end();
}

TEST_F(BusyStatusTest, LongWorkSaysWhatItIsDoing)
{
    GtkWidget *bar = window_widget("status_bar");
    PushedTexts pushed;
    const gulong handler = g_signal_connect(bar, "text-pushed", G_CALLBACK(remember_text), &pushed);
    load_picture(write_photo("big.png", 1300, 900));
    EXPECT_TRUE(said(pushed, "Opening the picture..."));

    gtk_adjustment_set_value(editor.speed_adjustment, 1);
    pump();
    ASSERT_EQ(editor.retouch.working_width, 1300);
    EXPECT_TRUE(said(pushed, "Rebuilding the preview..."));

    click("normal_size_button"); // from 100 %, the buffer grows past a megapixel
    click("zoom_in_button");
    EXPECT_TRUE(said(pushed, "Drawing the picture at the new zoom..."));

    click("rotate_button");
    EXPECT_TRUE(said(pushed, "Turning the picture..."));
    EXPECT_TRUE(said(pushed, "Retouching..."));

    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_widget("use_faces_button")), TRUE);
    EXPECT_TRUE(said(pushed, "Finding faces and retouching..."));
    g_signal_handler_disconnect(bar, handler);
}

} // namespace
