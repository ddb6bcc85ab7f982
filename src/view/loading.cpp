#include "view/loading.h"

#include <algorithm>
#include <cmath>

#include "core/i18n.h"
#include "retouch/preview.h"
#include "files/read_picture.h"
#include "core/report.h"
#include "view/canvas.h"
#include "view/edit_commands.h"
#include "view/editor_state.h"
#include "view/mask_transfer.h"
#include "view/picture_state.h"
#include "view/status_line.h"
#include "view/tool_labels.h"

void init_editor_state()
{
    PreviewBuffers &retouch = editor.retouch;
    retouch.working_width = BLANK_WIDTH;
    retouch.working_height = BLANK_HEIGHT;
    const double l = std::sqrt(editor_parameter(ParameterId::speed_up));
    editor.full_width = int(BLANK_WIDTH * l);
    editor.full_height = int(BLANK_HEIGHT * l);
    editor.full_image = new_background_image(editor.full_width, editor.full_height);
    editor.full_image_file.clear();
    editor.full_image_profile.clear();
    retouch.working_image = new_background_image(BLANK_WIDTH, BLANK_HEIGHT);
    editor.quarter_turns = 0;
    editor.unsaved_work = false;
    retouch_inputs_changed();
    allocate_derived_buffers();
    restart_stroke_history();
}

namespace {

// The reader's reason as a sentence of its own, ending in a full stop.
std::string as_sentence(std::string reason)
{
    if (!reason.empty() && !g_str_has_suffix(reason.c_str(), "."))
        reason += '.';
    return reason;
}

} // namespace

PixbufPtr read_image_file(const std::string &filename, std::string *icc_profile, std::vector<std::string> *notes)
{
    if (filename.empty())
        return nullptr;
    UprightPicture picture = read_upright_picture(filename, DEFAULT_MAX_MEGAPIXELS);
    const PictureFile &read = picture.read;
    if (read.status == ReadStatus::incomplete)
        reportf(ReportKind::warning, "Incomplete picture file: %s: %s\nShown is what could be read.\n",
                filename.c_str(), as_sentence(read.problem).c_str());
    else if (read.status != ReadStatus::complete)
        reportf(ReportKind::error, "Failed to load pixbuf file: %s: %s\n", filename.c_str(),
                read.problem.c_str());
    if (icc_profile)
        *icc_profile = read.icc_profile;
    if (notes)
        *notes = read.notes;
    if (read.picture && !picture.upright)
        reportf(ReportKind::error, "Not enough memory to turn the picture upright: %s\n", filename.c_str());
    return std::move(picture.upright);
}

void load_image_into_editor(const std::string &filename)
{
    BusyStatus busy(_("Opening the picture..."), BUSY_PIXELS);
    editor.full_image.reset();
    std::string icc_profile;
    std::vector<std::string> notes;
    editor.full_image = read_image_file(filename, &icc_profile, &notes);
    // The exact preview of the picture before is no longer current, even where no stage runs
    // (a working copy that cannot be made).
    retouch_inputs_changed();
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
        show_picture_state();
        redraw_canvas();
        return;
    }
    editor.full_image_file = filename;
    editor.full_image_profile = icc_profile;
    editor.full_width = gdk_pixbuf_get_width(editor.full_image.get());
    editor.full_height = gdk_pixbuf_get_height(editor.full_image.get());
    const PreviewFit fit =
        fit_preview(editor.full_width, editor.full_height, editor.display_width, editor.display_height);
    editor_parameter(ParameterId::speed_up) = fit.speed_up;
    editor.quarter_turns = 0;
    editor.unsaved_work = false;
    show_picture_state();
    rescale_working_image(editor_parameter(ParameterId::speed_up));
    editor.applied_speed_up = editor_parameter(ParameterId::speed_up);
    show_speed_up_on_control();
    editor.show_transformed = 0;
    editor.show_skin_selection = 0;
    update_original_label();
    update_show_skin_label();
    fit_picture_to_view();
    show_preview_radius();
    show_picture_notes(filename, notes);
    redraw_canvas();
}

void show_speed_up_on_control()
{
    GtkAdjustment *adjustment = editor.speed_adjustment;
    if (!adjustment)
        return;
    const double speed_up = editor_parameter(ParameterId::speed_up);
    if (speed_up > gtk_adjustment_get_upper(adjustment))
        gtk_adjustment_set_upper(adjustment, speed_up);
    gtk_adjustment_set_value(adjustment, speed_up);
}

