/*
 * Keeps the mask undo history in step with painting and the Edit menu. A stroke needs
 * prepare_stroke_history before it marks the masks and record_stroke after it. Undo and redo put
 * the masks back, then rerun skin selection and the redraw. After any change, the undo and redo
 * items stay sensitive only while the history can step that way.
 */
#include "view/edit_commands.h"

#include "view/canvas.h"
#include "view/editor_state.h"
#include "view/picture_state.h"
#include "view/mask_history.h"

namespace {

void update_edit_items()
{
    if (editor.undo_item)
        gtk_widget_set_sensitive(editor.undo_item, can_undo_mask_change(editor.mask_history));
    if (editor.redo_item)
        gtk_widget_set_sensitive(editor.redo_item, can_redo_mask_change(editor.mask_history));
}

void show_changed_masks()
{
    set_unsaved_work(true);
    retouch_inputs_changed();
    update_edit_items();
    update_skin_selection();
    if (editor.show_transformed)
        update_transformed_image();
    recompose_display();
    redraw_canvas();
}

} // namespace

void restart_stroke_history()
{
    forget_mask_history(editor.mask_history);
    update_edit_items();
}

void prepare_stroke_history()
{
    ensure_mask_history(editor.mask_history, editor.retouch.add_mask, editor.retouch.remove_mask);
}

void record_stroke()
{
    // The masks changed even when the history could not keep the stroke.
    retouch_inputs_changed();
    // Only a stroke the history kept counts as unsaved work.
    if (record_mask_change(editor.mask_history, editor.retouch.add_mask, editor.retouch.remove_mask))
        set_unsaved_work(true);
    update_edit_items();
}

void on_undo_item_activate(GtkMenuItem *, gpointer)
{
    if (undo_mask_change(editor.mask_history, editor.retouch.add_mask, editor.retouch.remove_mask))
        show_changed_masks();
}

void on_redo_item_activate(GtkMenuItem *, gpointer)
{
    if (redo_mask_change(editor.mask_history, editor.retouch.add_mask, editor.retouch.remove_mask))
        show_changed_masks();
}
