// Real input through XTEST (only it makes the X server hold a button while the pointer moves, as
// the canvas's motion handler checks) and a look at other programs' windows.  Kept apart from the
// test headers, whose names clash with Xlib's macros.
#pragma once

#include <gtk/gtk.h>

// Moves the pointer to a point of the widget's window.
void move_pointer_to(GtkWidget *widget, int x, int y);
void press_button(unsigned int number);
void release_button(unsigned int number);

// The X window of a toplevel with this title (in UTF-8) other than the widget's own, or 0 while there is none.
unsigned long find_other_toplevel_titled(const char *title, GtkWidget *own);
// Resizes another program's window, as a user drags it; its size now.
void resize_window(unsigned long window, int width, int height);
bool window_size(unsigned long window, int &width, int &height);
// Gives the window the keyboard focus; false while it cannot take it (not yet viewable).
bool focus_window(unsigned long window);
// The X window of a realised widget's toplevel.
unsigned long x_window_of(GtkWidget *widget);
// Types Ctrl+Q, or Return, into the window that has the focus.
void type_control_q();
void type_return();
