// Pointer strokes on the canvas that force regions into or out of the skin selection: a stroke
// with the first button draws an outline; the release closes and fills it into the user masks and
// re-runs the retouch.
#pragma once

#include <gtk/gtk.h>

// Keeps a canvas point on the displayed picture and inside the display buffer.
void clamp_to_image(int &x, int &y);

// Adds the clamped canvas point to the stroke, paints the segment from the last point into both
// masks and, in the mode's colour, into the display buffer.  Nothing without a stroke in progress.
void draw_stroke_segment(GtkWidget *widget, double x, double y);

gboolean on_da_button_press_event(GtkWidget *widget, GdkEventButton *event, gpointer user_data);
gboolean on_da_motion_notify_event(GtkWidget *widget, GdkEventMotion *event, gpointer user_data);
gboolean on_da_button_release_event(GtkWidget *widget, GdkEventButton *event, gpointer user_data);
