// Undo and redo of mask strokes.  No toolkit here: the history works on the two user masks.
//
// The history keeps a copy of both masks as they stood after the last recorded change.  After a
// stroke, the cells that differ from that copy give the changed box; its values before and after
// are kept run-length coded (filled outlines are long runs of equal values), so a record costs
// little even when the stroke spans the whole picture, and undo restores every value exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/pixel.h"
#include "core/probmap.h"

// At least this many strokes can be undone; older ones are forgotten.
constexpr std::size_t MAX_UNDO_STROKES = 100;

using MaskBox = PixelBox;

// Equal (add, remove) pairs in a row of the box, read row after row.
struct MaskRun {
    double add;
    double remove;
    std::uint32_t length;
};

struct MaskChange {
    MaskBox box;
    std::vector<MaskRun> before;
    std::vector<MaskRun> after;
};

struct MaskHistory {
    ProbMap committed_add; // both masks as of the last recorded change
    ProbMap committed_remove;
    std::deque<MaskChange> undo; // oldest first
    std::vector<MaskChange> redo; // the change undone last at the back
};

// Forgets every change and takes the masks as they are now as the starting point.  False after
// reporting when the copies cannot be allocated; the history then records nothing.
bool start_mask_history(MaskHistory &history, const ProbMap &add, const ProbMap &remove);

// Forgets every change and the recorded state, and frees the copies: a picture rebuilt at a large
// size need not copy masks nobody may paint.  `ensure_mask_history` takes them when a stroke begins.
void forget_mask_history(MaskHistory &history);

// Starts the history from the masks as they are now unless it already follows masks of their size.
bool ensure_mask_history(MaskHistory &history, const ProbMap &add, const ProbMap &remove);

// Records how the masks differ from the last recorded state, as one change that can be undone,
// and forgets the changes that could be redone.  False when nothing changed.
bool record_mask_change(MaskHistory &history, const ProbMap &add, const ProbMap &remove);

// Puts the masks back as they were before the latest change (or after the change undone last).
// False when there is nothing to undo (redo) or the masks no longer have the history's size.
bool undo_mask_change(MaskHistory &history, ProbMap &add, ProbMap &remove);
bool redo_mask_change(MaskHistory &history, ProbMap &add, ProbMap &remove);

bool can_undo_mask_change(const MaskHistory &history);
bool can_redo_mask_change(const MaskHistory &history);
