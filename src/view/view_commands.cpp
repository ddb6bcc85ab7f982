#include "view/view_commands.h"

#include <cmath>

#include "engine/params.h"
#include "view/canvas.h"
#include "view/editor_state.h"
#include "view/loading.h"

namespace {

void set_label(GtkWidget *button, int mode, const char *when_set, const char *when_clear)
{
    if (button)
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(button), mode ? when_set : when_clear);
}

// Stage A, then stage B when the retouched picture is on view.
void update_selection_and_view()
{
    update_skin_selection();
    if (editor.show_transformed)
        update_transformed_image();
}

void recompose_and_redraw()
{
    recompose_display();
    redraw_canvas();
}

// Smoothing and distortion only matter to the retouched picture, and Save re-runs it itself.
void retouch_if_shown()
{
    if (!editor.show_transformed)
        return;
    update_transformed_image();
    recompose_and_redraw();
}

} // namespace

void update_show_skin_label()
{
    set_label(editor.show_skin_button, editor.show_skin_selection, "Hide Skin \nSelection",
              "Show Skin \nSelection");
}

void update_original_label()
{
    set_label(editor.original_button, editor.show_transformed, "Show\nOriginal", "Show\nTransformed");
}

void update_add_skin_label()
{
    set_label(editor.add_skin_button, editor.add_skin_mode, "Remove\nSkin", "Add\nSkin");
}

void centre_canvas_scrollbars()
{
    if (!editor.scrolledwindow1)
        return;
    GtkScrolledWindow *window = GTK_SCROLLED_WINDOW(editor.scrolledwindow1);
    for (GtkAdjustment *adjustment :
         {gtk_scrolled_window_get_hadjustment(window), gtk_scrolled_window_get_vadjustment(window)})
        gtk_adjustment_set_value(adjustment, (gtk_adjustment_get_upper(adjustment) -
                                              gtk_adjustment_get_page_size(adjustment)) * 0.5);
}

void on_toolbutton3_clicked(GtkToolButton *, gpointer)
{
    if (!(editor.zoom_factor < editor.display_width) || !(editor.zoom_factor < editor.display_height))
        return;
    const double zoom = editor.zoom_factor * ZOOM_STEP;
    const double zoomed_width = editor.retouch.working_width * zoom;
    const double zoomed_height = editor.retouch.working_height * zoom;
    if (zoomed_width > MAX_DISPLAY_SIDE || zoomed_height > MAX_DISPLAY_SIDE)
        return;
    if (zoomed_width > editor.display_width || zoomed_height > editor.display_height) {
        if (!replace_display_buffer(int(zoomed_width), int(zoomed_height)))
            return;
        if (editor.da)
            gtk_widget_set_size_request(editor.da, editor.display_width, editor.display_height);
    }
    editor.zoom_factor = zoom;
    recompose_and_redraw();
}

void on_toolbutton4_clicked(GtkToolButton *, gpointer)
{
    if (editor.retouch.working_width * editor.zoom_factor > 2 &&
        editor.retouch.working_height * editor.zoom_factor > 2) {
        editor.zoom_factor /= ZOOM_STEP;
        recompose_and_redraw();
    }
}

void on_toolbutton5_clicked(GtkToolButton *, gpointer)
{
    editor.zoom_factor = 1.0;
    recompose_and_redraw();
    centre_canvas_scrollbars();
}

void on_rotatebutton_clicked(GtkToolButton *, gpointer)
{
    rotate_working_image();
    update_selection_and_view();
    recompose_and_redraw();
}

void on_original_button_clicked(GtkToolButton *, gpointer)
{
    editor.show_transformed = 1 - editor.show_transformed;
    update_original_label();
    if (editor.show_transformed || editor.show_skin_selection)
        update_skin_selection();
    if (editor.show_transformed)
        update_transformed_image();
    recompose_and_redraw();
}

void on_show_skin_button_clicked(GtkToolButton *, gpointer)
{
    editor.show_skin_selection = 1 - editor.show_skin_selection;
    update_show_skin_label();
    recompose_and_redraw();
}

void on_add_skin_button_clicked(GtkToolButton *, gpointer)
{
    editor.add_skin_mode = 1 - editor.add_skin_mode;
    update_add_skin_label();
}

void on_use_faces_button_toggled(GtkToggleButton *button, gpointer)
{
    editor.use_faces = gtk_toggle_button_get_active(button);
    update_selection_and_view();
    recompose_and_redraw();
}

void on_skin_tone_number_value_changed(GtkAdjustment *adjustment, gpointer)
{
    apply_parameter(editor.retouch, ParameterId::threshold, gtk_adjustment_get_value(adjustment));
    update_selection_and_view();
    recompose_and_redraw();
}

void on_smoothing_number_value_changed(GtkAdjustment *adjustment, gpointer)
{
    apply_parameter(editor.retouch, ParameterId::smoothing, gtk_adjustment_get_value(adjustment));
    retouch_if_shown();
}

void on_deviation_number_value_changed(GtkAdjustment *adjustment, gpointer)
{
    apply_parameter(editor.retouch, ParameterId::distortion, gtk_adjustment_get_value(adjustment));
    retouch_if_shown();
}

void on_speed_button_value_changed(GtkAdjustment *adjustment, gpointer)
{
    const double speed = gtk_adjustment_get_value(adjustment);
    apply_parameter(editor.retouch, ParameterId::speed_up, speed);
    if (speed == editor.applied_speed_up)
        return;
    // The picture keeps its size on the screen while the working copy changes resolution.
    editor.zoom_factor = editor.zoom_factor * std::sqrt(speed) / std::sqrt(editor.applied_speed_up);
    rescale_working_image(speed);
    if (editor.show_transformed || editor.show_skin_selection)
        update_skin_selection();
    if (editor.show_transformed)
        update_transformed_image();
    recompose_and_redraw();
    editor.applied_speed_up = speed;
}

gboolean on_skin_tone_slider_button_press_event(GtkWidget *, GdkEventButton *, gpointer)
{
    editor.saved_show_skin_selection = editor.show_skin_selection;
    editor.show_skin_selection = 1;
    update_show_skin_label();
    update_selection_and_view();
    recompose_and_redraw();
    return FALSE;
}

gboolean on_skin_tone_slider_button_release_event(GtkWidget *, GdkEventButton *, gpointer)
{
    update_selection_and_view();
    editor.show_skin_selection = editor.saved_show_skin_selection;
    update_show_skin_label();
    recompose_and_redraw();
    return FALSE;
}
