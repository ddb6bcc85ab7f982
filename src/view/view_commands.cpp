#include "view/view_commands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/i18n.h"
#include "retouch/params.h"
#include "retouch/preview.h"
#include "core/report.h"
#include "view/canvas.h"
#include "view/editor_state.h"
#include "view/picture_state.h"
#include "view/loading.h"
#include "view/status_line.h"
#include "view/tool_labels.h"

namespace {

// Stage A, then stage B when the retouched picture is on view; `doing` says so in the status bar.
void update_selection_and_view(const char *doing = _("Retouching..."))
{
    BusyStatus busy(doing, working_pixels());
    update_skin_selection();
    if (editor.show_transformed)
        update_transformed_image();
}

void recompose_and_redraw()
{
    recompose_display();
    redraw_canvas();
}

// The canvas buffer for a working picture of a new size, composed once its stages have run; the
// buffer it had when no new one can be made.
void show_resized_picture()
{
    if (!size_canvas_to_picture())
        recompose_display();
    redraw_canvas();
}

// The canvas buffer, as large as the working picture or larger, drawn again at the new zoom.
void redraw_zoomed()
{
    {
        BusyStatus busy(_("Drawing the picture at the new zoom..."),
                        std::size_t(editor.display_width) * std::size_t(editor.display_height));
        recompose_display();
    }
    redraw_canvas();
}

// Stage B's controls only matter to the retouched picture, and Save takes the exact picture.
void retouch_if_shown()
{
    if (!editor.show_transformed)
        return;
    {
        BusyStatus busy(_("Retouching..."), working_pixels());
        update_transformed_image();
    }
    recompose_and_redraw();
}

// The text a spin button shows for a value ("%0.*f" with its digits).
std::string shown_text(double value, int digits)
{
    gchar *text = g_strdup_printf("%0.*f", digits, value);
    std::string shown = text;
    g_free(text);
    return shown;
}

// The spin button re-reads its text when it loses the focus, on Enter or an arrow press: a value
// that only differs from the applied speed-up by the rounding of its two decimals is no change.
bool only_display_rounding(double speed)
{
    const int digits = retouch_parameter(ParameterId::speed_up).digits;
    return shown_text(speed, digits) == shown_text(editor.applied_speed_up, digits);
}

// A working picture above the limit is refused with a message; the current one stays.
bool working_size_allowed(double speed)
{
    const WorkingSize size = working_size_for(editor.full_width, editor.full_height, speed);
    if (double(size.width) * double(size.height) <= MAX_WORKING_MEGAPIXELS * 1e6)
        return true;
    reportf(ReportKind::warning,
            "A preview speed-up of %.2f would need a working picture of %d x %d pixels, more than the %d "
            "megapixels the window works on.\nThe speed-up stays at %.2f.\n",
            speed, size.width, size.height, MAX_WORKING_MEGAPIXELS, editor.applied_speed_up);
    return false;
}

// Back to the speed-up the working picture has.
void restore_applied_speed_up()
{
    editor_parameter(ParameterId::speed_up) = editor.applied_speed_up;
    show_speed_up_on_control();
}

} // namespace

namespace {

// Zooms to the factor, keeping the point at the middle of the view there; the buffer becomes the
// zoomed picture's size when that is larger on a side, and is never made smaller otherwise.  False when the zoomed picture would exceed the buffer's
// limit or the buffer cannot grow.
bool zoom_to(double zoom)
{
    const PicturePoint centre = view_centre();
    const double zoomed_width = editor.retouch.working_width * zoom;
    const double zoomed_height = editor.retouch.working_height * zoom;
    if (zoomed_width > MAX_DISPLAY_SIDE || zoomed_height > MAX_DISPLAY_SIDE)
        return false;
    if (zoomed_width > editor.display_width || zoomed_height > editor.display_height) {
        if (!replace_display_buffer(std::max(1, int(zoomed_width)), std::max(1, int(zoomed_height))))
            return false;
        if (editor.canvas)
            gtk_widget_set_size_request(editor.canvas, editor.display_width, editor.display_height);
    }
    editor.zoom_factor = zoom;
    redraw_zoomed();
    centre_view_on(centre);
    return true;
}

} // namespace

void on_zoom_in_button_clicked(GtkToolButton *, gpointer)
{
    if (editor.zoom_factor < editor.display_width && editor.zoom_factor < editor.display_height)
        zoom_to(editor.zoom_factor * ZOOM_STEP);
}

void on_zoom_out_button_clicked(GtkToolButton *, gpointer)
{
    if (editor.retouch.working_width * editor.zoom_factor > 2 &&
        editor.retouch.working_height * editor.zoom_factor > 2)
        zoom_to(editor.zoom_factor / ZOOM_STEP);
}

void on_normal_size_button_clicked(GtkToolButton *, gpointer)
{
    // One pixel of the full picture to one of the screen: the exact picture's own pixels.
    zoom_to(double(turned_full_width()) / editor.retouch.working_width);
}

void on_best_fit_activate(GtkMenuItem *, gpointer)
{
    fit_picture_to_view();
    redraw_canvas();
}

void on_rotate_button_clicked(GtkToolButton *, gpointer)
{
    const PicturePoint centre = view_centre();
    {
        BusyStatus busy(_("Turning the picture..."), working_pixels());
        rotate_working_image();
    }
    update_selection_and_view();
    show_resized_picture();
    // A clockwise quarter turn takes the left edge to the top.
    centre_view_on({1.0 - centre.y, centre.x});
}

