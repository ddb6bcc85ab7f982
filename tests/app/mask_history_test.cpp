// The stroke history and the carrying of masks to a new size or orientation, on plain maps.
#include <gtest/gtest.h>

#include "core/pixel.h"
#include "view/mask_history.h"
#include "view/mask_transfer.h"

namespace {

// The two maps a stroke writes together, as the editor keeps them.
struct Masks {
    ProbMap add;
    ProbMap remove;
};

// Both maps start at 0.5 everywhere, the neutral value the tests compare against. A failed init is
// reported but the maps are still returned.
Masks neutral_masks(int width, int height)
{
    Masks masks;
    EXPECT_TRUE(probmap_init(masks.add, width, height));
    EXPECT_TRUE(probmap_init(masks.remove, width, height));
    probmap_fill(masks.add, 0.5);
    probmap_fill(masks.remove, 0.5);
    return masks;
}

// A stroke's effect: the rectangle forced to skin (add) or to non-skin.
void paint(Masks &masks, int x0, int y0, int x1, int y1, bool add)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            probmap_set(masks.add, x, y, add ? 1.0 : 0.0);
            probmap_set(masks.remove, x, y, add ? 0.0 : 1.0);
        }
}

std::vector<double> values(const ProbMap &map)
{
    // Copies map.size() doubles, so a snapshot does not change when the map is edited later.
    return {map.values, map.values + map.size()};
}

struct Snapshot {
    std::vector<double> add;
    std::vector<double> remove;
    // The defaulted comparison checks every value of both maps exactly, so any difference after
    // undo or redo fails.
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const Masks &masks)
{
    return {values(masks.add), values(masks.remove)};
}

TEST(MaskHistory, UndoAndRedoRestoreEveryStateExactly)
{
    Masks masks = neutral_masks(40, 30);
    MaskHistory history;
    ASSERT_TRUE(start_mask_history(history, masks.add, masks.remove));
    EXPECT_FALSE(can_undo_mask_change(history));
    // states[i] is the state after i strokes; states[0] is the neutral start.
    std::vector<Snapshot> states = {snapshot(masks)};
    paint(masks, 2, 3, 20, 25, true);
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    states.push_back(snapshot(masks));
    paint(masks, 10, 0, 40, 10, false); // over part of the first: the last stroke wins
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    states.push_back(snapshot(masks));
    // The stroke covers only cell (39, 29), the last cell of the 40 x 30 maps.
    paint(masks, 39, 29, 40, 30, true); // a single corner cell
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    states.push_back(snapshot(masks));

    // Undoing step i must give back states[i - 1], down to the start.
    for (int i = 3; i > 0; --i) {
        ASSERT_TRUE(undo_mask_change(history, masks.add, masks.remove));
        EXPECT_EQ(snapshot(masks), states[i - 1]) << "undo to state " << i - 1;
    }
    // With nothing left to undo, the call returns false.
    EXPECT_FALSE(undo_mask_change(history, masks.add, masks.remove));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(redo_mask_change(history, masks.add, masks.remove));
        EXPECT_EQ(snapshot(masks), states[i]) << "redo to state " << i;
    }
    EXPECT_FALSE(redo_mask_change(history, masks.add, masks.remove));
}

TEST(MaskHistory, NoChangeRecordsNothingAndANewStrokeForgetsTheRedo)
{
    Masks masks = neutral_masks(10, 10);
    MaskHistory history;
    ASSERT_TRUE(start_mask_history(history, masks.add, masks.remove));
    // Recording when no cell changed returns false and adds no step.
    EXPECT_FALSE(record_mask_change(history, masks.add, masks.remove)) << "a click without a region";
    paint(masks, 0, 0, 5, 5, true);
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    ASSERT_TRUE(undo_mask_change(history, masks.add, masks.remove));
    EXPECT_TRUE(can_redo_mask_change(history));
    paint(masks, 5, 5, 10, 10, false);
    // A new stroke after an undo drops the redo step.
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    EXPECT_FALSE(can_redo_mask_change(history));
    // The first stroke is still undone, and the new one does not cover (0, 0).
    EXPECT_EQ(probmap_get(masks.add, 0, 0), 0.5);
}

