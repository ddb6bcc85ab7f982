// Open, Save and Quit, and the other ways a picture file comes in: a dropped file, the command
// line's.
#pragma once

#include <string>

#include <gtk/gtk.h>

// Asks for a picture, starting in the last folder used, and opens it.
void run_open_dialog();
// Opens a picture file however it was named (chooser, drop, command line): "" says the choice was
// not a local file; a suffix that cannot be opened gets the load warning; unsaved work is only
// discarded when the user agrees.
void open_picture_file(const std::string &filename);
// The same, once the main loop is idle: after a drop has ended, or once the window is on the
// screen.
void open_picture_file_later(const std::string &filename);
// Asks for a name (see choose_save_name) and writes the exact picture of Show Transformed, reduced
// to the working size, in the type its suffix names.  A successful save keeps the work.
void run_save_dialog();
// Remembers the settings and ends the process at once with status 0.
void quit_program();

// What would discard the unsaved work.
enum class Discarding { quitting, replacing_picture };
// True when there is no unsaved work (painted masks, changed controls, with a picture opened), or
// the user agrees to discard it.
bool may_discard_work(Discarding why);

void on_open_item_activate(GtkMenuItem *item, gpointer user_data);
void on_open_button_clicked(GtkToolButton *button, gpointer user_data);
void on_save_item_activate(GtkMenuItem *item, gpointer user_data);
void on_save_as_item_activate(GtkMenuItem *item, gpointer user_data);
void on_save_button_clicked(GtkToolButton *button, gpointer user_data);
void on_quit_item_activate(GtkMenuItem *item, gpointer user_data);
void on_main_window_destroy(GtkObject *object, gpointer user_data);
// Closing the window asks first when there is unsaved work; TRUE keeps the window.
gboolean on_main_window_delete_event(GtkWidget *widget, GdkEvent *event, gpointer user_data);
// A file dropped on the window is opened once the drop has ended (the first of several).
void on_main_window_drag_data_received(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                                       GtkSelectionData *data, guint info, guint time, gpointer user_data);
