// Pointer strokes on the canvas that force regions into or out of the skin selection.  Button 1
// draws an outline with a green (Add Skin) or red (Remove Skin) line following the pointer; the
// release closes and fills it into the user masks and retouches once.
#pragma once

#include <gtk/gtk.h>

// Moves a canvas point onto the displayed working picture and into the canvas buffer.
void clamp_to_image(int &x, int &y);

// Extends the stroke in progress to the clamped canvas point (x, y): the point joins the outline,
// the segment from the previous point goes into both masks and, in the mode's colour, into the
// canvas buffer, and the canvas around the point is redrawn.  Without a stroke it does nothing.
void draw_stroke_segment(GtkWidget *widget, double x, double y);

gboolean on_canvas_button_press_event(GtkWidget *widget, GdkEventButton *event, gpointer user_data);
gboolean on_canvas_motion_notify_event(GtkWidget *widget, GdkEventMotion *event, gpointer user_data);
gboolean on_canvas_button_release_event(GtkWidget *widget, GdkEventButton *event, gpointer user_data);
