/*
 * Drives the editor's real GTK window for the application tests. Helpers run the main loop until
 * pending events are handled, click widgets by name, fire the window's accelerators, and read back
 * message dialogs, the status bar and tool labels. Dialogs that run their own loops, such as
 * questions and file choosers, are answered by a timeout source that run_driven installs before
 * the command that opens them and removes after the command returns. The driver struct the source
 * polls lives on the caller's stack. SetUp puts controls, flags and labels back to their start
 * values before each test, and the result helpers compute reference and full-size retouches to
 * compare with what the window shows.
 */
#include "reference/whole_picture.h"
#include "app_fixture.h"

#include "pointer_input.h"

#include <algorithm>

#include <gdk/gdkkeysyms.h>

#include "app/main_window.h"
#include "retouch/full_retouch.h"
#include "retouch/params.h"
#include "skin/skin_model.h"
#include "view/exact_preview.h"
#include "view/loading.h"
#include "view/picture_state.h"

// A file of that name inside the scratch folder; nothing is created here.
std::string scratch_path(const std::string &name)
{
    return scratch_dir() + G_DIR_SEPARATOR_S + name;
}

// Syncs with the display first, so requests already sent have produced their events, then runs the
// loop until nothing is pending; events arriving later are left for pump_until.
void pump()
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration();
}

// The toolbar's labels and the status text's lines set the smallest window's size; each change
// takes the X server a round trip or two to follow.  A window grows to what its contents ask for
// but never shrinks by itself, so it is asked for its smallest size first.
void settle_window()
{
    // Pending label and text changes are handled before the size request is read.
    pump();
    GtkWidget *window = GTK_WIDGET(editor.main_window);
    // Asking for 1 x 1 lets the window fall back to the smallest size its contents request, since
    // it never shrinks by itself.
    gtk_window_resize(editor.main_window, 1, 1);
    // Waits up to two seconds for the allocation to match the request; the result is not checked,
    // so a window that never settles goes unreported.
    pump_until(
        [window] {
            GtkRequisition wanted;
            gtk_widget_size_request(window, &wanted);
            const GtkAllocation has = allocation_of(window);
            return has.width == wanted.width && has.height == wanted.height;
        },
        2);
}

void press(unsigned button)
{
    press_button(button);
    pump();
}

void release(unsigned button)
{
    release_button(button);
    pump();
}

// The condition is checked after every pump, so one that is already true returns at once without
// sleeping; between checks the loop sleeps 5 ms. For example, seconds 2 puts the end 2,000,000
// microseconds ahead, and the last check may fall slightly past it because the time test comes
// after the condition.
bool pump_until(const std::function<bool()> &condition, double seconds)
{
    const gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
    for (;;) {
        pump();
        if (condition())
            return true;
        if (g_get_monotonic_time() > end)
            return false;
        g_usleep(5000);
    }
}

// Runs the accelerator bound to the key without sending a key event and without pumping, so a
// command that opens a dialog can be run from inside run_driven.
void activate_keys(guint key, GdkModifierType modifiers)
{
    gtk_accel_groups_activate(G_OBJECT(editor.main_window), key, modifiers);
}

void press_keys(guint key, GdkModifierType modifiers)
{
    activate_keys(key, modifiers);
    pump();
}

GtkWidget *window_widget(const char *name)
{
    return find_widget_by_name(GTK_WIDGET(editor.main_window), name);
}

GtkAdjustment *adjustment_of(const char *spin_button_name)
{
    return gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(window_widget(spin_button_name)));
}

// Menu items are activated; any other widget is sent "clicked".
void click(const char *name)
{
    GtkWidget *widget = window_widget(name);
    // The label is read before the click, so a mode button whose label changed can be told apart
    // afterwards.
    const std::string label = GTK_IS_TOOL_BUTTON(widget) ? tool_label(name) : "";
    if (GTK_IS_MENU_ITEM(widget))
        gtk_menu_item_activate(GTK_MENU_ITEM(widget));
    else
        g_signal_emit_by_name(widget, "clicked");
    // A new label on a mode button may change the toolbar's width.
    if (GTK_IS_TOOL_BUTTON(widget) && tool_label(name) != label)
        settle_window();
    else
        pump();
}

// A tool button with no label reads as the empty string.
std::string tool_label(const char *name)
{
    const char *label = gtk_tool_button_get_label(GTK_TOOL_BUTTON(window_widget(name)));
    return label ? label : "";
}

GtkAllocation allocation_of(GtkWidget *widget)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    return allocation;
}

