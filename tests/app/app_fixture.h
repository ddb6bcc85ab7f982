// Driving the real window under Xvfb: pumping events, clicking, answering file choosers, reading
// message dialogs, and pictures to load.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "engine/pixel.h"
#include "view/editor_state.h"

// The temporary folder of this test run (the XDG folders and the test pictures live in it).
const std::string &scratch_dir();
std::string scratch_path(const std::string &name);

// Handles everything the X server has sent so far.
void pump();
// Pumps until the condition holds or the time (seconds) runs out; returns the condition.
bool pump_until(const std::function<bool()> &condition, double seconds = 10);

GtkWidget *window_widget(const char *name);
GtkAdjustment *adjustment_of(const char *spin_button_name);
// Emits "clicked" on a tool button or "activate" on a menu item, then pumps.
void click(const char *name);
std::string tool_label(const char *name);

// The texts of the message dialogs on screen, oldest first, with their types.
struct ShownMessage {
    GtkMessageType type;
    std::string text;
};
std::vector<ShownMessage> shown_messages();
void close_message_dialogs();

// A photo-like picture: smooth gradients, skin-coloured ovals and fine noise, the same every time.
PixbufPtr make_photo(int width, int height, bool has_alpha = false);
// Writes the picture in the saver's type and returns the path.
std::string write_picture(const GdkPixbuf *picture, const std::string &name, const char *type = "png");
std::string write_photo(const std::string &name, int width, int height);

// How the next file chooser is answered while `command` runs.
struct ChooserAnswer {
    std::string path;          // the file to choose
    bool accept = true;        // false: cancel
    bool replace = true;       // the answer to an overwrite question, if one comes
    std::string preset_seen;   // filled in: the chooser's file name when it came up
    bool overwrite_asked = false; // filled in
    bool answered = false;        // filled in
};
void run_with_chooser(ChooserAnswer &answer, const std::function<void()> &command);

// Bytes equal, images of the same size and layout.
::testing::AssertionResult same_pixels(const GdkPixbuf *a, const GdkPixbuf *b);

// Puts the window back to its state right after start-up, with no dialog open.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
