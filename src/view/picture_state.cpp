/*
 * Keeps the window title and the sensitivity of the picture's commands in step with the loaded
 * picture and the unsaved-work flag.
 */
#include "view/picture_state.h"

#include <gtk/gtk.h>

#include "core/i18n.h"
#include "view/editor_state.h"

void set_unsaved_work(bool unsaved)
{
    // Every unsaved change is counted, even while the flag is already set. The title is redrawn
    // only when the flag flips, and passing false leaves the count alone.
    if (unsaved)
        ++editor.work_changes;
    if (editor.unsaved_work == unsaved)
        return;
    editor.unsaved_work = unsaved;
    show_picture_state();
}

std::string window_title()
{
    if (!picture_loaded())
        return _("Lumivell");
    gchar *name = g_filename_display_basename(editor.full_image_file.c_str());
    // TRANSLATORS: the window's title: the picture's file name, "*" while there is unsaved work.
    gchar *title = g_strdup_printf(_("%s%s — Lumivell"), name, editor.unsaved_work ? "*" : "");
    std::string text = title;
    g_free(title);
    g_free(name);
    return text;
}

void show_picture_state()
{
    if (editor.main_window)
        gtk_window_set_title(editor.main_window, window_title().c_str());
    for (GtkWidget *command : editor.picture_commands)
        gtk_widget_set_sensitive(command, picture_loaded());
}
