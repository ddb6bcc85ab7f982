/*
 * Shows text and engine reports to the user as non-modal message dialogs parented to the editor's
 * main window; each dialog destroys itself on any response.
 */
#include "app/message_dialog.h"

#include "view/editor_state.h"

void show_message_dialog(GtkMessageType type, const std::string &text)
{
    GtkWidget *dialog = gtk_message_dialog_new(editor.main_window, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                               GTK_BUTTONS_CLOSE, "%s", text.c_str());
    g_signal_connect_swapped(dialog, "response", G_CALLBACK(gtk_widget_destroy), dialog);
    gtk_widget_show(dialog);
}

void show_report_as_dialog(void *, ReportKind kind, const std::string &text)
{
    // Every kind other than error is shown as a warning.
    show_message_dialog(kind == ReportKind::error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING, text);
}
