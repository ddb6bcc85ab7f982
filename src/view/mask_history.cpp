/*
 * Records mask strokes as before-and-after values of a changed box, measured against a kept copy
 * of both masks. At the end of a stroke, record_mask_change compares the live masks with the
 * copies. It finds the box of cells that differ, codes that box's old and new values as runs, and
 * brings the copies up to date. Undo and redo share one step that writes one side's runs into both
 * the live masks and the copies, so the two match again after each step. Every entry point first
 * checks that the masks still have the copies' size, so start or ensure must run after the masks
 * are resized.
 */
#include "view/mask_history.h"

#include <algorithm>
#include <cstring>

namespace {

bool same_size(const ProbMap &a, const ProbMap &b)
{
    return a.width == b.width && a.height == b.height;
}

// Re-initialises `to` at the source's size and skips the copy when the source has no cells.
bool copy_map(const ProbMap &from, ProbMap &to)
{
    if (!probmap_init(to, from.width, from.height))
        return false;
    if (from.size() > 0)
        std::memcpy(to.values, from.values, from.size() * sizeof(double));
    return true;
}

// The copies are checked only by size: forget_mask_history leaves them 0 x 0, so masks of any real
// size stop fitting until the history is started again.
bool history_fits(const MaskHistory &history, const ProbMap &add, const ProbMap &remove)
{
    return add.values && remove.values && same_size(history.committed_add, add) &&
           same_size(history.committed_remove, remove) && same_size(add, remove);
}

bool cell_differs(const MaskHistory &history, const ProbMap &add, const ProbMap &remove, std::size_t i)
{
    return add.values[i] != history.committed_add.values[i] ||
           remove.values[i] != history.committed_remove.values[i];
}

// The smallest box holding every cell that differs from the recorded state; empty when none does.
MaskBox changed_box(const MaskHistory &history, const ProbMap &add, const ProbMap &remove)
{
    // left and top start past the last cell and right and bottom at -1, so the first differing
    // cell sets all four. Rows are scanned downward, so bottom = y is enough, and right still -1
    // means no cell differed.
    int left = add.width, right = -1, top = add.height, bottom = -1;
    for (int y = 0; y < add.height; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(add.width);
        for (int x = 0; x < add.width; ++x) {
            if (!cell_differs(history, add, remove, row + std::size_t(x)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0)
        return {};
    // Example: differences at (3,2) and (5,4) give the box {3, 2, 3, 3}.
    return {left, top, right - left + 1, bottom - top + 1};
}

// A run carries on across the end of a box row, because the cells are read row after row. A
// 4-wide, 3-high box that is all (0.5, 0.5) gives one run of length 12.
std::vector<MaskRun> runs_of(const ProbMap &add, const ProbMap &remove, const MaskBox &box)
{
    std::vector<MaskRun> runs;
    for (int y = box.y; y < box.y + box.height; ++y) {
        const double *a = probmap_row(add, y) + box.x;
        const double *r = probmap_row(remove, y) + box.x;
        for (int x = 0; x < box.width; ++x) {
            if (!runs.empty() && runs.back().add == a[x] && runs.back().remove == r[x])
                ++runs.back().length;
            else
                runs.push_back({a[x], r[x], 1});
        }
    }
    return runs;
}

// Reads the runs in the same order that runs_of wrote them, so the runs must cover exactly width x
// height cells of the box. The iterator moves on when the current run's length is used up.
void write_runs(const std::vector<MaskRun> &runs, const MaskBox &box, ProbMap &add, ProbMap &remove)
{
    auto run = runs.begin();
    std::uint32_t used = 0;
    for (int y = box.y; y < box.y + box.height; ++y) {
        double *a = probmap_row(add, y) + box.x;
        double *r = probmap_row(remove, y) + box.x;
        for (int x = 0; x < box.width; ++x) {
            a[x] = run->add;
            r[x] = run->remove;
            if (++used == run->length) {
                ++run;
                used = 0;
            }
        }
    }
}

// The masks and the recorded state both take the values.
void apply_runs(MaskHistory &history, const std::vector<MaskRun> &runs, const MaskBox &box, ProbMap &add,
                ProbMap &remove)
{
    write_runs(runs, box, add, remove);
    write_runs(runs, box, history.committed_add, history.committed_remove);
}

} // namespace

bool start_mask_history(MaskHistory &history, const ProbMap &add, const ProbMap &remove)
{
    // The entries are cleared before copying, so a failed copy leaves no changes that refer to the
    // old state.
    history.undo.clear();
    history.redo.clear();
    if (copy_map(add, history.committed_add) && copy_map(remove, history.committed_remove))
        return true;
    // On failure the copies are freed and zeroed, so history_fits fails and nothing is recorded
    // until a later start succeeds.
    forget_mask_history(history);
    return false;
}

void forget_mask_history(MaskHistory &history)
{
    history.undo.clear();
    history.redo.clear();
    probmap_destroy(history.committed_add);
    probmap_destroy(history.committed_remove);
    history.committed_add.width = history.committed_add.height = 0;
    history.committed_remove.width = history.committed_remove.height = 0;
}

bool ensure_mask_history(MaskHistory &history, const ProbMap &add, const ProbMap &remove)
{
    // A history that fits keeps its entries. Otherwise it restarts from the current masks and
    // drops every change.
    return history_fits(history, add, remove) || start_mask_history(history, add, remove);
}

bool record_mask_change(MaskHistory &history, const ProbMap &add, const ProbMap &remove)
{
    if (!history_fits(history, add, remove))
        return false;
    const MaskBox box = changed_box(history, add, remove);
    if (box.width == 0)
        return false;
    // The "before" runs come from the copies, which still hold the values from before the stroke.
    // The "after" runs come from the live masks, and the next line moves the copies to that state.
    MaskChange change{box, runs_of(history.committed_add, history.committed_remove, box), runs_of(add, remove, box)};
    write_runs(change.after, box, history.committed_add, history.committed_remove);
    history.undo.push_back(std::move(change));
    // With 100 kept, the 101st record drops the oldest from the front of the deque.
    if (history.undo.size() > MAX_UNDO_STROKES)
        history.undo.pop_front();
    history.redo.clear();
    return true;
}

namespace {

// Takes the newest change off `from`, puts the masks as they stood on its `side` and keeps the
// change on `to`: undo and redo are the same step in opposite directions.
template <typename From, typename To>
bool step_history(MaskHistory &history, From &from, To &to, std::vector<MaskRun> MaskChange::*side, ProbMap &add,
                  ProbMap &remove)
{
    // When the masks were rebuilt at another size, the entry stays where it is and nothing is
    // written.
    if (from.empty() || !history_fits(history, add, remove))
        return false;
    MaskChange change = std::move(from.back());
    from.pop_back();
    // The copies take the values too, so the next record_mask_change compares against the restored
    // state.
    apply_runs(history, change.*side, change.box, add, remove);
    to.push_back(std::move(change));
    return true;
}

} // namespace

bool undo_mask_change(MaskHistory &history, ProbMap &add, ProbMap &remove)
{
    return step_history(history, history.undo, history.redo, &MaskChange::before, add, remove);
}

bool redo_mask_change(MaskHistory &history, ProbMap &add, ProbMap &remove)
{
    return step_history(history, history.redo, history.undo, &MaskChange::after, add, remove);
}

bool can_undo_mask_change(const MaskHistory &history)
{
    return !history.undo.empty();
}

bool can_redo_mask_change(const MaskHistory &history)
{
    return !history.redo.empty();
}