// Each toolbar item must be child-visible and must end within the toolbar's right edge; the index
// in the failure message names the item. An empty toolbar fails at once.
void expect_every_tool_item_shown()
{
    GtkToolbar *toolbar = GTK_TOOLBAR(window_widget("toolbar"));
    const GtkAllocation bar = allocation_of(GTK_WIDGET(toolbar));
    const int count = gtk_toolbar_get_n_items(toolbar);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        GtkWidget *item = GTK_WIDGET(gtk_toolbar_get_nth_item(toolbar, i));
        const GtkAllocation a = allocation_of(item);
        EXPECT_TRUE(gtk_widget_get_child_visible(item)) << i;
        EXPECT_LE(a.x + a.width, bar.x + bar.width) << i;
    }
}

// Matches the type or any subtype, keeping only visible windows; the list is freed, but its
// windows are not referenced or released.
std::vector<GtkWidget *> visible_toplevels_of_type(GType type)
{
    std::vector<GtkWidget *> found;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *item = toplevels; item; item = item->next) {
        auto *widget = static_cast<GtkWidget *>(item->data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget))
            found.push_back(widget);
    }
    g_list_free(toplevels);
    return found;
}

namespace {

// Copies a string property and frees GLib's copy; an unset property gives the empty string.
std::string text_property(GtkWidget *dialog, const char *property)
{
    gchar *text = nullptr;
    g_object_get(dialog, property, &text, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

} // namespace

std::vector<ShownMessage> shown_messages()
{
    std::vector<ShownMessage> messages;
    // The toplevel list holds the newest first.
    const std::vector<GtkWidget *> dialogs = visible_toplevels_of_type(GTK_TYPE_MESSAGE_DIALOG);
    // Walked backwards, so the messages come oldest first.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        gchar *text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(*it, "text", &text, "message-type", &type, nullptr);
        // A dialog with no text still gives an entry, with empty text.
        messages.push_back({type, text ? text : ""});
        g_free(text);
    }
    return messages;
}

// Every visible message dialog gets the Close response, and the pump lets each dialog's handler
// act on it.
void close_message_dialogs()
{
    for (GtkWidget *dialog : visible_toplevels_of_type(GTK_TYPE_MESSAGE_DIALOG))
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    pump();
}

// The first child of the status bar's message area is taken as the label; status_text checks that
// it really is one.
GtkWidget *status_label()
{
    GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(editor.statusbar));
    GList *children = gtk_container_get_children(GTK_CONTAINER(area));
    GtkWidget *label = children ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return label;
}

std::string status_text()
{
    GtkWidget *label = status_label();
    return label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

namespace {

// State for answer_question; it lives on the caller's stack for the length of run_driven, and its
// deadline is fixed when the struct is made.
struct QuestionDriver {
    QuestionAnswer *answer;
    gint64 deadline = g_get_monotonic_time() + gint64(CHOOSER_SECONDS * G_USEC_PER_SEC);
};

// Answers the first modal message dialog with the preset response and records its two texts; FALSE
// removes the timeout. Dialogs that are not modal are skipped, and after the deadline the source
// stops without answering.
gboolean answer_question(gpointer data)
{
    auto *driver = static_cast<QuestionDriver *>(data);
    QuestionAnswer &answer = *driver->answer;
    if (g_get_monotonic_time() > driver->deadline)
        return FALSE;
    for (GtkWidget *dialog : visible_toplevels_of_type(GTK_TYPE_MESSAGE_DIALOG)) {
        if (!gtk_window_get_modal(GTK_WINDOW(dialog)))
            continue;
        answer.text = text_property(dialog, "text");
        answer.secondary = text_property(dialog, "secondary-text");
        answer.asked = true;
        gtk_dialog_response(GTK_DIALOG(dialog), answer.response);
        return FALSE;
    }
    // TRUE keeps the timeout polling every 20 ms until a question appears.
    return TRUE;
}

} // namespace

// The driver is installed before the command because a modal dialog the command opens runs a
// nested loop that still dispatches the timeout, so the driver can act while the command is inside
// it.
void run_driven(GSourceFunc drive, gpointer data, const std::function<void()> &command)
{
    const guint source = g_timeout_add(20, drive, data);
    command();
    // The driver may have stopped itself; otherwise stop it before it outlives its data.
    if (GSource *still = g_main_context_find_source_by_id(nullptr, source))
        g_source_destroy(still);
    pump();
}

void run_answering(QuestionAnswer &answer, const std::function<void()> &command)
{
    QuestionDriver driver{&answer};
    run_driven(answer_question, &driver, command);
}

// Saves under the scratch folder in the given format and returns the full path.
std::string write_picture(const GdkPixbuf *picture, const std::string &name, const char *type)
{
    const std::string path = scratch_path(name);
    save_picture(picture, path, type);
    return path;
}

std::string write_photo(const std::string &name, int width, int height)
{
    return write_picture(make_photo(width, height).get(), name);
}

// The first visible chooser in the toplevel list, or null.
GtkWidget *shown_file_chooser()
{
    const std::vector<GtkWidget *> choosers = visible_toplevels_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG);
    return choosers.empty() ? nullptr : choosers.front();
}

