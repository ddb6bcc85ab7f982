// Pointer strokes on the canvas that force regions into or out of the skin selection.
#pragma once

#include <gtk/gtk.h>

gboolean on_da_button_press_event(GtkWidget *widget, GdkEventButton *event, gpointer user_data);
gboolean on_da_motion_notify_event(GtkWidget *widget, GdkEventMotion *event, gpointer user_data);
gboolean on_da_button_release_event(GtkWidget *widget, GdkEventButton *event, gpointer user_data);
