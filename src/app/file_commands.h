// Open, Save and Quit.
#pragma once

#include <gtk/gtk.h>

// Asks for a picture and loads it when its suffix is one that can be opened.
void run_open_dialog();
// Asks for a name (confirming before replacing a file), re-runs the whole retouch and writes the
// retouched working picture in the type its suffix names.
void run_save_dialog();
// Ends the process at once with status 0.
void quit_program();

void on_open1_activate(GtkMenuItem *item, gpointer user_data);
void on_opentool_clicked(GtkToolButton *button, gpointer user_data);
void on_save1_activate(GtkMenuItem *item, gpointer user_data);
void on_save_as1_activate(GtkMenuItem *item, gpointer user_data);
void on_toolbutton8_clicked(GtkToolButton *button, gpointer user_data);
void on_quit1_activate(GtkMenuItem *item, gpointer user_data);
void on_main_window_destroy(GtkObject *object, gpointer user_data);
