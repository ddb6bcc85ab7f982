/*
 * Opens, saves and quits for the main window, keeping the shared editor state. Every way of naming
 * a picture (chooser, drop, idle callback) ends in open_picture_file, which rejects an empty name
 * or a suffix that cannot be loaded, refuses during an export, asks before discarding unsaved
 * work, remembers the folder and only then loads. Save asks for a name and writes the exact
 * preview at the working size in the type its suffix names. Quitting by the menu or by closing the
 * window asks the unsaved-work question first and the running-export question second; the window's
 * destruction then leads to quit_program.
 */
#include "app/file_commands.h"

#include <memory>

#include "app/export_command.h"
#include "app/message_dialog.h"
#include "app/remembered_settings.h"
#include "app/save_chooser.h"
#include "core/file_types.h"
#include "core/i18n.h"
#include "files/save_image.h"
#include "view/editor_state.h"
#include "view/exact_preview.h"
#include "view/loading.h"
#include "view/picture_state.h"
#include "view/status_line.h"

namespace {

// Shown when open_picture_file is handed an empty name, which the chooser and a drop give for a
// choice that is not a local file.
const char *const NO_FILE_CHOSEN_MESSAGE =
    "No file was opened: the choice is not a file on this computer.\nChoose a picture file to open.";

// What Show Transformed shows, at the working size, as the type holds it: with the picture's alpha,
// which a JPEG or BMP gets flattened over white.  Null when there is none or memory is short.
PixbufPtr saved_picture(const std::string &type)
{
    // A preview without alpha is written as it is; only one with alpha goes through the type's
    // conversion.
    PixbufPtr shown = exact_preview_at_working_size();
    if (!shown || !gdk_pixbuf_get_has_alpha(shown.get()))
        return shown;
    return picture_for_type(shown.get(), type);
}

void save_retouched_picture(const std::string &name)
{
    // The busy status lives until this function returns, so it also covers the error dialog below.
    BusyStatus busy(_("Saving the picture..."), working_pixels());
    // The same suffix-derived type chooses the flattening, the writer and the flag shown after
    // writing.
    const std::string type = save_type_for_file(name.c_str());
    GError *error = nullptr;
    const PixbufPtr picture = saved_picture(type);
    // A missing picture becomes a GError so that the single failure path below reports it like a
    // failed write.
    if (!picture) {
        g_set_error_literal(&error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "there is no retouched picture");
    } else if (save_image_file(picture.get(), name.c_str(), type.c_str(), {}, true, &error)) {
        // The save runs on the GUI thread, so nothing can change between taking the picture and
        // writing it; the work counts as saved.
        set_unsaved_work(false);
        // The flag tells that the working image's transparency went into a type that keeps none;
        // the size is the picture actually written.
        show_written_file(RetouchedCopy::preview, name, gdk_pixbuf_get_width(picture.get()),
                          gdk_pixbuf_get_height(picture.get()),
                          gdk_pixbuf_get_has_alpha(editor.retouch.working_image.get()) && !type_keeps_alpha(type));
        return;
    }
    // The message comes from the error set above or from the failed write.
    gchar *text = g_strdup_printf("Failed to save file: %s: %s\n", name.c_str(), error->message);
    show_message_dialog(GTK_MESSAGE_ERROR, text);
    g_free(text);
    g_error_free(error);
}

// Where the Open chooser starts: the last folder used, else the user's pictures, else home.
std::string open_folder()
{
    // The remembered folder, set when a picture is opened, is used only while it still exists as a
    // folder.
    if (!editor.last_folder.empty() && g_file_test(editor.last_folder.c_str(), G_FILE_TEST_IS_DIR))
        return editor.last_folder;
    const char *pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    // The pictures folder may be unset or missing, in which case the chooser starts at home.
    return pictures && g_file_test(pictures, G_FILE_TEST_IS_DIR) ? pictures : g_get_home_dir();
}

gboolean is_picture_name(const GtkFileFilterInfo *info, gpointer)
{
    // A file that has no local name never matches; the rule is the same suffix test that
    // open_picture_file applies.
    return info->filename && is_loadable_suffix(info->filename);
}

// The pictures the window reads, by the same rule as opening them, and everything else.
void add_open_filters(GtkFileChooser *chooser)
{
    GtkFileFilter *pictures = gtk_file_filter_new();
    gtk_file_filter_set_name(pictures, _("Pictures (JPEG, PNG, TIFF, BMP, GIF, XPM, Sun raster)"));
    // The custom filter asks the chooser only for the file name, which is all the suffix test
    // needs.
    gtk_file_filter_add_custom(pictures, GTK_FILE_FILTER_FILENAME, is_picture_name, nullptr, nullptr);
    gtk_file_chooser_add_filter(chooser, pictures);
    GtkFileFilter *everything = gtk_file_filter_new();
    gtk_file_filter_set_name(everything, _("All files"));
    gtk_file_filter_add_pattern(everything, "*");
    gtk_file_chooser_add_filter(chooser, everything);
    // The pictures filter is the one in force when the chooser opens.
    gtk_file_chooser_set_filter(chooser, pictures);
}

gboolean open_file_now(gpointer data)
{
    // Takes ownership of the copy made by open_picture_file_later and frees it when the callback
    // returns.
    std::unique_ptr<std::string> filename(static_cast<std::string *>(data));
    open_picture_file(*filename);
    // Returning FALSE removes the idle source, so each queued name is opened once.
    return FALSE;
}

} // namespace

void open_picture_file_later(const std::string &filename)
{
    // A heap copy, because the caller's string may be gone by the time the main loop is idle.
    g_idle_add(open_file_now, new std::string(filename));
}

