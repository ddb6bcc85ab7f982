#include "reference/whole_picture.h"
#include "app_fixture.h"

#include "pointer_input.h"

#include <algorithm>

#include "app/main_window.h"
#include "retouch/full_retouch.h"
#include "retouch/params.h"
#include "skin/skin_model.h"
#include "view/exact_preview.h"
#include "view/loading.h"

std::string scratch_path(const std::string &name)
{
    return scratch_dir() + G_DIR_SEPARATOR_S + name;
}

void pump()
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration();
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

GtkWidget *window_widget(const char *name)
{
    return find_widget_by_name(GTK_WIDGET(editor.main_window), name);
}

GtkAdjustment *adjustment_of(const char *spin_button_name)
{
    return gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(window_widget(spin_button_name)));
}

void click(const char *name)
{
    GtkWidget *widget = window_widget(name);
    if (GTK_IS_MENU_ITEM(widget))
        gtk_menu_item_activate(GTK_MENU_ITEM(widget));
    else
        g_signal_emit_by_name(widget, "clicked");
    pump();
}

std::string tool_label(const char *name)
{
    const char *label = gtk_tool_button_get_label(GTK_TOOL_BUTTON(window_widget(name)));
    return label ? label : "";
}

namespace {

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

} // namespace

std::vector<ShownMessage> shown_messages()
{
    std::vector<ShownMessage> messages;
    // The toplevel list holds the newest first.
    const std::vector<GtkWidget *> dialogs = visible_toplevels_of_type(GTK_TYPE_MESSAGE_DIALOG);
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        gchar *text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(*it, "text", &text, "message-type", &type, nullptr);
        messages.push_back({type, text ? text : ""});
        g_free(text);
    }
    return messages;
}

void close_message_dialogs()
{
    for (GtkWidget *dialog : visible_toplevels_of_type(GTK_TYPE_MESSAGE_DIALOG))
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    pump();
}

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

namespace {

struct ChooserDriver {
    ChooserAnswer *answer;
    GtkWidget *chooser = nullptr;
    bool chooser_gone = false;
    int found_at_tick = 0;
    bool name_set = false;
    int ticks = 0;
};

std::string chooser_filename(GtkWidget *chooser)
{
    gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    std::string filename = name ? name : "";
    g_free(name);
    return filename;
}

// The overwrite question is a modal message dialog over the chooser.
GtkWidget *overwrite_question(GtkWidget *chooser)
{
    for (GtkWidget *dialog : visible_toplevels_of_type(GTK_TYPE_MESSAGE_DIALOG))
        if (gtk_window_get_transient_for(GTK_WINDOW(dialog)) == GTK_WINDOW(chooser))
            return dialog;
    return nullptr;
}

gboolean drive_chooser(gpointer data)
{
    auto *driver = static_cast<ChooserDriver *>(data);
    ChooserAnswer &answer = *driver->answer;
    // Give up after ten seconds rather than hang the run.
    if (++driver->ticks > 500) {
        if (driver->chooser)
            gtk_dialog_response(GTK_DIALOG(driver->chooser), GTK_RESPONSE_CANCEL);
        return FALSE;
    }
    if (driver->chooser_gone)
        return FALSE;
    if (!driver->chooser) {
        const std::vector<GtkWidget *> choosers = visible_toplevels_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG);
        if (choosers.empty())
            return TRUE;
        driver->chooser = choosers.front();
        g_signal_connect(driver->chooser, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer data) {
                             static_cast<ChooserDriver *>(data)->chooser_gone = true;
                         }),
                         driver);
        driver->found_at_tick = driver->ticks;
    }
    if (answer.answered) {
        if (answer.overwrite_refused) {
            gtk_dialog_response(GTK_DIALOG(driver->chooser), GTK_RESPONSE_CANCEL);
            return FALSE;
        }
        if (GtkWidget *question = overwrite_question(driver->chooser)) {
            answer.overwrite_asked = true;
            answer.overwrite_refused = !answer.replace;
            gtk_dialog_response(GTK_DIALOG(question), answer.replace ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        }
        return TRUE;
    }
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(driver->chooser);
    if (!driver->name_set) {
        // A Save chooser is preset with the opened file once it has read the folder.
        answer.preset_seen = chooser_filename(driver->chooser);
        const bool preset_expected = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE &&
                                     !editor.current_filename.empty();
        if (preset_expected && answer.preset_seen.empty() && driver->ticks - driver->found_at_tick < 50)
            return TRUE;
        if (!answer.accept) {
            answer.answered = true;
            gtk_dialog_response(GTK_DIALOG(driver->chooser), GTK_RESPONSE_CANCEL);
            return TRUE;
        }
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
        return TRUE;
    }
    if (chooser_filename(driver->chooser) == answer.path) {
        answer.answered = true;
        gtk_dialog_response(GTK_DIALOG(driver->chooser), GTK_RESPONSE_ACCEPT);
    }
    return TRUE;
}

} // namespace

