#include "app/file_commands.h"

#include "app/export_command.h"
#include "core/file_types.h"
#include "core/i18n.h"
#include "app/message_dialog.h"
#include "files/save_image.h"
#include "view/editor_state.h"
#include "view/exact_preview.h"
#include "view/loading.h"
#include "view/status_line.h"

namespace {

const char *const NO_FILE_CHOSEN_MESSAGE =
    "No file was opened: the choice is not a file on this computer.\nChoose a picture file to open.";

// The chooser's local file name, or "" when it gives none.
std::string chosen_filename(GtkWidget *chooser)
{
    gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    std::string filename = name ? name : "";
    g_free(name);
    return filename;
}

// What Show Transformed shows, at the working size, as the type holds it: with the picture's alpha,
// which a JPEG or BMP gets flattened over white.  Null when there is none or memory is short.
PixbufPtr saved_picture(const std::string &type)
{
    PixbufPtr shown = exact_preview_at_working_size();
    if (!shown || !gdk_pixbuf_get_has_alpha(shown.get()))
        return shown;
    return picture_for_type(shown.get(), type);
}

void save_retouched_picture(const std::string &name)
{
    BusyStatus busy(_("Saving the picture..."), working_pixels());
    const std::string type = save_type_for_file(name.c_str());
    GError *error = nullptr;
    const PixbufPtr picture = saved_picture(type);
    if (!picture) {
        g_set_error_literal(&error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "there is no retouched picture");
    } else if (save_image_file(picture.get(), name.c_str(), type.c_str(), {}, true, &error)) {
        editor.unsaved_work = false;
        if (gdk_pixbuf_get_has_alpha(editor.retouch.working_image.get()) && !type_keeps_alpha(type))
            show_file_note(flattened_transparency_note());
        return;
    }
    gchar *text = g_strdup_printf("Failed to save file: %s: %s\n", name.c_str(), error->message);
    show_message_dialog(GTK_MESSAGE_ERROR, text);
    g_free(text);
    g_error_free(error);
}

} // namespace

void open_chosen_file(const std::string &chosen)
{
    if (chosen.empty()) {
        // Not a wrong suffix: the chooser gave no file (nothing chosen, or not a local one).
        show_message_dialog(GTK_MESSAGE_WARNING, NO_FILE_CHOSEN_MESSAGE);
        return;
    }
    editor.current_filename = chosen;
    if (is_loadable_suffix(editor.current_filename.c_str()))
        load_image_into_editor(editor.current_filename);
    else
        show_message_dialog(GTK_MESSAGE_WARNING, load_suffix_message());
}

void run_open_dialog()
{
    if (refuse_while_exporting())
        return;
    GtkWidget *chooser = gtk_file_chooser_dialog_new("Open File", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                     "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-open",
                                                     GTK_RESPONSE_ACCEPT, nullptr);
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
        open_chosen_file(chosen_filename(chooser));
    gtk_widget_destroy(chooser);
}

std::string choose_save_name(const char *title)
{
    GtkWidget *chooser =
        gtk_file_chooser_dialog_new(title, editor.main_window, GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-cancel",
                                    GTK_RESPONSE_CANCEL, "gtk-save", GTK_RESPONSE_ACCEPT, nullptr);
    // The preset name is the opened original, and Save writes the smaller working copy: never
    // replace a file without asking.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!editor.current_filename.empty())
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), editor.current_filename.c_str());
    std::string name;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        name = chosen_filename(chooser);
        if (!is_savable_suffix(name.c_str())) {
            show_message_dialog(GTK_MESSAGE_WARNING, save_suffix_message());
            name.clear();
        }
    }
    gtk_widget_destroy(chooser);
    return name;
}

void run_save_dialog()
{
    const std::string name = choose_save_name("Save File");
    if (!name.empty())
        save_retouched_picture(name);
}

void quit_program()
{
    gtk_exit(0);
}

bool may_discard_work()
{
    if (!editor.unsaved_work)
        return true;
    GtkWidget *question = gtk_message_dialog_new(
        editor.main_window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s", _("Quit without saving?"));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question), "%s",
        _("The painted masks or the changed controls have not been saved or exported since. "
          "Quitting discards them."));
    gtk_dialog_add_buttons(GTK_DIALOG(question), "gtk-cancel", GTK_RESPONSE_CANCEL, "gtk-quit",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    const bool discard = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(question);
    return discard;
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
    if (may_discard_work() && confirm_quit_while_exporting())
        quit_program();
}

gboolean on_main_window_delete_event(GtkWidget *, GdkEvent *, gpointer)
{
    return !(may_discard_work() && confirm_quit_while_exporting());
}

void on_main_window_destroy(GtkObject *, gpointer)
{
    quit_program();
}