// A message dialog made transient for the chooser is taken as its overwrite question; null when
// there is none.
GtkWidget *overwrite_question(GtkWidget *chooser)
{
    for (GtkWidget *dialog : visible_toplevels_of_type(GTK_TYPE_MESSAGE_DIALOG))
        if (gtk_window_get_transient_for(GTK_WINDOW(dialog)) == GTK_WINDOW(chooser))
            return dialog;
    return nullptr;
}

// Types Return as a real key press into the widget's window, which must take the focus first;
// false, with nothing typed, when the widget is not realized or the focus cannot be moved.
bool type_return_into(GtkWidget *widget)
{
    if (!gtk_widget_get_realized(widget) || !focus_window(x_window_of(widget)))
        return false;
    pump();
    type_return();
    return true;
}

namespace {

// Progress of drive_chooser across its polls: the chooser once found, whether it has been
// destroyed, when it was found, and when a name was last put into it.
struct ChooserDriver {
    ChooserAnswer *answer;
    // One deadline covers the whole exchange, from waiting for the chooser to answering any
    // overwrite question.
    gint64 deadline = g_get_monotonic_time() + gint64(CHOOSER_SECONDS * G_USEC_PER_SEC);
    GtkWidget *chooser = nullptr;
    bool chooser_gone = false;
    gint64 found_at = 0;
    bool looked = false; // what the chooser showed when it came up is recorded
    bool name_set = false;
    gint64 name_set_at = 0;
};

// Half a second for the Save chooser to show its proposal once it has read the folder.
constexpr gint64 PRESET_WAIT = G_USEC_PER_SEC / 2;
// Five seconds for the chooser to show the folder it starts in.
constexpr gint64 FOLDER_WAIT = 5 * G_USEC_PER_SEC;
// Two seconds for a chosen name to show in the chooser.
constexpr gint64 RETRY_WAIT = 2 * G_USEC_PER_SEC;

// The chooser's current file, or empty when it has none.
std::string chooser_filename(GtkWidget *chooser)
{
    gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    std::string filename = name ? name : "";
    g_free(name);
    return filename;
}

// Cancels whatever the driver waits on: a question over the chooser, then the chooser.
void give_up(ChooserDriver &driver)
{
    // Marks the timeout for the test to see, before anything is cancelled.
    driver.answer->timed_out = true;
    if (GtkWidget *question = overwrite_question(driver.chooser))
        gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    gtk_dialog_response(GTK_DIALOG(driver.chooser), GTK_RESPONSE_CANCEL);
}

// Moves one stage per poll: find the chooser, record what it first shows, put in the wanted path,
// accept once the chooser reports that path, then deal with an overwrite question. TRUE keeps
// polling until the destroy handler marks the chooser gone.
gboolean drive_chooser(gpointer data)
{
    auto *driver = static_cast<ChooserDriver *>(data);
    ChooserAnswer &answer = *driver->answer;
    // Once the chooser is destroyed its pointer is stale, so nothing else is touched.
    if (driver->chooser_gone)
        return FALSE;
    const gint64 now = g_get_monotonic_time();
    if (!driver->chooser) {
        driver->chooser = shown_file_chooser();
        // Before a chooser appears, polling goes on until the deadline and then stops quietly;
        // answered stays false for the test to check.
        if (!driver->chooser)
            return now < driver->deadline;
        // Destruction is seen through this flag rather than by looking the chooser up again.
        g_signal_connect(driver->chooser, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer data) {
                             static_cast<ChooserDriver *>(data)->chooser_gone = true;
                         }),
                         driver);
        driver->found_at = now;
    }
    // Past the deadline everything is cancelled; TRUE lets a later poll find the chooser gone.
    if (now > driver->deadline) {
        give_up(*driver);
        return TRUE;
    }
    // After accepting or cancelling, later polls only deal with a question set over the chooser.
    if (answer.answered) {
        // With the overwrite refused, the chooser stays open until its question is gone, and then
        // it is cancelled so the command can return.
        if (answer.overwrite_refused) {
            if (!overwrite_question(driver->chooser))
                gtk_dialog_response(GTK_DIALOG(driver->chooser), GTK_RESPONSE_CANCEL);
            return TRUE;
        }
        if (GtkWidget *question = overwrite_question(driver->chooser)) {
            answer.overwrite_asked = true;
            answer.question = text_property(question, "text");
            answer.question_detail = text_property(question, "secondary-text");
            // The question is answered with a real Return key, which tests its default button; if
            // the key could be typed, the answer counts as refused.
            if (answer.return_to_question) {
                // Then the chooser, if it is still there, is cancelled.
                if (type_return_into(question))
                    answer.overwrite_refused = true;
                return TRUE;
            }
            // Replace accepts the question; otherwise it is cancelled, and the refused branch
            // cancels the chooser on a later poll.
            answer.overwrite_refused = !answer.replace;
            gtk_dialog_response(GTK_DIALOG(question), answer.replace ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        }
        return TRUE;
    }
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(driver->chooser);
    // Recorded only once: the proposed name, the folder and the filter names, each waited for up
    // to its own limit.
    if (!driver->looked) {
        // A Save chooser proposes a name beside the opened picture once it has read the folder.
        answer.preset_seen = chooser_filename(driver->chooser);
        const bool preset_expected =
            gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE && picture_loaded();
        // Example: a Save chooser found at time t, with a picture loaded and no name shown yet,
        // keeps waiting until t + 0.5 s and then records whatever it shows.
        if (preset_expected && answer.preset_seen.empty() && now - driver->found_at < PRESET_WAIT)
            return TRUE;
        // The chooser checks the folder it is given before it shows it.
        gchar *folder = gtk_file_chooser_get_current_folder(chooser);
        answer.folder_seen = folder ? folder : "";
        g_free(folder);
        // A folder still missing after five seconds is recorded as empty.
        if (answer.folder_seen.empty() && now - driver->found_at < FOLDER_WAIT)
            return TRUE;
        GSList *filters = gtk_file_chooser_list_filters(chooser);
        for (GSList *filter = filters; filter; filter = filter->next)
            answer.filters_seen.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(filter->data)));
        g_slist_free(filters);
        driver->looked = true;
    }
    if (!driver->name_set) {
        // A cancelling answer is marked answered before the response, so later polls only look for
        // questions.
        if (!answer.accept) {
            answer.answered = true;
            gtk_dialog_response(GTK_DIALOG(driver->chooser), GTK_RESPONSE_CANCEL);
            return TRUE;
        }
        // A Save chooser takes the folder and the name separately; an Open chooser selects the
        // existing file.
        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gchar *folder = g_path_get_dirname(answer.path.c_str());
            gchar *base = g_path_get_basename(answer.path.c_str());
            gtk_file_chooser_set_current_folder(chooser, folder);
            gtk_file_chooser_set_current_name(chooser, base);
            g_free(folder);
            g_free(base);
        } else {
            gtk_file_chooser_set_filename(chooser, answer.path.c_str());
        }
        driver->name_set = true;
        driver->name_set_at = now;
        return TRUE;
    }
    // Accepts only once the chooser reports exactly the wanted path, so a name the chooser has not
    // yet taken in is never accepted.
    if (chooser_filename(driver->chooser) == answer.path) {
        answer.answered = true;
        gtk_dialog_response(GTK_DIALOG(driver->chooser), GTK_RESPONSE_ACCEPT);
    } else if (now - driver->name_set_at > RETRY_WAIT) {
        // The chooser still reading the folder it started in may override the choice: choose again.
        driver->name_set = false;
    }
    return TRUE;
}

} // namespace

