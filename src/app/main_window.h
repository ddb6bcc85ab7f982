// The program's one window: menus, toolbar, the scrolled canvas, the parameter controls and a
// status bar, every widget filed under its name on the window.
#pragma once

#include <gtk/gtk.h>

// Builds and connects the whole window, not yet shown (its children are), and stores the widgets
// the handlers need in the editor state.  Called once.
GtkWidget *build_main_window();

// The widget filed under the name on the top of the widget's tree (a menu climbs to the widget it
// is attached to); null after a warning when there is none.
GtkWidget *find_widget_by_name(GtkWidget *widget, const char *name);
