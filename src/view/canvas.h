// The canvas: everything it shows is composed into display_buffer first; an expose only copies.
#pragma once

#include <gtk/gtk.h>

#include "view/editor_state.h"

// Composites a working-size image (RGB or RGBA) onto the display buffer at zoom_factor, centred,
// and records the image offset.
void compose_onto_display(GdkPixbuf *image);

// The full picture's width once turned as the working picture is.
int turned_full_width();

// Canvas pixels per pixel of the full picture (turned as the working picture is): the zoom over the
// working copy's linear reduction, exactly 1 at 100 %.
double full_picture_scale();

// Background, then the working picture, or the retouched one (the exact picture once it has
// arrived, the working copy's until then), then the skin overlay when it is shown,
// with an outline around each face it was learnt from.
void recompose_display();

// Makes the display buffer a new width x height background-coloured image and takes its size as
// the display size.  When the allocation fails it reports, keeps the previous buffer and size, and
// returns false.
bool replace_display_buffer(int width, int height);

// Re-creates the display buffer, the masks (0.5), the overlay, the smoothed and transformed images
// and the maps at the working size and recomposes the canvas buffer.
void allocate_derived_buffers();

// Queues a redraw of the whole canvas.
void redraw_canvas();

// The part of the canvas the scrolled window shows, in canvas pixels (the display size before the
// window is on the screen).
GdkRectangle visible_canvas_area();

// The point of the picture at the middle of the visible area.
PicturePoint view_centre();
// Scrolls the canvas so that the point comes to the middle of the visible area, now and again once
// the canvas has been given the size it asks for.
void centre_view_on(PicturePoint point);

// The display buffer as large as the zoomed picture or the visible area, whichever is larger each
// way, and the canvas asks for the zoomed picture's size; false after reporting when the buffer
// cannot be made.
bool size_canvas_to_picture();
// The zoom at which the whole picture fills the visible area on one side, the canvas sized to it.
void fit_picture_to_view();

gboolean on_canvas_configure_event(GtkWidget *widget, GdkEventConfigure *event, gpointer user_data);
gboolean on_canvas_expose_event(GtkWidget *widget, GdkEventExpose *event, gpointer user_data);
