#include "view/loading.h"

#include <algorithm>

#include "engine/preview.h"
#include "engine/read_picture.h"
#include "engine/report.h"
#include "view/canvas.h"
#include "view/editor_state.h"
#include "view/view_commands.h"

PixbufPtr read_image_file(const std::string &filename)
{
    if (filename.empty())
        return nullptr;
    PictureFile read = read_picture_file(filename, DEFAULT_MAX_MEGAPIXELS);
    if (read.status == ReadStatus::incomplete)
        reportf(ReportKind::warning, "Incomplete picture file: %s: %s\nShown is what could be read.\n",
                filename.c_str(), read.problem.c_str());
    else if (read.status != ReadStatus::complete)
        reportf(ReportKind::error, "Failed to load pixbuf file: %s: %s\n", filename.c_str(),
                read.problem.c_str());
    return std::move(read.picture);
}

void load_image_into_editor(const std::string &filename)
{
    editor.full_image.reset();
    editor.full_image = read_image_file(filename);
    if (!editor.full_image) {
        editor.retouch.working_image.reset();
        init_editor_state();
        // The view flags stay as they were: with the retouched picture on view it has to be
        // the blank picture's too, not memory never written.
        if (editor.show_transformed) {
            update_skin_selection();
            update_transformed_image();
            recompose_display();
        }
        redraw_canvas();
        return;
    }
    editor.full_width = gdk_pixbuf_get_width(editor.full_image.get());
    editor.full_height = gdk_pixbuf_get_height(editor.full_image.get());
    const PreviewFit fit =
        fit_preview(editor.full_width, editor.full_height, editor.display_width, editor.display_height);
    editor.retouch.speed_up = fit.speed_up;
    editor.zoom_factor = fit.zoom_factor;
    rescale_working_image(editor.retouch.speed_up);
    editor.applied_speed_up = editor.retouch.speed_up;
    show_speed_up_on_control();
    editor.show_transformed = 0;
    editor.show_skin_selection = 0;
    update_original_label();
    update_show_skin_label();
    redraw_canvas();
}

void show_speed_up_on_control()
{
    GtkAdjustment *adjustment = editor.speed_adjustment;
    if (!adjustment)
        return;
    const double speed_up = editor.retouch.speed_up;
    g_signal_handlers_block_by_func(adjustment, gpointer(on_speed_button_value_changed), nullptr);
    if (speed_up > gtk_adjustment_get_upper(adjustment))
        gtk_adjustment_set_upper(adjustment, speed_up);
    gtk_adjustment_set_value(adjustment, speed_up);
    g_signal_handlers_unblock_by_func(adjustment, gpointer(on_speed_button_value_changed), nullptr);
}

namespace {

// The canvas asks for the unzoomed working size, so the scrolled window can reach all of it.
void request_canvas_size()
{
    if (editor.configured_canvas)
        gtk_widget_set_size_request(editor.configured_canvas, editor.display_width, editor.display_height);
}

} // namespace

void rescale_working_image(double speed)
{
    RetouchState &retouch = editor.retouch;
    const int old_width = retouch.working_width;
    const int old_height = retouch.working_height;
    retouch.working_image.reset();
    retouch.working_image = editor.full_image ? scale_to_working_size(editor.full_image.get(), speed) : nullptr;
    if (!retouch.working_image) {
        recompose_display();
        return;
    }
    retouch.working_width = gdk_pixbuf_get_width(retouch.working_image.get());
    retouch.working_height = gdk_pixbuf_get_height(retouch.working_image.get());
    if (retouch.working_width != old_width || retouch.working_height != old_height ||
        !retouch_buffers_ready(retouch)) {
        allocate_retouch_buffers(retouch);
        if (replace_display_buffer(retouch.working_width, retouch.working_height))
            request_canvas_size();
    } else {
        probmap_fill(retouch.add_mask, 0.5);
        probmap_fill(retouch.remove_mask, 0.5);
    }
    update_skin_selection();
    recompose_display();
}

void rotate_working_image()
{
    RetouchState &retouch = editor.retouch;
    GdkPixbuf *source = retouch.working_image.get();
    if (!source || !is_8bit_rgb_or_rgba(source))
        return;
    const int width = retouch.working_width;
    const int height = retouch.working_height;
    PixbufPtr turned = new_image(height, width, false);
    if (!turned)
        return;
    const ImageView from = image_view(source);
    const ImageView to = image_view(turned.get());
    for (int y = 0; y < height; ++y) {
        const guchar *p = from.row(y);
        for (int x = 0; x < width; ++x, p += from.channels) {
            guchar *q = to.row(x) + std::ptrdiff_t(height - 1 - y) * 3;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
    std::swap(retouch.working_width, retouch.working_height);
    retouch.working_image = std::move(turned);
    allocate_derived_buffers();
}