void on_original_button_clicked(GtkToolButton *, gpointer)
{
    editor.show_transformed = 1 - editor.show_transformed;
    update_original_label();
    {
        BusyStatus busy(_("Retouching..."), working_pixels());
        if (editor.show_transformed || editor.show_skin_selection)
            update_skin_selection();
        if (editor.show_transformed)
            update_transformed_image();
    }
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

void on_show_transformed_item_toggled(GtkCheckMenuItem *item, gpointer)
{
    if (bool(gtk_check_menu_item_get_active(item)) != bool(editor.show_transformed))
        on_original_button_clicked(nullptr, nullptr);
}

void on_show_skin_item_toggled(GtkCheckMenuItem *item, gpointer)
{
    if (bool(gtk_check_menu_item_get_active(item)) != bool(editor.show_skin_selection))
        on_show_skin_button_clicked(nullptr, nullptr);
}

void on_paint_mode_item_toggled(GtkCheckMenuItem *item, gpointer)
{
    const bool adds = GTK_WIDGET(item) == editor.add_skin_item;
    if (gtk_check_menu_item_get_active(item) && adds != bool(editor.add_skin_mode))
        on_add_skin_button_clicked(nullptr, nullptr);
}

void on_zoom_in_item_activate(GtkMenuItem *, gpointer)
{
    on_zoom_in_button_clicked(nullptr, nullptr);
}

void on_zoom_out_item_activate(GtkMenuItem *, gpointer)
{
    on_zoom_out_button_clicked(nullptr, nullptr);
}

void on_normal_size_item_activate(GtkMenuItem *, gpointer)
{
    on_normal_size_button_clicked(nullptr, nullptr);
}

void on_rotate_item_activate(GtkMenuItem *, gpointer)
{
    on_rotate_button_clicked(nullptr, nullptr);
}

void on_use_faces_button_toggled(GtkToggleButton *button, gpointer)
{
    editor.use_faces = gtk_toggle_button_get_active(button);
    retouch_inputs_changed();
    update_selection_and_view(editor.use_faces ? _("Finding faces and retouching...") : _("Retouching..."));
    recompose_and_redraw();
}

namespace {

// A control's new value: new work and a new version of the retouch inputs.
void take_control_value(ParameterId id, double value)
{
    editor_parameter(id) = value;
    set_unsaved_work(true);
    retouch_inputs_changed();
}

// A control stage A takes part in: both stages run again.
void selection_control_changed(ParameterId id, double value)
{
    take_control_value(id, value);
    update_selection_and_view();
    recompose_and_redraw();
}

// A control only stage B takes.
void retouch_control_changed(ParameterId id, double value)
{
    take_control_value(id, value);
    retouch_if_shown();
}

} // namespace

// The natural method's selection is soft and its controls take part: both stages run again.
void on_natural_button_toggled(GtkToggleButton *button, gpointer)
{
    const bool natural = gtk_toggle_button_get_active(button);
    selection_control_changed(ParameterId::method,
                              double(natural ? RetouchMethod::natural : RetouchMethod::classic));
}

void on_texture_value_changed(GtkAdjustment *adjustment, gpointer)
{
    retouch_control_changed(ParameterId::texture, gtk_adjustment_get_value(adjustment));
}

void on_threshold_value_changed(GtkAdjustment *adjustment, gpointer)
{
    selection_control_changed(ParameterId::threshold, gtk_adjustment_get_value(adjustment));
}

void on_smoothing_value_changed(GtkAdjustment *adjustment, gpointer)
{
    take_control_value(ParameterId::smoothing, gtk_adjustment_get_value(adjustment));
    show_preview_radius();
    retouch_if_shown();
}

void on_distortion_value_changed(GtkAdjustment *adjustment, gpointer)
{
    retouch_control_changed(ParameterId::distortion, gtk_adjustment_get_value(adjustment));
}

void on_speed_up_value_changed(GtkAdjustment *adjustment, gpointer)
{
    const double speed = gtk_adjustment_get_value(adjustment);
    if (speed == editor.applied_speed_up || only_display_rounding(speed)) {
        editor_parameter(ParameterId::speed_up) = editor.applied_speed_up;
        return;
    }
    if (!working_size_allowed(speed)) {
        restore_applied_speed_up();
        return;
    }
    const PicturePoint centre = view_centre();
    {
        const WorkingSize size = working_size_for(editor.full_width, editor.full_height, speed);
        BusyStatus busy(_("Rebuilding the preview..."), std::size_t(size.width) * std::size_t(size.height));
        editor_parameter(ParameterId::speed_up) = speed;
        if (!rebuild_keeping_masks(speed)) {
            restore_applied_speed_up();
            return;
        }
        // The picture keeps its size on the screen while the working copy changes resolution.
        editor.zoom_factor = editor.zoom_factor * std::sqrt(speed) / std::sqrt(editor.applied_speed_up);
        editor.applied_speed_up = speed;
        if (editor.show_transformed)
            update_transformed_image();
    }
    show_resized_picture();
    centre_view_on(centre);
    show_preview_radius();
}

gboolean on_threshold_slider_button_press_event(GtkWidget *, GdkEventButton *, gpointer)
{
    editor.saved_show_skin_selection = editor.show_skin_selection;
    editor.show_skin_selection = 1;
    update_show_skin_label();
    update_selection_and_view();
    recompose_and_redraw();
    return FALSE;
}

gboolean on_threshold_slider_button_release_event(GtkWidget *, GdkEventButton *, gpointer)
{
    update_selection_and_view();
    editor.show_skin_selection = editor.saved_show_skin_selection;
    update_show_skin_label();
    recompose_and_redraw();
    return FALSE;
}