void open_picture_file(const std::string &filename)
{
    if (filename.empty()) {
        // Not a wrong suffix: no file was given (nothing chosen, or not a local one).
        show_message_dialog(GTK_MESSAGE_WARNING, NO_FILE_CHOSEN_MESSAGE);
        return;
    }
    // The suffix is checked before the export and unsaved-work questions, so a file that cannot be
    // opened never costs the user any work.
    if (!is_loadable_suffix(filename.c_str())) {
        show_message_dialog(GTK_MESSAGE_WARNING, load_suffix_message());
        return;
    }
    // A running export refuses first; only then is the user asked whether to discard unsaved work.
    if (refuse_while_exporting() || !may_discard_work(Discarding::replacing_picture))
        return;
    // The folder is remembered before loading, so the next Open starts there whether or not the
    // load succeeds.
    gchar *folder = g_path_get_dirname(filename.c_str());
    editor.last_folder = folder;
    g_free(folder);
    load_image_into_editor(filename);
}

void run_open_dialog()
{
    // Refusing before the chooser opens spares the user choosing a file that would be refused
    // anyway.
    if (refuse_while_exporting())
        return;
    GtkWidget *chooser = gtk_file_chooser_dialog_new("Open File", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-open",
                                                     GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), open_folder().c_str());
    add_open_filters(GTK_FILE_CHOOSER(chooser));
    const bool accepted = gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT;
    // The name is read while the chooser still exists; a choice that is not a local file arrives
    // as "".
    const std::string chosen = accepted ? chooser_filename(GTK_FILE_CHOOSER(chooser)) : "";
    gtk_widget_destroy(chooser);
    // A cancelled chooser opens nothing, while an accepted choice that is not local reaches the
    // no-file warning.
    if (accepted)
        open_picture_file(chosen);
}

void run_save_dialog()
{
    // Without a picture, Save does nothing and shows no message.
    if (!picture_loaded())
        return;
    // An empty name means the user cancelled the name chooser.
    const std::string name = choose_save_name("Save File", RetouchedCopy::preview);
    if (!name.empty())
        save_retouched_picture(name);
}

void quit_program()
{
    // Settings are remembered first, while the controls still hold their values.
    remember_settings();
    // Before exit destroys the libraries' objects the worker may be using.
    stop_exact_preview();
    // The process ends here, with status 0, and nothing after this call runs.
    gtk_exit(0);
}

bool may_discard_work(Discarding why)
{
    // Without a picture there is nothing to save.
    if (!editor.unsaved_work || !picture_loaded())
        return true;
    // One dialog serves both cases; only its texts and its accept button change with the reason.
    const bool quitting = why == Discarding::quitting;
    GtkWidget *question = gtk_message_dialog_new(
        editor.main_window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s", quitting ? _("Quit without saving?") : _("Open another picture without saving?"));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question), "%s",
        quitting ? _("The painted masks or the changed controls have not been saved or exported since. "
                     "Quitting discards them.")
                 : _("The painted masks or the changed controls have not been saved or exported since. "
                     "Opening another picture discards them."));
    gtk_dialog_add_buttons(GTK_DIALOG(question), "gtk-cancel", GTK_RESPONSE_CANCEL,
                           quitting ? "gtk-quit" : "gtk-open", GTK_RESPONSE_ACCEPT, nullptr);
    // Cancel is the default, so pressing Enter keeps the work.
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    const bool discard = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(question);
    // Only the accept button discards; closing the question counts as Cancel.
    return discard;
}

void on_main_window_drag_data_received(GtkWidget *, GdkDragContext *context, gint, gint, GtkSelectionData *data,
                                       guint, guint time, gpointer)
{
    gchar **uris = gtk_selection_data_get_uris(data);
    // The selection may hold no list or an empty one; then nothing is opened.
    const bool given = uris && uris[0];
    if (given) {
        // Only the first URI is used; one that does not name a local file becomes "", which gets
        // the no-file warning.
        gchar *filename = g_filename_from_uri(uris[0], nullptr, nullptr);
        // A drop hands its files over only inside its handler; the question about unsaved work
        // waits until the drop has ended.
        open_picture_file_later(filename ? filename : "");
        g_free(filename);
    }
    g_strfreev(uris);
    // The drop is reported as accepted whenever it carried a URI, and FALSE keeps the source's
    // file from being deleted.
    gtk_drag_finish(context, given, FALSE, time);
}

void on_open_item_activate(GtkMenuItem *, gpointer)
{
    run_open_dialog();
}

void on_open_button_clicked(GtkToolButton *, gpointer)
{
    run_open_dialog();
}

void on_save_item_activate(GtkMenuItem *, gpointer)
{
    run_save_dialog();
}

void on_save_as_item_activate(GtkMenuItem *, gpointer)
{
    run_save_dialog();
}

void on_save_button_clicked(GtkToolButton *, gpointer)
{
    run_save_dialog();
}

void on_quit_item_activate(GtkMenuItem *, gpointer)
{
    // The unsaved-work question comes first; the export question is asked only if the user agreed
    // to the first.
    if (may_discard_work(Discarding::quitting) && confirm_quit_while_exporting())
        quit_program();
}

gboolean on_main_window_delete_event(GtkWidget *, GdkEvent *, gpointer)
{
    // TRUE keeps the window when either question is refused; FALSE lets GTK destroy it, which
    // reaches on_main_window_destroy.
    return !(may_discard_work(Discarding::quitting) && confirm_quit_while_exporting());
}

void on_main_window_destroy(GtkObject *, gpointer)
{
    // Reached once the window is being destroyed, so it quits without asking again.
    quit_program();
}
