/*
 * Checks the two retouch stages against step-by-step reference computations. Stage A is
 * update_skin_selection: from the working image, a skin model, a threshold and two masks it builds
 * a skin map, a 0/1 weight map and the selection overlay. Stage B is update_transformed_image: it
 * smooths the picture where the overlay selects and writes the smoothed and transformed images.
 * Each test builds a ReferencePreview with noisy_state, marks a selection or sets masks and
 * thresholds, runs one stage and compares samples, mostly bit for bit. It also checks that row
 * padding is never written and that buffers too large to allocate end in an error report, after
 * which both stages refuse to run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "reference/whole_picture.h"
#include "direct_reference.h"
#include "retouch/pipeline.h"
#include "retouch/smoothing.h"
#include "support/image_fixtures.h"
#include "recording_reporter.h"

namespace {

const Rgba TRANSPARENT = {0, 0, 0, 0};

// A state around a noisy working image of the given size and layout, rows padded everywhere.
ReferencePreview noisy_state(int width, int height, bool alpha, unsigned seed, int spread = 128)
{
    ReferencePreview state;
    // Each buffer gets a different last argument to padded_image, so the four buffers in one state
    // differ in layout and a stage that confuses them does not pass by chance.
    PixbufPtr working = padded_image(width, height, alpha, alpha ? 7 : 1);
    // The spread is passed straight through; StageB varies it over 5 and 128.
    fill_noise(working.get(), seed, 128, spread);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(set_working_image(state, std::move(working)));
    // The overlay and both output images are replaced by padded buffers, so padding_untouched can
    // check every buffer the stages write and not only the input.
    state.skin_overlay = padded_image(width, height, true, 4);
    state.smoothed_image = padded_image(width, height, false, 2);
    state.transformed_image = padded_image(width, height, false, 3);
    // Filling with 0 makes every overlay pixel transparent, so a fresh state starts with nothing
    // selected.
    gdk_pixbuf_fill(state.skin_overlay.get(), 0);
    return state;
}

void select_pixel(ReferencePreview &state, int x, int y)
{
    // Writes exactly the colour and alpha that is_selection_pixel accepts, so a pixel set here
    // counts as selected.
    set_pixel_rgba(state.skin_overlay.get(), x, y, SELECTION_COLOUR.r, SELECTION_COLOUR.g,
                   SELECTION_COLOUR.b, SELECTED_ALPHA);
}

// Selected blobs with unselected holes inside them, and stray single pixels.
void select_holey_blobs(ReferencePreview &state, unsigned seed)
{
    std::mt19937 random(seed);
    const int w = state.working_width;
    const int h = state.working_height;
    // The blob's centre may be anywhere in the image, and its radius runs from 1 to the longer
    // side, so some blobs cover the whole image and others only a corner.
    const int cx = int(random() % w), cy = int(random() % h);
    const int radius = 1 + int(random() % std::max(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // A fixed lattice of holes: (7x + 3y) % 5 == 0 holds at (0,0), (1,1) and (2,2), so
            // roughly one cell in five inside the blob stays unselected.
            const bool hole = (x * 7 + y * 3) % 5 == 0;
            // The stray-pixel draw happens only when the blob test fails, so how often the
            // generator is called depends on the blob; the result is still fixed for each seed.
            if ((d2 <= radius * radius && !hole) || random() % 9 == 0)
                select_pixel(state, x, y);
        }
}

bool is_selection_pixel(Rgba p)
{
    return p.r == SELECTION_COLOUR.r && p.g == SELECTION_COLOUR.g && p.b == SELECTION_COLOUR.b &&
           p.a == SELECTED_ALPHA;
}

bool is_transparent(Rgba p)
{
    return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0;
}

// Smoothing parameters and the radius of the selective smoothing they give.
struct RadiusCase {
    int smoothing;
    double speed_up;
    // The radius stage B is expected to use: the smoothing divided by the speed-up, truncated.
    int radius;
};
// Worked through: 10 / 4.0 = 2.5 gives 2, 10 / 1.0 gives 10, and 3 / 4.0 = 0.75 gives 0, so one
// case disables smoothing altogether.
const RadiusCase RADIUS_CASES[] = {{10, 4.0, 2}, {10, 1.0, 10}, {3, 4.0, 0}, {1, 1.0, 1}, {100, 1.0, 100}};

TEST(StageB, MatchesTheDirectComputationBitForBit)
{
    // The seed advances twice per case, so the noise and the selection each get their own stream
    // in every combination.
    unsigned seed = 1;
    // The sizes include a single pixel, a single column and a single row, where every window is
    // clipped at the edges.
    for (auto [width, height] : {std::pair{1, 1}, {1, 12}, {12, 1}, {5, 3}, {17, 13}, {40, 9}})
        for (bool alpha : {false, true})
            for (const RadiusCase &radius : RADIUS_CASES)
                for (int spread : {5, 128}) {
                    ReferencePreview state = noisy_state(width, height, alpha, seed++, spread);
                    select_holey_blobs(state, seed++);
                    set_smoothing(state, radius.smoothing, radius.speed_up);
                    // Cycles allowable_distortion through 0, 22.1 and 44.2 as the seed advances.
                    state.settings.allowable_distortion = (seed % 3) * 22.1;
                    // The reference is taken from the state before the stage runs, because the
                    // stage overwrites smoothed_image and transformed_image.
                    const StageBResult expected = direct_stage_b(state);
                    update_transformed_image(state);
                    ASSERT_EQ(rgb_samples(state.smoothed_image.get()), expected.smoothed)
                        << width << " x " << height << " alpha " << alpha << " smoothing "
                        << radius.smoothing << " / " << radius.speed_up;
                    ASSERT_EQ(rgb_samples(state.transformed_image.get()), expected.transformed)
                        << width << " x " << height << " alpha " << alpha << " smoothing "
                        << radius.smoothing << " / " << radius.speed_up;
                    // The inputs as well as the outputs must keep their row padding.
                    for (const PixbufPtr *image : {&state.working_image, &state.skin_overlay,
                                                   &state.smoothed_image, &state.transformed_image})
                        ASSERT_TRUE(padding_untouched(image->get()));
                }
}

TEST(StageB, SmoothingRadiusIsSmoothingOverSpeedUpTruncated)
{
    for (const RadiusCase &c : RADIUS_CASES) {
        // The same picture and selection are used for every case, so only the radius changes
        // between them.
        ReferencePreview state = noisy_state(23, 21, false, 77, 40);
        select_holey_blobs(state, 78);
        set_smoothing(state, c.smoothing, c.speed_up);
        update_transformed_image(state);

        // The weights are rebuilt from the overlay's alpha channel (channel 3), box-averaged with
        // WEIGHT_RADIUS, and the smoothed image must equal the reference smoothing with these
        // weights at the expected radius.
        ProbMap alpha;
        ASSERT_TRUE(probmap_from_channel(state.skin_overlay.get(), alpha, 3));
        const ProbMap weights = direct_box_mean(alpha, WEIGHT_RADIUS);
        EXPECT_EQ(rgb_samples(state.smoothed_image.get()),
                  direct_selective_smoothing(state.working_image.get(), c.radius, weights))
            << c.smoothing << " / " << c.speed_up;
        // At radius 0 nothing is smoothed, so the retouch must reproduce the picture.
        if (c.radius == 0) {
            EXPECT_EQ(rgb_samples(state.transformed_image.get()), rgb_samples(state.working_image.get()));
        }
    }
}

TEST(StageB, OnlyPixelsWithinTwoOfTheSelectionChange)
{
    ReferencePreview state = noisy_state(11, 11, false, 5, 128);
    state.settings.allowable_distortion = 442.0;
    select_pixel(state, 5, 5);
    update_transformed_image(state);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const Rgba in = get_pixel(state.working_image.get(), x, y);
            const Rgba out = get_pixel(state.transformed_image.get(), x, y);
            // Any pixel at Chebyshev distance 3 or more from (5,5) must keep its colour; only the
            // 5 x 5 square around the selected pixel may change.
            if (std::max(std::abs(x - 5), std::abs(y - 5)) >= 3) {
                ASSERT_TRUE(in.r == out.r && in.g == out.g && in.b == out.b) << x << ", " << y;
            }
        }
    const Rgba centre_in = get_pixel(state.working_image.get(), 5, 5);
    const Rgba centre_out = get_pixel(state.transformed_image.get(), 5, 5);
    // The centre must change, which relies on the noise from seed 5 giving it a colour different
    // from what smoothing produces there.
    EXPECT_FALSE(centre_in.r == centre_out.r && centre_in.g == centre_out.g && centre_in.b == centre_out.b);
}

TEST(StageB, WithoutASelectionTheRetouchIsThePicture)
{
    // noisy_state leaves the overlay transparent, so nothing is selected.
    ReferencePreview state = noisy_state(9, 4, true, 8);
    update_transformed_image(state);
    EXPECT_EQ(rgb_samples(state.transformed_image.get()), rgb_samples(state.working_image.get()));
}

// Stage A against its step-by-step definition: the skin map exactly, the selection exactly at
// every cell whose smoothed probability is not within rounding of the threshold.
void expect_stage_a_matches(ReferencePreview &state, const SkinModel &model)
{
    // The reference maps come from the picture alone and are computed before the stage writes into
    // the state.
    const StageAMaps maps = direct_stage_a_maps(state.working_image.get(), model);
    ASSERT_TRUE(update_skin_selection(state, model));
    // The skin map must agree exactly, with doubles compared by std::equal and no tolerance.
    ASSERT_TRUE(std::equal(maps.skin.values, maps.skin.values + maps.skin.size(), state.skin_map.values));
    int compared = 0;
    for (int y = 0; y < state.working_height; ++y)
        for (int x = 0; x < state.working_width; ++x) {
            const double mean = probmap_get(maps.mean, x, y);
            // A mean within 1e-12 of the threshold could fall on either side depending on
            // summation order, so such cells are skipped.
            if (std::abs(mean - state.settings.skin_threshold) < 1e-12)
                continue;
            ++compared;
            const bool selected = direct_selected(mean, state.settings.skin_threshold, probmap_get(state.add_mask, x, y),
                                                  probmap_get(state.remove_mask, x, y),
                                                  probmap_get(maps.visible, x, y) == 1.0);
            ASSERT_EQ(probmap_get(state.weight_map, x, y), selected ? 1.0 : 0.0) << x << ", " << y;
            const Rgba overlay = get_pixel(state.skin_overlay.get(), x, y);
            ASSERT_TRUE(selected ? is_selection_pixel(overlay) : is_transparent(overlay)) << x << ", " << y;
        }
    // Every cell must have been compared, so a chosen threshold that lands on a mean fails here
    // instead of quietly weakening the test.
    EXPECT_EQ(compared, state.working_width * state.working_height);
    EXPECT_TRUE(padding_untouched(state.skin_overlay.get()));
}

// A threshold halfway between two distinct neighbouring smoothed probabilities near the median,
// so that about half the cells are selected and none lies at the threshold.
double median_threshold(const GdkPixbuf *working, const SkinModel &model)
{
    const StageAMaps maps = direct_stage_a_maps(working, model);
    std::vector<double> means(maps.mean.values, maps.mean.values + maps.mean.size());
    std::sort(means.begin(), means.end());
    // Fallback when no gap between neighbouring means is found: half the lowest mean if it is
    // positive, else 0.5. With every mean equal to 0.4 this gives 0.2, selecting all cells; with
    // every mean 0 it gives 0.5, selecting none.
    double best = means.front() > 1e-9 ? means.front() / 2 : 0.5;
    std::size_t best_distance = means.size();
    for (std::size_t i = 1; i < means.size(); ++i) {
        // The distance of index i from the middle index size / 2, computed without going below
        // zero in unsigned arithmetic.
        const std::size_t distance = i > means.size() / 2 ? i - means.size() / 2 : means.size() / 2 - i;
        // Only real gaps count, and the one nearest the middle wins. For means {0.1, 0.3, 0.3,
        // 0.7} the middle is 2: index 1 gives 0.2 at distance 1, index 2 is no gap, and index 3 is
        // also at distance 1 but not closer, so the result is 0.2.
        if (means[i] - means[i - 1] > 1e-9 && distance < best_distance) {
            best = (means[i - 1] + means[i]) / 2;
            best_distance = distance;
        }
    }
    return best;
}

TEST(StageA, MatchesTheDirectComputation)
{
    const auto [skin, non_skin] = random_histograms(3);
    const TestSkinModel model(skin, non_skin);
    unsigned seed = 40;
    for (auto [width, height] : {std::pair{1, 1}, {1, 30}, {30, 1}, {8, 8}, {17, 18}, {45, 20}})
        for (bool alpha : {false, true}) {
            ReferencePreview state = noisy_state(width, height, alpha, seed++);
            std::mt19937 random(seed++);
            // With 0.5 listed twice, about half the mask cells get 0.5, a quarter get 0.0 and a
            // quarter get 1.0.
            const double marks[] = {0.0, 0.5, 0.5, 1.0};
            for (ProbMap *mask : {&state.add_mask, &state.remove_mask})
                for (std::size_t i = 0; i < mask->size(); ++i)
                    mask->values[i] = marks[random() % 4];
            // The threshold depends only on the picture and the model, not on the masks just
            // drawn.
            state.settings.skin_threshold = median_threshold(state.working_image.get(), model.model);
            SCOPED_TRACE(testing::Message() << width << " x " << height << " alpha " << alpha);
            expect_stage_a_matches(state, model.model);
        }
}

// Colours of the residue fixture and histograms that give them the probabilities whose running
// sums end a little below zero: three skin-like colours, then a colour never seen as skin.
TestSkinModel residue_model()
{
    std::vector<std::uint32_t> skin(HISTOGRAM_CELLS, 0), non_skin(HISTOGRAM_CELLS, 0);
    // Three reds are given both skin and non-skin counts.
    const int cells[] = {colour_cell(8, 0, 0), colour_cell(16, 0, 0), colour_cell(24, 0, 0)};
    const std::uint32_t skin_counts[] = {42, 10, 49};
    const std::uint32_t non_skin_counts[] = {42, 33, 50};
    for (int i = 0; i < 3; ++i) {
        skin[cells[i]] = skin_counts[i];
        non_skin[cells[i]] = non_skin_counts[i];
    }
    // Red 32 appears only as non-skin, so its colour is never seen as skin.
    non_skin[colour_cell(32, 0, 0)] = 100;
    // White pads both totals to 1000: skin is 42 + 10 + 49 = 101 plus 899, and non-skin is 42 + 33
    // + 50 + 100 = 225 plus 775.
    skin[colour_cell(255, 255, 255)] = 1000 - 101;
    non_skin[colour_cell(255, 255, 255)] = 1000 - 225;
    return TestSkinModel(std::move(skin), std::move(non_skin));
}

TEST(StageA, ThresholdZeroSelectsEveryCell)
{
    const TestSkinModel model = residue_model();
    for (auto [width, height] : {std::pair{40, 1}, {1, 40}}) {
        ReferencePreview state = noisy_state(width, height, false, 1);
        for (int i = 0; i < 40; ++i) {
            // The first three pixels get reds 8, 16 and 24 and all the others red 32, laid along a
            // row or a column depending on the shape.
            const int red = i < 3 ? 8 * (i + 1) : 32;
            set_pixel_rgb(state.working_image.get(), width == 1 ? 0 : i, width == 1 ? i : 0, red, 0, 0);
        }
        state.settings.skin_threshold = 0.0;
        update_skin_selection(state, model.model);
        const std::vector<double> skin(state.skin_map.values, state.skin_map.values + 40);
        // Guards the fixture: plain running sums over this skin map must dip below zero, or the
        // test below proves nothing.
        ASSERT_LT(lowest_plain_running_sum(skin, SKIN_MAP_RADIUS), 0.0) << "the fixture no longer shows the residue";
        for (int i = 0; i < 40; ++i) {
            // With threshold 0, every cell must be selected even though plain running sums go
            // negative, so no mean stage A computes may fall below 0.
            EXPECT_EQ(state.weight_map.values[i], 1.0) << i;
            EXPECT_TRUE(is_selection_pixel(get_pixel(state.skin_overlay.get(), width == 1 ? 0 : i, width == 1 ? i : 0)));
        }
    }

    const auto [skin, non_skin] = random_histograms(5);
    const TestSkinModel random_model(skin, non_skin);
    // Every cell but the fully transparent ones, which are never selected.
    ReferencePreview state = noisy_state(33, 21, true, 9);
    state.settings.skin_threshold = 0.0;
    update_skin_selection(state, random_model.model);
    int hidden = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 33; ++x) {
            const bool visible = get_pixel(state.working_image.get(), x, y).a != 0;
            hidden += !visible;
            EXPECT_EQ(probmap_get(state.weight_map, x, y), visible ? 1.0 : 0.0) << x << ", " << y;
        }
    EXPECT_GT(hidden, 0) << "the fixture no longer has fully transparent pixels";
}

TEST(StageA, MasksOverrideTheThreshold)
{
    const auto [skin, non_skin] = random_histograms(6);
    const TestSkinModel model(skin, non_skin);
    ReferencePreview state = noisy_state(6, 5, false, 10);

    // Threshold 1.0: the model selects nothing, so exactly the cells with add_mask 1.0 are
    // selected, whatever remove_mask holds there.
    state.settings.skin_threshold = 1.0;
    probmap_set(state.add_mask, 1, 1, 1.0);
    probmap_set(state.add_mask, 4, 3, 1.0);
    // (4,3) has both masks at 1.0 and must stay selected, so add_mask wins over remove_mask.
    probmap_set(state.remove_mask, 4, 3, 1.0);
    probmap_set(state.add_mask, 2, 2, 0.0);
    update_skin_selection(state, model.model);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool added = (x == 1 && y == 1) || (x == 4 && y == 3);
            EXPECT_EQ(probmap_get(state.weight_map, x, y), added ? 1.0 : 0.0) << x << ", " << y;
        }

    // Threshold 0: everything is selected except where remove_mask is exactly 1.0 and add_mask
    // is not; a remove_mask of 0.0 does not deselect.
    state.settings.skin_threshold = 0.0;
    probmap_set(state.remove_mask, 0, 0, 1.0);
    probmap_set(state.remove_mask, 5, 4, 0.0);
    update_skin_selection(state, model.model);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(probmap_get(state.weight_map, x, y), x == 0 && y == 0 ? 0.0 : 1.0) << x << ", " << y;
}

TEST(Stages, MissingBuffersEndInAReportAndNoHarm)
{
    const RecordingReporter reporter;
    ReferencePreview state;
    state.working_image = new_image(4, 4, false);
    // The declared working size is far larger than the 4 x 4 picture, so buffers for it cannot be
    // allocated.
    state.working_width = 200000;
    state.working_height = 200000;
    // Allocation must fail, and the first report recorded must be an error.
    EXPECT_FALSE(allocate_retouch_buffers(state));
    ASSERT_FALSE(reporter.reports().empty());
    EXPECT_EQ(reporter.reports().front().kind, ReportKind::error);
    // After the failure the buffers are not ready, and both stages return false instead of
    // running.
    EXPECT_FALSE(retouch_buffers_ready(state));
    EXPECT_FALSE(update_skin_selection(state, builtin_skin_model()));
    EXPECT_FALSE(update_transformed_image(state));

    // set_working_image must also refuse a 300000 x 300000 image, after which both stages still
    // refuse.
    EXPECT_FALSE(set_working_image(state, new_image(300000, 300000, true)));
    EXPECT_FALSE(update_skin_selection(state, builtin_skin_model()));
    EXPECT_FALSE(update_transformed_image(state));
}

} // namespace
