// Driving the real window under Xvfb: pumping events, clicking, answering file choosers, reading
// message dialogs, and pictures to load.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/pixel.h"
#include "support/pictures.h"
#include "support/png_bytes.h"
#include "view/editor_state.h"

// The temporary folder of this test run (the XDG folders and the test pictures live in it).
const std::string &scratch_dir();
std::string scratch_path(const std::string &name);

// Handles everything the X server has sent so far.
void pump();
// A real press or release of a pointer button through XTEST, then pump().
void press(unsigned button);
void release(unsigned button);
// Pumps until the condition holds or the time (seconds) runs out; returns the condition.
bool pump_until(const std::function<bool()> &condition, double seconds = 10);
// Pumps until the window, at its smallest, has the size its contents ask for (at most 2 seconds).
void settle_window();

// Keys as the window's accelerators take them: the command they start has run when activate_keys()
// returns; press_keys() then pumps too.
void activate_keys(guint key, GdkModifierType modifiers);
void press_keys(guint key, GdkModifierType modifiers);
constexpr GdkModifierType CONTROL = GDK_CONTROL_MASK;
constexpr GdkModifierType CONTROL_SHIFT = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

GtkWidget *window_widget(const char *name);
GtkAdjustment *adjustment_of(const char *spin_button_name);
// Emits "clicked" on a tool button or "activate" on a menu item, then lets the window settle.
void click(const char *name);
std::string tool_label(const char *name);
GtkAllocation allocation_of(GtkWidget *widget);

// The smallest window fits a screen 1024 pixels wide.
constexpr int WIDEST_SMALLEST_WINDOW = 1000;
// Each item of the toolbar is shown whole inside it, none in an overflow menu.
void expect_every_tool_item_shown();

// The texts of the message dialogs on screen, oldest first, with their types.
struct ShownMessage {
    GtkMessageType type;
    std::string text;
};
std::vector<ShownMessage> shown_messages();
// The visible toplevel windows of a type, newest first.
std::vector<GtkWidget *> visible_toplevels_of_type(GType type);
void close_message_dialogs();
// The status bar's label, and its newest text.
GtkWidget *status_label();
std::string status_text();

// Runs `command` while the main loop calls `drive` with `data` every 20 ms (as long as it returns
// TRUE): how a test answers the modal dialogs the command runs.
void run_driven(GSourceFunc drive, gpointer data, const std::function<void()> &command);

// How the next modal question (a message dialog) is answered while `command` runs; given up on
// after CHOOSER_SECONDS.
struct QuestionAnswer {
    explicit QuestionAnswer(GtkResponseType given) : response(given) {}
    GtkResponseType response;
    std::string text; // filled in: the question's text and its secondary text
    std::string secondary;
    bool asked = false;
};
void run_answering(QuestionAnswer &answer, const std::function<void()> &command);

// Writes the picture into the scratch folder in the saver's type and returns the path.
std::string write_picture(const GdkPixbuf *picture, const std::string &name, const char *type = "png");
std::string write_photo(const std::string &name, int width, int height);

// How the next file chooser is answered while `command` runs.  A chooser still open after
// CHOOSER_SECONDS is cancelled (with any question over it), so that no test hangs.
constexpr double CHOOSER_SECONDS = 60;
struct ChooserAnswer {
    explicit ChooserAnswer(std::string chosen) : path(std::move(chosen)) {}
    std::string path;          // the file to choose
    bool accept = true;        // false: cancel
    bool replace = true;       // the answer to a question before replacing a file, if one comes
    std::string preset_seen;   // filled in: the chooser's file name when it came up
    std::string folder_seen;   // filled in: the folder it showed then
    std::vector<std::string> filters_seen; // filled in: the names of its filters
    bool overwrite_asked = false; // filled in: a question came before replacing the file
    bool return_to_question = false; // answer that question with a real Return, not `replace`
    std::string question;         // filled in: its text and its secondary text
    std::string question_detail;
    bool overwrite_refused = false; // the driver's state: the chooser is then cancelled
    bool answered = false;        // filled in
    bool timed_out = false;       // filled in: the driver gave up and cancelled
};
void run_with_chooser(ChooserAnswer &answer, const std::function<void()> &command);
// The file chooser on screen, or nullptr.
GtkWidget *shown_file_chooser();
// The question over a chooser (a modal message dialog, such as the one before replacing a file), or
// nullptr.
GtkWidget *overwrite_question(GtkWidget *chooser);
// Gives the window of a realised widget the focus and types Return into it, as a user does; false
// while it cannot take the focus yet.
bool type_return_into(GtkWidget *widget);
// The Open command (tool button) choosing `path`.
void open_through_chooser(const std::string &path);
// The Save command (tool button) saving as `path`, answering an overwrite question with `replace`.
ChooserAnswer save_through_chooser(const std::string &path, bool replace = true);

// Pumps until no export runs (for minutes: the machine may be busy); whether it ended.
bool wait_for_export();
// Starts an export through the chooser (Ctrl+E, or the tool button) and, unless asked not to,
// waits until it has ended.
void export_through_chooser(const std::string &path, bool wait = true, bool by_key = true);

// Puts the window back to its state right after start-up, with no dialog open.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The retouched picture the engine makes of `working` with the editor's parameters and neutral
// masks, computed directly on a record of its own.
PixbufPtr engine_result(const GdkPixbuf *working);

// The controls' values as the spin buttons show them, speed-up 1: what Export Full Size takes.
ParameterValues shown_control_values();
// The picture retouched at its size with the controls' values and no masks, as Export Full Size
// retouches it.
PixbufPtr full_size_result(const GdkPixbuf *picture);

// Pumps until Show Transformed's exact picture is on the canvas.
bool wait_for_exact_preview();

// Loads a picture written to the scratch folder through the loader the Open command calls.
void load_picture(const std::string &path);
