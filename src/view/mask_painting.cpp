#include "view/mask_painting.h"

#include "skin/outline_fill.h"
#include "view/canvas.h"
#include "view/edit_commands.h"
#include "view/editor_state.h"
#include "view/stroke_geometry.h"

namespace {

constexpr Rgba ADD_SKIN_LINE = {0, 255, 0, 255};
constexpr Rgba REMOVE_SKIN_LINE = {255, 0, 0, 255};
// The square of canvas pixels around a new stroke point that is redrawn at once.
constexpr int REDRAWN_SIDE = 6;

CanvasPlacement canvas_placement()
{
    return {editor.image_offset_x, editor.image_offset_y, editor.zoom_factor,
            editor.retouch.working_width, editor.retouch.working_height,
            editor.display_width, editor.display_height};
}

ImagePoint to_image(double x, double y)
{
    return canvas_to_image(canvas_placement(), x, y);
}

bool inside_masks(ImagePoint point)
{
    const PreviewBuffers &retouch = editor.retouch;
    for (const ProbMap *mask : {&retouch.add_mask, &retouch.remove_mask})
        if (!mask->values || point.x < 0 || point.y < 0 || point.x >= mask->width || point.y >= mask->height)
            return false;
    return true;
}

// The stroke's start and latest points were clamped when they were taken.  If the canvas has been
// laid out anew since (a resize re-centres the picture, a rebuild changes its size), clamping again
// keeps them on the picture and in the buffer; otherwise it changes nothing.
void reclamp_stroke_ends()
{
    clamp_to_image(editor.stroke_start_x, editor.stroke_start_y);
    clamp_to_image(editor.stroke_last_x, editor.stroke_last_y);
}

// The mode's mask gets 1.0 along the segment, the other mask 0.0.  A line stays inside the box of
// its two ends, so ends inside the masks keep every cell inside.
void mark_masks(ImagePoint from, ImagePoint to)
{
    if (!inside_masks(from) || !inside_masks(to))
        return;
    prepare_stroke_history();
    PreviewBuffers &retouch = editor.retouch;
    const double add_value = editor.add_skin_mode ? 1.0 : 0.0;
    probmap_draw_line(retouch.add_mask, add_value, from.x, from.y, to.x, to.y);
    probmap_draw_line(retouch.remove_mask, 1.0 - add_value, from.x, from.y, to.x, to.y);
}

void draw_feedback_line(int x0, int y0, int x1, int y1)
{
    const Rgba colour = editor.add_skin_mode ? ADD_SKIN_LINE : REMOVE_SKIN_LINE;
    if (editor.display_buffer)
        draw_image_line(editor.display_buffer.get(), colour.r, colour.g, colour.b, colour.a, x0, y0, x1, y1);
}

// An outline taken before the working picture was rebuilt belongs to the old picture: it is not
// filled into the new masks.
bool outline_inside_masks(const PointList &outline)
{
    for (int i = 0; i < outline.count; ++i)
        if (!inside_masks({outline.xs[i], outline.ys[i]}))
            return false;
    return true;
}

void fill_stroke_outline(const PointList &outline)
{
    if (!outline_inside_masks(outline))
        return;
    prepare_stroke_history();
    PreviewBuffers &retouch = editor.retouch;
    if (editor.add_skin_mode)
        fill_outline(outline, retouch.add_mask, retouch.remove_mask, editor.add_skin_mode);
    else
        fill_outline(outline, retouch.remove_mask, retouch.add_mask, editor.add_skin_mode);
}

} // namespace

void clamp_to_image(int &x, int &y)
{
    clamp_to_image(canvas_placement(), x, y);
}

void draw_stroke_segment(GtkWidget *widget, double x, double y)
{
    if (!editor.stroke_points.xs)
        return;
    const ImagePoint point = to_image(x, y);
    add_point(editor.stroke_points, point.x, point.y);
    const GdkRectangle redrawn = {int(x - REDRAWN_SIDE / 2), int(y - REDRAWN_SIDE / 2), REDRAWN_SIDE,
                                  REDRAWN_SIDE};
    reclamp_stroke_ends();
    mark_masks(to_image(editor.stroke_last_x, editor.stroke_last_y), point);
    draw_feedback_line(editor.stroke_last_x, editor.stroke_last_y, int(x), int(y));
    editor.stroke_last_x = int(x);
    editor.stroke_last_y = int(y);
    gdk_window_invalidate_rect(gtk_widget_get_window(widget), &redrawn, FALSE);
    if (editor.configured_canvas)
        gtk_widget_queue_draw(editor.configured_canvas);
}

gboolean on_canvas_button_press_event(GtkWidget *widget, GdkEventButton *event, gpointer)
{
    int x = int(event->x);
    int y = int(event->y);
    if (editor.stroke_points.xs)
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

gboolean on_canvas_motion_notify_event(GtkWidget *widget, GdkEventMotion *event, gpointer)
{
    // Motion hints: the pointer's position now, which also asks the server for the next motion.
    int x = 0;
    int y = 0;
    GdkModifierType state = GdkModifierType(0);
    gdk_window_get_pointer(event->window, &x, &y, &state);
    clamp_to_image(x, y);
    if (state & GDK_BUTTON1_MASK)
        draw_stroke_segment(widget, x, y);
    gtk_widget_queue_draw(widget);
    return TRUE;
}

gboolean on_canvas_button_release_event(GtkWidget *widget, GdkEventButton *, gpointer)
{
    PointList &outline = editor.stroke_points;
    if (!outline.xs)
        return FALSE;
    reclamp_stroke_ends();
    const ImagePoint start = to_image(editor.stroke_start_x, editor.stroke_start_y);
    add_point(outline, start.x, start.y);
    mark_masks(to_image(editor.stroke_last_x, editor.stroke_last_y), start);
    draw_feedback_line(editor.stroke_last_x, editor.stroke_last_y, editor.stroke_start_x, editor.stroke_start_y);
    fill_stroke_outline(outline);
    record_stroke();
    gtk_widget_queue_draw(widget);
    update_skin_selection();
    if (editor.show_transformed)
        update_transformed_image();
    recompose_display();
    gtk_widget_queue_draw(widget);
    destroy_list(outline);
    return FALSE;
}
