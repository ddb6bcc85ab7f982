// The Edit menu: undo and redo of mask strokes.
#pragma once

#include <gtk/gtk.h>

// Starts a new history (after a load, a rebuild or a turn of the working picture), and updates the
// Edit menu.  The masks' starting state is taken when the first stroke begins.
void restart_stroke_history();
// Before a stroke marks the masks: takes their starting state if the history has none yet.
void prepare_stroke_history();
// Records the masks' change since the last recorded state as one stroke; marks unsaved work.
void record_stroke();

// Undo (Ctrl+Z) and redo (Ctrl+Shift+Z, Ctrl+Y): the masks as before or after the stroke, then
// the retouch the view needs, as after a stroke.
void on_undo_item_activate(GtkMenuItem *item, gpointer user_data);
void on_redo_item_activate(GtkMenuItem *item, gpointer user_data);
