/*
 * Composes everything the canvas shows into editor.display_buffer, and an expose copies from it to
 * the window. Each layer is centred by the offset that recompose_display stores in
 * image_offset_x/y for painting and scrolling. Configure and expose events keep the buffer at
 * least as large as both the zoomed picture and the visible area. A requested scroll centre waits
 * in pending_centre and is reapplied on configure events until a low-priority idle call clears it.
 */
#include "view/canvas.h"

#include <algorithm>
#include <cmath>

#include "view/editor_state.h"
#include "view/exact_preview.h"

namespace {

// Where a picture of the zoomed size lies centred in the display buffer.
GdkPoint centred_offset(int zoomed_width, int zoomed_height)
{
    // Reads the size back from the buffer, so display_width/height match it even after a failed
    // replacement. Integer halving centres: an 800-pixel buffer and a 600-pixel picture give an
    // offset of 100.
    GdkPixbuf *buffer = editor.display_buffer.get();
    editor.display_width = gdk_pixbuf_get_width(buffer);
    editor.display_height = gdk_pixbuf_get_height(buffer);
    return {(editor.display_width - zoomed_width) / 2, (editor.display_height - zoomed_height) / 2};
}

void composite_centred(GdkPixbuf *image, int zoomed_width, int zoomed_height, double scale)
{
    const GdkPoint offset = centred_offset(zoomed_width, zoomed_height);
    const GdkRectangle picture = {offset.x, offset.y, zoomed_width, zoomed_height};
    const GdkRectangle whole = {0, 0, editor.display_width, editor.display_height};
    GdkRectangle visible;
    // gdk_pixbuf_composite needs a destination rectangle inside the buffer, so only the overlap is
    // drawn. The offset and scale still place the whole source, and nothing is drawn when the two
    // do not overlap.
    if (gdk_rectangle_intersect(&picture, &whole, &visible))
        gdk_pixbuf_composite(image, editor.display_buffer.get(), visible.x, visible.y, visible.width,
                             visible.height, offset.x, offset.y, scale, scale, GDK_INTERP_NEAREST, 255);
}

// The working copy's place, which the overlay and painting use whatever picture is shown.
void place_working_picture()
{
    const GdkPoint offset = centred_offset(int(editor.retouch.working_width * editor.zoom_factor),
                                           int(editor.retouch.working_height * editor.zoom_factor));
    editor.image_offset_x = offset.x;
    editor.image_offset_y = offset.y;
}

// The exact picture in the place of the working copy, at the same size on the screen.
void compose_exact_picture(GdkPixbuf *image)
{
    // The offsets come from the working copy, so the overlay, the outlines and painting line up.
    // Example: full width 4000, working width 1000 and zoom 2 give a scale of 0.5, so the exact
    // picture is drawn 2000 pixels wide, like the zoomed working copy.
    place_working_picture();
    const double scale = full_picture_scale();
    composite_centred(image, int(gdk_pixbuf_get_width(image) * scale), int(gdk_pixbuf_get_height(image) * scale),
                      scale);
}

} // namespace

int turned_full_width()
{
    // An odd number of quarter turns swaps width and height.
    return editor.quarter_turns % 2 ? editor.full_height : editor.full_width;
}

double full_picture_scale()
{
    const double scale = editor.zoom_factor * editor.retouch.working_width / turned_full_width();
    // 100 % is the picture's own pixels, which a rounding must not turn into a scaling.
    return std::abs(scale - 1.0) < 1e-9 ? 1.0 : scale;
}

void compose_onto_display(GdkPixbuf *image)
{
    if (!image || !editor.display_buffer)
        return;
    place_working_picture();
    composite_centred(image, int(gdk_pixbuf_get_width(image) * editor.zoom_factor),
                      int(gdk_pixbuf_get_height(image) * editor.zoom_factor), editor.zoom_factor);
}