TEST(MaskHistory, KeepsTheLatestStrokesUpToItsLimit)
{
    Masks masks = neutral_masks(MAX_UNDO_STROKES + 20, 2);
    MaskHistory history;
    ASSERT_TRUE(start_mask_history(history, masks.add, masks.remove));
    const int strokes = int(MAX_UNDO_STROKES) + 20;
    for (int i = 0; i < strokes; ++i) {
        // Stroke i paints only column i, adding skin on even i and removing it on odd i.
        paint(masks, i, 0, i + 1, 2, i % 2 == 0);
        ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    }
    int undone = 0;
    while (undo_mask_change(history, masks.add, masks.remove))
        ++undone;
    // Only the newest MAX_UNDO_STROKES strokes can be undone; the oldest 20 fall out of the
    // history.
    EXPECT_EQ(undone, int(MAX_UNDO_STROKES));
    EXPECT_GE(MAX_UNDO_STROKES, 50u);
    // The 20 oldest strokes stay; the others are undone.
    EXPECT_EQ(probmap_get(masks.add, 19, 0), 0.0);
    EXPECT_EQ(probmap_get(masks.add, 20, 0), 0.5);
}

TEST(MaskHistory, AWholePictureStrokeIsKeptInFewRuns)
{
    Masks masks = neutral_masks(2000, 1500);
    MaskHistory history;
    ASSERT_TRUE(start_mask_history(history, masks.add, masks.remove));
    paint(masks, 0, 0, 2000, 1500, true);
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    // The newest change's box covers the whole map. Every cell held the same pair before and the
    // same pair after, so each side is stored as a single entry, not as 3 million cells.
    const MaskChange &change = history.undo.back();
    EXPECT_EQ(change.box.width, 2000);
    EXPECT_EQ(change.box.height, 1500);
    EXPECT_EQ(change.before.size(), 1u);
    EXPECT_EQ(change.after.size(), 1u);
}

TEST(MaskHistory, MasksOfAnotherSizeAreLeftAlone)
{
    Masks masks = neutral_masks(10, 10);
    MaskHistory history;
    ASSERT_TRUE(start_mask_history(history, masks.add, masks.remove));
    paint(masks, 0, 0, 5, 5, true);
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    Masks other = neutral_masks(20, 10);
    // A history started on 10 x 10 maps neither undoes into nor records from 20 x 10 maps; both
    // calls return false.
    EXPECT_FALSE(undo_mask_change(history, other.add, other.remove));
    EXPECT_FALSE(record_mask_change(history, other.add, other.remove));
}

// A forgotten history records nothing until a stroke takes the masks as they are then, and a
// history that already follows the masks keeps its starting state.
TEST(MaskHistory, AForgottenHistoryStartsFromTheMasksAtTheNextStroke)
{
    Masks masks = neutral_masks(12, 9);
    MaskHistory history;
    ASSERT_TRUE(start_mask_history(history, masks.add, masks.remove));
    paint(masks, 1, 1, 4, 4, true);
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    // After forget, a stroke is not recorded and returns false, because no starting state is held.
    forget_mask_history(history);
    EXPECT_FALSE(can_undo_mask_change(history));
    paint(masks, 5, 5, 8, 8, false);
    EXPECT_FALSE(record_mask_change(history, masks.add, masks.remove));

    const Snapshot before_stroke = snapshot(masks);
    // Ensure takes the masks as they are now as the starting state.
    ASSERT_TRUE(ensure_mask_history(history, masks.add, masks.remove));
    paint(masks, 2, 6, 10, 8, true);
    // The history already follows the masks, so this second ensure keeps the state from before the
    // stroke; that is why the undo goes back to before_stroke.
    ASSERT_TRUE(ensure_mask_history(history, masks.add, masks.remove));
    ASSERT_TRUE(record_mask_change(history, masks.add, masks.remove));
    ASSERT_TRUE(undo_mask_change(history, masks.add, masks.remove));
    EXPECT_EQ(snapshot(masks), before_stroke);
    EXPECT_FALSE(can_undo_mask_change(history));
}