namespace {

// The canvas asks for the unzoomed working size, so the scrolled window can reach all of it.
void request_canvas_size()
{
    if (editor.configured_canvas)
        gtk_widget_set_size_request(editor.configured_canvas, editor.display_width, editor.display_height);
}

} // namespace

namespace {

// The full picture at the speed-up, turned as the user turned the working picture.
PixbufPtr working_picture_for(double speed)
{
    PixbufPtr picture = editor.full_image ? scale_to_working_size(editor.full_image.get(), speed) : nullptr;
    return picture ? turned_clockwise(picture.get(), editor.quarter_turns, false) : nullptr;
}

// Makes the picture the working picture, with the masks given when they have its size and 0.5
// everywhere otherwise; the other working-size buffers are re-created when its size differs, and
// then it returns true.
bool take_working_picture(PixbufPtr picture, ProbMap add_mask, ProbMap remove_mask)
{
    PreviewBuffers &retouch = editor.retouch;
    const int old_width = retouch.working_width;
    const int old_height = retouch.working_height;
    retouch.working_image = std::move(picture);
    retouch.working_width = gdk_pixbuf_get_width(retouch.working_image.get());
    retouch.working_height = gdk_pixbuf_get_height(retouch.working_image.get());
    if (retouch.working_width == old_width && retouch.working_height == old_height &&
        retouch_buffers_ready(retouch)) {
        const bool given = add_mask.width == old_width && add_mask.height == old_height && add_mask.values &&
                           remove_mask.values && remove_mask.width == old_width && remove_mask.height == old_height;
        if (given) {
            retouch.add_mask = std::move(add_mask);
            retouch.remove_mask = std::move(remove_mask);
        } else {
            probmap_fill(retouch.add_mask, 0.5);
            probmap_fill(retouch.remove_mask, 0.5);
        }
        return false;
    }
    allocate_retouch_buffers(retouch, std::move(add_mask), std::move(remove_mask));
    return true;
}

// Stage A on the new working picture and a new stroke history.
void finish_rebuild()
{
    retouch_inputs_changed();
    update_skin_selection();
    restart_stroke_history();
}

} // namespace

void rescale_working_image(double speed)
{
    PreviewBuffers &retouch = editor.retouch;
    retouch.working_image.reset();
    PixbufPtr picture = working_picture_for(speed);
    if (!picture) {
        recompose_display();
        return;
    }
    if (take_working_picture(std::move(picture), ProbMap(), ProbMap()) &&
        replace_display_buffer(retouch.working_width, retouch.working_height))
        request_canvas_size();
    finish_rebuild();
    recompose_display();
}

bool rebuild_keeping_masks(double speed)
{
    PreviewBuffers &retouch = editor.retouch;
    PixbufPtr picture = working_picture_for(speed);
    if (!picture)
        return false;
    ProbMap add = std::move(retouch.add_mask);
    ProbMap remove = std::move(retouch.remove_mask);
    // Masks nobody painted are not scaled: like masks that cannot be carried over, they start
    // neutral at the new size.
    if (masks_neutral(add, remove) ||
        !scale_masks_nearest(add, remove, gdk_pixbuf_get_width(picture.get()), gdk_pixbuf_get_height(picture.get()))) {
        probmap_destroy(add);
        probmap_destroy(remove);
    }
    take_working_picture(std::move(picture), std::move(add), std::move(remove));
    finish_rebuild();
    return true;
}

void rotate_working_image()
{
    PreviewBuffers &retouch = editor.retouch;
    if (!retouch.working_image)
        return;
    PixbufPtr turned = turned_clockwise(retouch.working_image.get(), 1, false);
    if (!turned)
        return;
    ProbMap add = std::move(retouch.add_mask);
    ProbMap remove = std::move(retouch.remove_mask);
    std::swap(retouch.working_width, retouch.working_height);
    retouch.working_image = std::move(turned);
    editor.quarter_turns = (editor.quarter_turns + 1) % 4;
    if (!turn_masks_clockwise(add, remove)) {
        probmap_destroy(add); // the new buffers' masks start neutral
        probmap_destroy(remove);
    }
    retouch_inputs_changed();
    allocate_retouch_buffers(retouch, std::move(add), std::move(remove));
    restart_stroke_history();
}