// The driver lives only for this call; run_driven removes its timeout before returning.
void run_with_chooser(ChooserAnswer &answer, const std::function<void()> &command)
{
    ChooserDriver driver{&answer};
    run_driven(drive_chooser, &driver, command);
}

// A chooser that never appears, or that times out, leaves answered false and fails the test.
void open_through_chooser(const std::string &path)
{
    ChooserAnswer answer{path};
    run_with_chooser(answer, [] { click("open_button"); });
    EXPECT_TRUE(answer.answered) << path;
}

// With replace false, an overwrite question is cancelled; the returned answer tells whether a
// question was asked and what it said.
ChooserAnswer save_through_chooser(const std::string &path, bool replace)
{
    ChooserAnswer answer{path};
    answer.replace = replace;
    run_with_chooser(answer, [] { click("save_button"); });
    EXPECT_TRUE(answer.answered) << path;
    return answer;
}

// Waits up to 300 seconds for the export job to clear.
bool wait_for_export()
{
    return pump_until([] { return !editor.export_job; }, 300);
}

// By key, the E accelerator with CONTROL is fired directly instead of clicking the button; with
// wait set, the export must also end.
void export_through_chooser(const std::string &path, bool wait, bool by_key)
{
    ChooserAnswer answer{path};
    run_with_chooser(answer, [by_key] {
        if (by_key)
            activate_keys(GDK_e, CONTROL);
        else
            click("export_button");
    });
    ASSERT_TRUE(answer.answered) << path;
    if (wait) {
        ASSERT_TRUE(wait_for_export()) << "the export never ended";
    }
}