void run_with_chooser(ChooserAnswer &answer, const std::function<void()> &command)
{
    ChooserDriver driver{&answer};
    const guint source = g_timeout_add(20, drive_chooser, &driver);
    command();
    // The driver may have stopped itself; otherwise stop it before it outlives this frame.
    if (GSource *still = g_main_context_find_source_by_id(nullptr, source))
        g_source_destroy(still);
    pump();
}

void open_through_chooser(const std::string &path)
{
    ChooserAnswer answer{path};
    run_with_chooser(answer, [] { click("open_button"); });
    EXPECT_TRUE(answer.answered) << path;
}

ChooserAnswer save_through_chooser(const std::string &path, bool replace)
{
    ChooserAnswer answer{path};
    answer.replace = replace;
    run_with_chooser(answer, [] { click("save_button"); });
    EXPECT_TRUE(answer.answered) << path;
    return answer;
}

void AppTest::SetUp()
{
    close_message_dialogs();
    const std::pair<const char *, ParameterId> controls[] = {{"threshold_spin", ParameterId::threshold},
                                                             {"smoothing_spin", ParameterId::smoothing},
                                                             {"distortion_spin", ParameterId::distortion}};
    for (const auto &[name, id] : controls)
        gtk_adjustment_set_value(adjustment_of(name), retouch_parameter(id).initial);
    editor.parameters = window_start_values();
    editor.applied_speed_up = 4.0;
    gtk_adjustment_set_upper(editor.speed_adjustment, 16);
    show_speed_up_on_control();
    editor.zoom_factor = 1.0;
    editor.show_transformed = 0;
    editor.show_skin_selection = 0;
    editor.add_skin_mode = 1;
    editor.current_filename.clear();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_widget("use_faces_button")), FALSE);
    editor.face_cascade = LUMIVELL_FACE_CASCADE;
    editor.face_finder.reset();
    editor.face_finder_opened = false;
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(editor.show_skin_button), "Show Skin\nSelection");
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(editor.add_skin_button), "Remove\nSkin");
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(editor.original_button), "Show\nTransformed");
    init_editor_state();
    gtk_widget_set_size_request(editor.canvas, 500, 410);
    gtk_window_resize(editor.main_window, 1, 1);
    pump();
}

void AppTest::TearDown()
{
    stop_exact_preview();
    close_message_dialogs();
}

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
    ParameterValues values = full_resolution_defaults();
    const std::pair<const char *, ParameterId> controls[] = {{"threshold_spin", ParameterId::threshold},
                                                             {"smoothing_spin", ParameterId::smoothing},
                                                             {"distortion_spin", ParameterId::distortion}};
    for (const auto &[name, id] : controls)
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

bool wait_for_exact_preview()
{
    // Generous: the machine may be busy; a picture of a few megapixels takes well under a second.
    return pump_until([] { return exact_preview_current() && !editor.display_stale; }, 60);
}

void load_picture(const std::string &path)
{
    load_image_into_editor(path);
    pump();
}