void recompose_display()
{
    GdkPixbuf *buffer = editor.display_buffer.get();
    if (!buffer)
        return;
    // Cleared first, so the expose handler does not compose the same state again.
    editor.display_stale = false;
    fill_pixbuf_rect(buffer, BACKGROUND_COLOUR.r, BACKGROUND_COLOUR.g, BACKGROUND_COLOUR.b,
                     BACKGROUND_COLOUR.a, editor.display_width, editor.display_height, 0);
    // Order matters: each later layer is composited over the earlier ones.
    const PreviewBuffers &retouch = editor.retouch;
    if (!editor.show_transformed)
        compose_onto_display(retouch.working_image.get());
    else if (exact_preview_current())
        compose_exact_picture(editor.exact_picture.get());
    else {
        // The working copy's retouch stands in until the exact picture arrives.
        compose_onto_display(retouch.transformed_image.get());
        // Requested on every recomposition until exact_preview_current is true.
        request_exact_preview();
    }
    if (editor.show_skin_selection)
        compose_onto_display(retouch.skin_overlay.get());
    // The faces whose skin the selection was learnt from, and the outlines of their features, which
    // the selection leaves out.
    if (editor.show_skin_selection && editor.selection_faces) {
        // Drawn with the working copy's zoom and offset so they sit on the picture, and directly
        // into the buffer after the overlay, so they stay on top.
        draw_face_outlines(buffer, editor.selection_faces->faces, editor.zoom_factor, editor.image_offset_x,
                           editor.image_offset_y);
        draw_landmarks(buffer, editor.selection_faces->landmarks, editor.zoom_factor, editor.image_offset_x,
                       editor.image_offset_y);
    }
}

bool replace_display_buffer(int width, int height)
{
    // The new buffer is made before the old one is dropped, so a failure leaves the canvas as it
    // was.
    PixbufPtr buffer = new_background_image(width, height);
    if (!buffer)
        return false;
    editor.display_buffer = std::move(buffer);
    editor.display_width = width;
    editor.display_height = height;
    return true;
}

void allocate_derived_buffers()
{
    // Made at the working size, not the zoomed size; configure and expose events grow it later.
    replace_display_buffer(editor.retouch.working_width, editor.retouch.working_height);
    allocate_retouch_buffers(editor.retouch);
    recompose_display();
}

void redraw_canvas()
{
    if (editor.canvas)
        gtk_widget_queue_draw(editor.canvas);
}

GdkRectangle visible_canvas_area()
{
    // Until the viewport is realized, the whole display stands in for the visible area.
    GtkWidget *viewport = editor.canvas_scroller ? gtk_bin_get_child(GTK_BIN(editor.canvas_scroller)) : nullptr;
    if (!viewport || !gtk_widget_get_realized(viewport))
        return {0, 0, editor.display_width, editor.display_height};
    GtkScrolledWindow *scroller = GTK_SCROLLED_WINDOW(editor.canvas_scroller);
    GtkAdjustment *horizontal = gtk_scrolled_window_get_hadjustment(scroller);
    GtkAdjustment *vertical = gtk_scrolled_window_get_vadjustment(scroller);
    // The scroll position is each adjustment's value and the visible extent its page size. Sizes
    // are at least 1, so a zoom computed from them is never 0.
    return {int(gtk_adjustment_get_value(horizontal)), int(gtk_adjustment_get_value(vertical)),
            std::max(1, int(gtk_adjustment_get_page_size(horizontal))),
            std::max(1, int(gtk_adjustment_get_page_size(vertical)))};
}

namespace {

int zoomed_width()
{
    // At least 1 pixel, so view_centre never divides by zero.
    return std::max(1, int(editor.retouch.working_width * editor.zoom_factor));
}

int zoomed_height()
{
    return std::max(1, int(editor.retouch.working_height * editor.zoom_factor));
}

void scroll_to_centre(GtkAdjustment *adjustment, double centre)
{
    const double page = gtk_adjustment_get_page_size(adjustment);
    // The max keeps the bounds ordered for std::clamp when the page is larger than the range.
    // Example: upper 2000, page 500 and centre 1900 give 1650, which is clamped to 1500.
    const double highest = gtk_adjustment_get_upper(adjustment) - page;
    gtk_adjustment_set_value(adjustment, std::clamp(centre - page / 2, gtk_adjustment_get_lower(adjustment),
                                                    std::max(highest, gtk_adjustment_get_lower(adjustment))));
}

void scroll_to_pending_centre()
{
    if (!editor.canvas_scroller)
        return;
    GtkScrolledWindow *scroller = GTK_SCROLLED_WINDOW(editor.canvas_scroller);
    // pending_centre is a fraction of the picture: 0.5 of a 2000-pixel zoomed width, at offset
    // 100, is canvas x 1100.
    scroll_to_centre(gtk_scrolled_window_get_hadjustment(scroller),
                     editor.image_offset_x + editor.pending_centre.x * zoomed_width());
    scroll_to_centre(gtk_scrolled_window_get_vadjustment(scroller),
                     editor.image_offset_y + editor.pending_centre.y * zoomed_height());
}

// The canvas takes its new size in the toolkit's resize pass, which runs before idle calls of
// this priority: a centre still waiting then is for a size that did not change.
gboolean forget_pending_centre(gpointer)
{
    editor.centre_pending = false;
    // Returning FALSE removes the idle source after this one call.
    return FALSE;
}

} // namespace

