// Real pointer input through XTEST: only it makes the X server hold a button while the pointer
// moves, as the canvas's motion handler checks.  Kept apart from the test headers, whose names
// clash with Xlib's macros.
#pragma once

#include <gtk/gtk.h>

// Moves the pointer to a point of the widget's window.
void move_pointer_to(GtkWidget *widget, int x, int y);
void press_button(unsigned int number);
void release_button(unsigned int number);