// The masks as lumivell-retouch would read them: a picture scaled by nearest neighbour.
TEST(MaskTransfer, ScalingPicksTheCellsTheMaskPicturesScalingPicks)
{
    // Each entry gives old width, old height, new width, new height: enlarging, shrinking, the
    // same size, a 1 x 1 map and an off-by-one change.
    const int sizes[][4] = {{40, 30, 97, 71}, {97, 71, 40, 30}, {7, 5, 7, 5}, {1, 1, 13, 3}, {300, 200, 299, 201}};
    for (const auto &size : sizes) {
        Masks masks = neutral_masks(size[0], size[1]);
        PixbufPtr picture = new_image(size[0], size[1], false);
        ASSERT_TRUE(picture);
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                // (7x + 13y) % 3 gives 0, 1 or 2, which becomes the mask value 0, 0.5 or 1 and the
                // red channel 0, 100 or 200.
                const int code = (x * 7 + y * 13) % 3; // every cell tells where it came from
                const double value = code == 0 ? 0.0 : code == 1 ? 0.5 : 1.0;
                probmap_set(masks.add, x, y, value);
                probmap_set(masks.remove, x, y, 1.0 - value);
                set_pixel_rgb(picture.get(), x, y, code * 100, x % 256, y % 256);
            }
        ASSERT_TRUE(scale_masks_nearest(masks.add, masks.remove, size[2], size[3]));
        ASSERT_EQ(masks.add.width, size[2]);
        ASSERT_EQ(masks.remove.height, size[3]);
        // The picture scaled by nearest neighbour is the reference for which old cell each new
        // cell takes.
        PixbufPtr scaled(gdk_pixbuf_scale_simple(picture.get(), size[2], size[3], GDK_INTERP_NEAREST));
        for (int y = 0; y < size[3]; ++y)
            for (int x = 0; x < size[2]; ++x) {
                // Integer division by 100 turns red back into the code: 200 / 100 = 2, and 2 times
                // 0.5 is 1.0.
                const double expected = get_pixel(scaled.get(), x, y).r / 100 * 0.5;
                ASSERT_EQ(probmap_get(masks.add, x, y), expected) << x << ", " << y;
                ASSERT_EQ(probmap_get(masks.remove, x, y), 1.0 - expected);
            }
    }
}

TEST(MaskTransfer, TurningFollowsThePicture)
{
    Masks masks = neutral_masks(4, 3);
    // Only two cells differ from 0.5: add at the top-left corner and remove at the top-right
    // corner.
    probmap_set(masks.add, 0, 0, 1.0);   // top left
    probmap_set(masks.remove, 3, 0, 0.0); // top right
    ASSERT_TRUE(turn_masks_clockwise(masks.add, masks.remove));
    ASSERT_EQ(masks.add.width, 3);
    ASSERT_EQ(masks.add.height, 4);
    // A clockwise turn of a 4 x 3 map sends (x, y) to (2 - y, x): (0, 0) goes to (2, 0) and (3, 0)
    // to (2, 3).
    EXPECT_EQ(probmap_get(masks.add, 2, 0), 1.0);    // the top row became the right-hand column
    EXPECT_EQ(probmap_get(masks.remove, 2, 3), 0.0);
    // The new (0, 0) comes from the old bottom-left corner, which was never set.
    EXPECT_EQ(probmap_get(masks.add, 0, 0), 0.5);
    // Three more turns make four, which must restore both marked cells.
    for (int turn = 0; turn < 3; ++turn)
        ASSERT_TRUE(turn_masks_clockwise(masks.add, masks.remove));
    EXPECT_EQ(probmap_get(masks.add, 0, 0), 1.0);
    EXPECT_EQ(probmap_get(masks.remove, 3, 0), 0.0);
}

} // namespace
