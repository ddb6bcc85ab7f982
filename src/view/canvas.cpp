#include "view/canvas.h"

#include <algorithm>

#include "view/editor_state.h"

void compose_onto_display(GdkPixbuf *image)
{
    GdkPixbuf *buffer = editor.display_buffer.get();
    if (!image || !buffer)
        return;
    const int zoomed_width = int(gdk_pixbuf_get_width(image) * editor.zoom_factor);
    const int zoomed_height = int(gdk_pixbuf_get_height(image) * editor.zoom_factor);
    editor.display_width = gdk_pixbuf_get_width(buffer);
    editor.display_height = gdk_pixbuf_get_height(buffer);
    editor.image_offset_x = (editor.display_width - zoomed_width) / 2;
    editor.image_offset_y = (editor.display_height - zoomed_height) / 2;

    const GdkRectangle picture = {editor.image_offset_x, editor.image_offset_y, zoomed_width, zoomed_height};
    const GdkRectangle whole = {0, 0, editor.display_width, editor.display_height};
    GdkRectangle visible;
    if (!gdk_rectangle_intersect(&picture, &whole, &visible))
        return;
    gdk_pixbuf_composite(image, buffer, visible.x, visible.y, visible.width, visible.height,
                         editor.image_offset_x, editor.image_offset_y, editor.zoom_factor,
                         editor.zoom_factor, GDK_INTERP_NEAREST, 255);
}

void recompose_display()
{
    GdkPixbuf *buffer = editor.display_buffer.get();
    if (!buffer)
        return;
    fill_pixbuf_rect(buffer, BACKGROUND_COLOUR.r, BACKGROUND_COLOUR.g, BACKGROUND_COLOUR.b,
                     BACKGROUND_COLOUR.a, editor.display_width, editor.display_height, 0);
    const PreviewBuffers &retouch = editor.retouch;
    compose_onto_display(editor.show_transformed ? retouch.transformed_image.get()
                                                 : retouch.working_image.get());
    if (editor.show_skin_selection)
        compose_onto_display(retouch.skin_overlay.get());
    // The faces whose skin the selection was learnt from, and the outlines of their features, which
    // the selection leaves out.
    if (editor.show_skin_selection && editor.selection_faces) {
        draw_face_outlines(buffer, editor.selection_faces->faces, editor.zoom_factor, editor.image_offset_x,
                           editor.image_offset_y);
        draw_landmarks(buffer, editor.selection_faces->landmarks, editor.zoom_factor, editor.image_offset_x,
                       editor.image_offset_y);
    }
}

bool replace_display_buffer(int width, int height)
{
    PixbufPtr buffer = new_background_image(width, height);
    if (!buffer)
        return false;
    editor.display_buffer = std::move(buffer);
    editor.display_width = width;
    editor.display_height = height;
    return true;
}

void allocate_derived_buffers(ProbMap add_mask, ProbMap remove_mask)
{
    replace_display_buffer(editor.retouch.working_width, editor.retouch.working_height);
    allocate_retouch_buffers(editor.retouch, std::move(add_mask), std::move(remove_mask));
    recompose_display();
}

void redraw_canvas()
{
    if (editor.canvas)
        gtk_widget_queue_draw(editor.canvas);
}

gboolean on_canvas_configure_event(GtkWidget *widget, GdkEventConfigure *, gpointer)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    editor.configured_canvas = widget;
    replace_display_buffer(std::max(editor.retouch.working_width, allocation.width),
                           std::max(editor.retouch.working_height, allocation.height));
    recompose_display();
    return TRUE;
}

gboolean on_canvas_expose_event(GtkWidget *widget, GdkEventExpose *event, gpointer)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    if (allocation.width > editor.display_width || allocation.height > editor.display_height) {
        // Never smaller than the picture on either side, as on a configure event.
        if (replace_display_buffer(std::max(editor.display_width, allocation.width),
                                   std::max(editor.display_height, allocation.height)))
            recompose_display();
    }
    GdkPixbuf *buffer = editor.display_buffer.get();
    if (!buffer)
        return FALSE;
    // A buffer that could not grow stays smaller than the allocation: copy only what it holds.
    const GdkRectangle whole = {0, 0, gdk_pixbuf_get_width(buffer), gdk_pixbuf_get_height(buffer)};
    GdkRectangle area;
    if (!gdk_rectangle_intersect(&event->area, &whole, &area))
        return FALSE;
    const int rowstride = gdk_pixbuf_get_rowstride(buffer);
    const guchar *pixels =
        gdk_pixbuf_get_pixels(buffer) + std::ptrdiff_t(area.y) * rowstride + std::ptrdiff_t(area.x) * 3;
    gdk_draw_rgb_image_dithalign(gtk_widget_get_window(widget), gtk_widget_get_style(widget)->black_gc,
                                 area.x, area.y, area.width, area.height, GDK_RGB_DITHER_NORMAL,
                                 const_cast<guchar *>(pixels), rowstride, area.x, area.y);
    return FALSE;
}