PicturePoint view_centre()
{
    const GdkRectangle area = visible_canvas_area();
    // Example: a visible area at x 500 with width 400 has its middle at 700; with offset 100 and
    // zoomed width 1200 that is 0.5.
    return {std::clamp((area.x + area.width / 2.0 - editor.image_offset_x) / zoomed_width(), 0.0, 1.0),
            std::clamp((area.y + area.height / 2.0 - editor.image_offset_y) / zoomed_height(), 0.0, 1.0)};
}

void centre_view_on(PicturePoint point)
{
    editor.pending_centre = point;
    scroll_to_pending_centre();
    // Only one idle call is queued however often this runs first, because centre_pending is tested
    // before it is set.
    if (!editor.centre_pending)
        g_idle_add_full(G_PRIORITY_LOW, forget_pending_centre, nullptr, nullptr);
    editor.centre_pending = true;
}

bool size_canvas_to_picture()
{
    const GdkRectangle area = visible_canvas_area();
    // The canvas asks only for the zoomed size, while the buffer also covers any larger visible
    // area so the picture can be centred in it.
    if (!replace_display_buffer(std::max(area.width, zoomed_width()), std::max(area.height, zoomed_height())))
        return false;
    if (editor.canvas)
        gtk_widget_set_size_request(editor.canvas, zoomed_width(), zoomed_height());
    recompose_display();
    return true;
}

void fit_picture_to_view()
{
    const GdkRectangle area = visible_canvas_area();
    // The smaller ratio wins: a 1000 x 500 area over a 2000 x 2000 picture gives min(0.5, 0.25) =
    // 0.25.
    editor.zoom_factor = std::min(double(area.width) / editor.retouch.working_width,
                                  double(area.height) / editor.retouch.working_height);
    size_canvas_to_picture();
    centre_view_on({});
}

gboolean on_canvas_configure_event(GtkWidget *widget, GdkEventConfigure *, gpointer)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    editor.configured_canvas = widget;
    // Never smaller than the zoomed picture, so that it stays centred in what the canvas shows.
    replace_display_buffer(std::max(zoomed_width(), allocation.width), std::max(zoomed_height(), allocation.height));
    recompose_display();
    // A new size changes the scroll ranges, so a centre requested earlier is applied again.
    if (editor.centre_pending)
        scroll_to_pending_centre();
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
            editor.display_stale = true;
    }
    if (editor.display_stale)
        recompose_display();
    GdkPixbuf *buffer = editor.display_buffer.get();
    if (!buffer)
        return FALSE;
    // A buffer that could not grow stays smaller than the allocation: copy only what it holds.
    const GdkRectangle whole = {0, 0, gdk_pixbuf_get_width(buffer), gdk_pixbuf_get_height(buffer)};
    GdkRectangle area;
    if (!gdk_rectangle_intersect(&event->area, &whole, &area))
        return FALSE;
    const int rowstride = gdk_pixbuf_get_rowstride(buffer);
    // The offset counts 3 bytes per pixel, the packed RGB that gdk_draw_rgb_image_dithalign reads.
    const guchar *pixels =
        gdk_pixbuf_get_pixels(buffer) + std::ptrdiff_t(area.y) * rowstride + std::ptrdiff_t(area.x) * 3;
    // Aligning the dither at area.x, area.y ties the dither pattern to the buffer position across
    // partial exposes.
    gdk_draw_rgb_image_dithalign(gtk_widget_get_window(widget), gtk_widget_get_style(widget)->black_gc,
                                 area.x, area.y, area.width, area.height, GDK_RGB_DITHER_NORMAL,
                                 const_cast<guchar *>(pixels), rowstride, area.x, area.y);
    return FALSE;
}
