// Export Full Size: the opened picture retouched at its full resolution with the controls' values,
// the quarter turns, the painted masks and, with "Use Faces", the skin of its faces, written by a
// worker thread while the window goes on answering, with a progress bar and a Cancel button.
#pragma once

#include <gtk/gtk.h>

// Asks for a file name with the Save chooser's rules and starts the export; refused with a message
// while one is running.
void run_export_dialog();

// True after telling the user that an export is running: the caller must not go on.
bool refuse_while_exporting();

// True when the program may quit: no export runs, or the user agreed to cancel it and it has
// stopped.
bool confirm_quit_while_exporting();

void on_export_item_activate(GtkMenuItem *item, gpointer user_data);
void on_export_button_clicked(GtkToolButton *button, gpointer user_data);