namespace {

// The spin buttons that each test finds at their start values and Export Full Size reads.
const std::pair<const char *, ParameterId> SPIN_CONTROLS[] = {{"threshold_spin", ParameterId::threshold},
                                                              {"smoothing_spin", ParameterId::smoothing},
                                                              {"distortion_spin", ParameterId::distortion},
                                                              {"texture_spin", ParameterId::texture}};

} // namespace

// The spin controls are set first, so their change handlers run against the previous state; the
// editor's parameters are then overwritten with the start values, whatever those handlers wrote.
void AppTest::SetUp()
{
    close_message_dialogs();
    for (const auto &[name, id] : SPIN_CONTROLS)
        gtk_adjustment_set_value(adjustment_of(name), retouch_parameter(id).initial);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_widget("natural_button")), FALSE);
    editor.parameters = window_start_values();
    // The applied speed-up and the control's upper bound are set before the control shows the
    // value again.
    editor.applied_speed_up = 4.0;
    gtk_adjustment_set_upper(editor.speed_adjustment, 16);
    show_speed_up_on_control();
    editor.zoom_factor = 1.0;
    // The mode flags are set directly rather than through their handlers, so no retouch runs; the
    // labels below are set by hand to match them.
    editor.show_transformed = 0;
    editor.show_skin_selection = 0;
    editor.add_skin_mode = 1;
    editor.last_folder.clear();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_widget("use_faces_button")), FALSE);
    // Faces are off, and the face finder is dropped so that it is not carried from one test to the
    // next.
    editor.face_cascade = LUMIVELL_FACE_CASCADE;
    editor.face_finder.reset();
    editor.face_finder_opened = false;
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(editor.show_skin_button), "Show Skin\nSelection");
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(editor.add_skin_button), "Add\nSkin");
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(editor.original_button), "Show\nTransformed");
    init_editor_state();
    show_picture_state();
    // A fixed canvas request gives every test the same window size once the window has settled.
    gtk_widget_set_size_request(editor.canvas, 500, 410);
    settle_window();
}

void AppTest::TearDown()
{
    // The exact preview is stopped before the dialogs are closed.
    stop_exact_preview();
    close_message_dialogs();
}

// Runs selection and retouch on a copy of the working picture with the editor's current settings,
// outside the window, for comparison with what it shows; null when the copy cannot become a
// working picture.
PixbufPtr engine_result(const GdkPixbuf *working)
{
    ReferencePreview state;
    state.settings = editor_settings();
    if (!set_working_image(state, PixbufPtr(gdk_pixbuf_copy(working))))
        return nullptr;
    update_skin_selection(state, builtin_skin_model());
    update_transformed_image(state);
    return std::move(state.transformed_image);
}

ParameterValues shown_control_values()
{
    // Starts from the full-resolution defaults and replaces the four spin-controlled values with
    // what the buttons show.
    ParameterValues values = full_resolution_defaults();
    for (const auto &[name, id] : SPIN_CONTROLS)
        values[std::size_t(id)] = gtk_spin_button_get_value(GTK_SPIN_BUTTON(window_widget(name)));
    return values;
}

PixbufPtr full_size_result(const GdkPixbuf *picture)
{
    FullRetouchRequest request;
    request.picture = picture;
    request.values = shown_control_values();
    return std::move(retouch_full_picture(request).retouched);
}

// Done when the exact preview is current and the canvas is no longer stale.
bool wait_for_exact_preview()
{
    // Generous: the machine may be busy; a picture of a few megapixels takes well under a second.
    return pump_until([] { return exact_preview_current() && !editor.display_stale; }, 60);
}

void load_picture(const std::string &path)
{
    // Loads without the chooser, then settles the window, since status text and labels may change
    // its size.
    load_image_into_editor(path);
    settle_window();
}
