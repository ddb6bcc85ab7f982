#include "view/mask_painting.h"

#include <algorithm>

#include "skin/outline_fill.h"
#include "view/canvas.h"
#include "view/editor_state.h"

namespace {

constexpr Rgba ADD_SKIN_COLOUR = {0, 255, 0, 255};
constexpr Rgba REMOVE_SKIN_COLOUR = {255, 0, 0, 255};

struct ImagePoint {
    int x;
    int y;
};

// Clamped points always land inside the working picture; the final clamp only matters when the
// picture was turned or rebuilt in the middle of a stroke, where a stale point must not reach
// outside the masks.
ImagePoint to_image(double x, double y)
{
    const int column = int((x - editor.image_offset_x) / editor.zoom_factor);
    const int row = int((y - editor.image_offset_y) / editor.zoom_factor);
    return {std::clamp(column, 0, editor.retouch.working_width - 1), std::clamp(row, 0, editor.retouch.working_height - 1)};
}

bool stroke_in_progress()
{
    return editor.stroke_points.xs != nullptr;
}

// The masks only take strokes while every working-size map is there to take them.
bool masks_ready()
{
    return retouch_buffers_ready(editor.retouch);
}

// The mode's mask gets 1.0 along the segment, the other mask 0.0.
void paint_mask_line(ImagePoint from, ImagePoint to)
{
    RetouchState &retouch = editor.retouch;
    const double add_value = editor.add_skin_mode ? 1.0 : 0.0;
    probmap_draw_line(retouch.add_mask, add_value, from.x, from.y, to.x, to.y);
    probmap_draw_line(retouch.remove_mask, 1.0 - add_value, from.x, from.y, to.x, to.y);
}

void draw_feedback_line(int x0, int y0, int x1, int y1)
{
    GdkPixbuf *buffer = editor.display_buffer.get();
    if (!buffer)
        return;
    const Rgba c = editor.add_skin_mode ? ADD_SKIN_COLOUR : REMOVE_SKIN_COLOUR;
    draw_image_line(buffer, c.r, c.g, c.b, c.a, x0, y0, x1, y1);
}

} // namespace

void clamp_to_image(int &x, int &y)
{
    x = std::max(x, editor.image_offset_x);
    y = std::max(y, editor.image_offset_y);
    const double right = editor.image_offset_x + (editor.retouch.working_width - 1) * editor.zoom_factor;
    const double bottom = editor.image_offset_y + (editor.retouch.working_height - 1) * editor.zoom_factor;
    if (x > right)
        x = int(right);
    if (y > bottom)
        y = int(bottom);
    x = std::max(std::min(x, editor.display_width - 1), 0);
    y = std::max(std::min(y, editor.display_height - 1), 0);
}

void draw_stroke_segment(GtkWidget *widget, double x, double y)
{
    if (!stroke_in_progress() || !masks_ready())
        return;
    const ImagePoint point = to_image(x, y);
    add_point(editor.stroke_points, point.x, point.y);
    GdkRectangle touched = {int(x - 3), int(y - 3), 6, 6};
    paint_mask_line(to_image(editor.stroke_last_x, editor.stroke_last_y), point);
    draw_feedback_line(editor.stroke_last_x, editor.stroke_last_y, int(x), int(y));
    editor.stroke_last_x = int(x);
    editor.stroke_last_y = int(y);
    if (GdkWindow *window = gtk_widget_get_window(widget))
        gdk_window_invalidate_rect(window, &touched, FALSE);
    if (editor.configured_canvas)
        gtk_widget_queue_draw(editor.configured_canvas);
}

gboolean on_da_button_press_event(GtkWidget *widget, GdkEventButton *event, gpointer)
{
    int x = int(event->x);
    int y = int(event->y);
    if (stroke_in_progress())
        destroy_list(editor.stroke_points);
    init_list(editor.stroke_points);
    clamp_to_image(x, y);
    editor.stroke_start_x = editor.stroke_last_x = x;
    editor.stroke_start_y = editor.stroke_last_y = y;
    if (event->button == 1)
        draw_stroke_segment(widget, x, y);
    gtk_widget_queue_draw(widget);
    return TRUE;
}

gboolean on_da_motion_notify_event(GtkWidget *widget, GdkEventMotion *event, gpointer)
{
    int x = 0;
    int y = 0;
    GdkModifierType mask = GdkModifierType(0);
    gdk_window_get_pointer(event->window, &x, &y, &mask);
    clamp_to_image(x, y);
    if (mask & GDK_BUTTON1_MASK)
        draw_stroke_segment(widget, x, y);
    gtk_widget_queue_draw(widget);
    return TRUE;
}

gboolean on_da_button_release_event(GtkWidget *widget, GdkEventButton *, gpointer)
{
    if (!stroke_in_progress())
        return FALSE;
    if (masks_ready()) {
        const ImagePoint start = to_image(editor.stroke_start_x, editor.stroke_start_y);
        add_point(editor.stroke_points, start.x, start.y);
        paint_mask_line(to_image(editor.stroke_last_x, editor.stroke_last_y), start);
        draw_feedback_line(editor.stroke_last_x, editor.stroke_last_y, editor.stroke_start_x, editor.stroke_start_y);
        RetouchState &retouch = editor.retouch;
        if (editor.add_skin_mode)
            fill_outline(editor.stroke_points, retouch.add_mask, retouch.remove_mask, editor.add_skin_mode);
        else
            fill_outline(editor.stroke_points, retouch.remove_mask, retouch.add_mask, editor.add_skin_mode);
    }
    gtk_widget_queue_draw(widget);
    update_skin_selection();
    if (editor.show_transformed)
        update_transformed_image();
    recompose_display();
    gtk_widget_queue_draw(widget);
    destroy_list(editor.stroke_points);
    return FALSE;
}
