// Open, Save and Quit.
#pragma once

#include <string>

#include <gtk/gtk.h>

// Asks for a picture and loads it when its suffix is one that can be opened.
void run_open_dialog();
// What an accepted Open does with the chooser's file name ("" when it gave none).
void open_chosen_file(const std::string &chosen);
// Asks for a name (confirming before replacing a file), re-runs the whole retouch and writes the
// retouched working picture in the type its suffix names.  A successful save keeps the work.
void run_save_dialog();
// Ends the process at once with status 0.
void quit_program();
// True when there is no unsaved work (painted masks, changed controls), or the user agrees to
// discard it.
bool may_discard_work();

// The Save chooser's rules for any command that writes a picture: preset with the opened file,
// a question before replacing one, a warning for a suffix that cannot be saved.  The accepted
// name, or "" when the user cancelled or the suffix was refused.
std::string choose_save_name(const char *title);

void on_open_item_activate(GtkMenuItem *item, gpointer user_data);
void on_open_button_clicked(GtkToolButton *button, gpointer user_data);
void on_save_item_activate(GtkMenuItem *item, gpointer user_data);
void on_save_as_item_activate(GtkMenuItem *item, gpointer user_data);
void on_save_button_clicked(GtkToolButton *button, gpointer user_data);
void on_quit_item_activate(GtkMenuItem *item, gpointer user_data);
void on_main_window_destroy(GtkObject *object, gpointer user_data);
// Closing the window asks first when there is unsaved work; TRUE keeps the window.
gboolean on_main_window_delete_event(GtkWidget *widget, GdkEvent *event, gpointer user_data);
