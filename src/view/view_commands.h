// The handlers of the toolbar's view buttons and of the four parameter controls.  Each changes the
// editor state, re-runs as much of the retouch as the change needs, recomposes and redraws.
#pragma once

#include <gtk/gtk.h>

// The fourth root of 2 to eight significant digits: four steps in give 1.9999999.
constexpr double ZOOM_STEP = 1.1892071;
// Zooming in stops where the display buffer would exceed this many pixels on a side (a 8192 x 8192
// RGB buffer is 192 MiB).
constexpr int MAX_DISPLAY_SIDE = 8192;
// The speed-up control refuses a working picture of more megapixels than this: every working
// pixel costs about 100 bytes in the retouch, the canvas, the masks and their undo history, so 40
// megapixels need some 4 GB.
constexpr int MAX_WORKING_MEGAPIXELS = 40;


void on_zoom_in_button_clicked(GtkToolButton *button, gpointer user_data);
void on_zoom_out_button_clicked(GtkToolButton *button, gpointer user_data);
// 100 %: one pixel of the full picture to one of the screen.
void on_normal_size_button_clicked(GtkToolButton *button, gpointer user_data);
// Best Fit: the whole picture as large as the view shows it.
void on_best_fit_activate(GtkMenuItem *item, gpointer user_data);
void on_rotate_button_clicked(GtkToolButton *button, gpointer user_data);
void on_original_button_clicked(GtkToolButton *button, gpointer user_data);
void on_show_skin_button_clicked(GtkToolButton *button, gpointer user_data);
void on_add_skin_button_clicked(GtkToolButton *button, gpointer user_data);
// The menu items of the view buttons; a check or radio item changes the mode only when it differs
// from the item, so that the buttons' updates of the items change nothing.
void on_show_transformed_item_toggled(GtkCheckMenuItem *item, gpointer user_data);
void on_show_skin_item_toggled(GtkCheckMenuItem *item, gpointer user_data);
void on_paint_mode_item_toggled(GtkCheckMenuItem *item, gpointer user_data);
void on_zoom_in_item_activate(GtkMenuItem *item, gpointer user_data);
void on_zoom_out_item_activate(GtkMenuItem *item, gpointer user_data);
void on_normal_size_item_activate(GtkMenuItem *item, gpointer user_data);
void on_rotate_item_activate(GtkMenuItem *item, gpointer user_data);
void on_use_faces_button_toggled(GtkToggleButton *button, gpointer user_data);

void on_threshold_value_changed(GtkAdjustment *adjustment, gpointer user_data);
void on_smoothing_value_changed(GtkAdjustment *adjustment, gpointer user_data);
void on_natural_button_toggled(GtkToggleButton *button, gpointer user_data);
void on_texture_value_changed(GtkAdjustment *adjustment, gpointer user_data);
void on_distortion_value_changed(GtkAdjustment *adjustment, gpointer user_data);
void on_speed_up_value_changed(GtkAdjustment *adjustment, gpointer user_data);

gboolean on_threshold_slider_button_press_event(GtkWidget *widget, GdkEventButton *event, gpointer user_data);
gboolean on_threshold_slider_button_release_event(GtkWidget *widget, GdkEventButton *event,
                                                  gpointer user_data);
