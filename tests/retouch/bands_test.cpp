#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "reference/whole_picture.h"
#include "retouch/bands.h"
#include "retouch/pipeline.h"
#include "retouch/smoothing.h"
#include "support/image_fixtures.h"

namespace {

// Everything the band engine hands out for one picture.
struct BandResult {
    std::vector<double> skin_map;
    std::vector<guint8> selection; // overlay alpha per pixel
    std::vector<int> smoothed;
    std::vector<int> transformed;

    bool operator==(const BandResult &) const = default;
};

struct BandCase {
    const GdkPixbuf *working;
    const SkinModel *model;
    double threshold;
    std::vector<guint8> marks; // FORCE_SKIN, FORCE_NON_SKIN or 0 per pixel
    int radius;
    double bound;
    RetouchMethod method = RetouchMethod::classic;
};

// The natural method's scales on the small fixtures: a unit of half a pixel, so that the grid has
// a cell a pixel wide and its filters reach about twenty rows, further than the short bands.
constexpr double FIXTURE_UNIT = 0.5;

enum class Stages {
    apart,    // one after the other, stage B reading the selection from an overlay, as the window runs them
    together, // in one run
    in_rows,  // in one run, the picture read and the retouched one written row by row
};

// The working picture read and the retouched one written in rows, as a file's decoder and encoder
// hand them over.
RowStream rows_of(const GdkPixbuf *working, const ImageView &retouched)
{
    RowStream stream;
    const ImageView picture = image_view(working);
    stream.width = picture.width;
    stream.height = picture.height;
    stream.channels = picture.channels;
    stream.read_row = [picture](int y, guchar *row) {
        std::copy_n(picture.row(y), std::size_t(picture.width) * picture.channels, row);
        return true;
    };
    const int channels = picture.channels;
    stream.write_rows = [retouched, channels](const std::function<const guchar *()> &next_row) {
        for (int y = 0; y < retouched.height; ++y) {
            const guchar *row = next_row();
            if (!row)
                return false;
            for (int x = 0; x < retouched.width; ++x)
                std::copy_n(row + std::size_t(x) * channels, channels,
                            retouched.row(y) + std::size_t(x) * retouched.channels);
        }
        return true;
    };
    return stream;
}

// A stream hands out the retouched rows with the working picture's channels: an RGB picture's
// have no alpha.
bool handed_out_without_alpha(const BandCase &c, Stages stages)
{
    return stages == Stages::in_rows && !gdk_pixbuf_get_has_alpha(c.working);
}

// The result as the stages hand it out.
BandResult as_handed_out(const BandCase &c, Stages stages, BandResult result)
{
    if (!handed_out_without_alpha(c, stages))
        return result;
    std::vector<int> rgb;
    for (std::size_t i = 0; i < result.transformed.size(); ++i)
        if (i % 4 != 3)
            rgb.push_back(result.transformed[i]);
    result.transformed = rgb;
    return result;
}

BandResult run_case(const BandCase &c, int band_rows, int threads, Stages stages)
{
    const bool streamed = stages != Stages::apart;
    const int w = gdk_pixbuf_get_width(c.working);
    const int h = gdk_pixbuf_get_height(c.working);
    BandResult result;
    result.skin_map.assign(std::size_t(w) * h, -1.0);
    result.selection.assign(std::size_t(w) * h, 99);
    SelectionBands selection;
    selection.model = c.model;
    selection.skin_map = result.skin_map.data();
    const auto marks_row = [&](int y, guint8 *marks) {
        std::copy_n(c.marks.begin() + std::ptrdiff_t(y) * w, w, marks);
    };
    selection.marks_row = marks_row;
    selection.selected_row = [&](int y, const guint8 *alpha) {
        std::copy_n(alpha, w, result.selection.begin() + std::ptrdiff_t(y) * w);
    };
    const PixbufPtr smoothed = padded_image(w, h, false, 2);
    const PixbufPtr transformed = padded_image(w, h, true, 1);
    BlendBands blend;
    blend.smoothed = image_view(smoothed.get());
    blend.transformed = image_view(transformed.get());
    if (!streamed)
        blend.marks_row = marks_row;
    BandRun run;
    run.settings.method = c.method;
    run.settings.natural_unit = FIXTURE_UNIT;
    run.settings.skin_threshold = c.threshold;
    run.settings.smoothing_radius = c.radius;
    run.settings.allowable_distortion = c.bound;
    run.working = image_view(c.working);
    run.band_rows = band_rows;
    run.threads = threads;
    run.selection = &selection;
    run.blend = streamed ? &blend : nullptr;
    const RowStream rows = rows_of(c.working, blend.transformed);
    if (stages == Stages::in_rows) {
        run.stream = &rows;
        run.working.pixels = nullptr;
    }
    EXPECT_EQ(run_bands(run), BandOutcome::done);
    if (!streamed) {
        const PixbufPtr overlay = padded_image(w, h, true, 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set_pixel_rgba(overlay.get(), x, y, 1, 2, 3, result.selection[std::size_t(y) * w + x]);
        blend.overlay = image_view(overlay.get());
        run.selection = nullptr;
        run.blend = &blend;
        EXPECT_EQ(run_bands(run), BandOutcome::done);
    }
    result.smoothed = rgb_samples(smoothed.get());
    result.transformed = handed_out_without_alpha(c, stages) ? rgb_samples(transformed.get())
                                                             : image_samples(transformed.get());
    EXPECT_TRUE(padding_untouched(smoothed.get()));
    EXPECT_TRUE(padding_untouched(transformed.get()));
    return result;
}

// The threshold halfway between two neighbouring distinct smoothed probabilities near the
// median, so that about half the picture is selected.
double median_threshold(const std::vector<double> &skin_map, int w, int h)
{
    std::vector<double> means;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            int count = 0;
            for (int v = std::max(0, y - SKIN_MAP_RADIUS); v <= std::min(h - 1, y + SKIN_MAP_RADIUS); ++v)
                for (int u = std::max(0, x - SKIN_MAP_RADIUS); u <= std::min(w - 1, x + SKIN_MAP_RADIUS);
                     ++u) {
                    sum += skin_map[std::size_t(v) * w + u];
                    ++count;
                }
            means.push_back(sum / count);
        }
    std::sort(means.begin(), means.end());
    const std::size_t middle = means.size() / 2;
    return middle > 0 ? (means[middle - 1] + means[middle]) / 2 : means[0];
}

TEST(Bands, AnyBandHeightAndThreadCountGiveTheWholePicturesBytes)
{
    const auto [skin, non_skin] = random_histograms(21);
    const TestSkinModel model(skin, non_skin);
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {1, 23}, {23, 1}, {2, 19}, {31, 17}, {9, 40}, {70, 33}, {13, 97}};
    unsigned seed = 100;
    for (RetouchMethod method : {RetouchMethod::classic, RetouchMethod::natural})
        for (Size size : sizes)
            for (bool alpha : {false, true})
                // The natural method has no smoothing radius of its own.
                for (int radius :
                     method == RetouchMethod::natural ? std::vector{0} : std::vector{0, 1, 2, 5, 60}) {
                    PixbufPtr working = padded_image(size.width, size.height, alpha, 5);
                    fill_noise(working.get(), seed++, 150, 90);
                    std::mt19937 random(seed++);
                    // Fully transparent pixels, which the stages leave out, here and there.
                    for (int y = 0; alpha && y < size.height; ++y)
                        for (int x = 0; x < size.width; ++x)
                            if (random() % 4 == 0)
                                gdk_pixbuf_get_pixels(working.get())[pixel_offset(working.get(), x, y) + 3] =
                                    0;
                    BandCase c{working.get(), &model.model, 0.0, {}, radius, 10.0 + radius * 7, method};
                    for (int i = 0; i < size.width * size.height; ++i)
                        c.marks.push_back(random() % 7 == 0   ? FORCE_SKIN
                                          : random() % 7 == 0 ? FORCE_NON_SKIN
                                                              : 0);
                    const BandResult whole = run_case(c, size.height, 1, Stages::apart);
                    c.threshold = median_threshold(whole.skin_map, size.width, size.height);
                    const BandResult expected = run_case(c, size.height, 1, Stages::apart);
                    for (int band_rows : {1, 2, 7, size.height})
                        for (int threads : {1, 2, 3})
                            for (Stages stages : {Stages::apart, Stages::together, Stages::in_rows})
                                ASSERT_EQ(run_case(c, band_rows, threads, stages),
                                          as_handed_out(c, stages, expected))
                                    << size.width << " x " << size.height << " alpha " << alpha << " radius "
                                    << radius << " method " << int(method) << " band " << band_rows
                                    << " threads " << threads << " stages " << int(stages);
                }
}

// Running sums of doubles keep rounding errors that depend on every row they have passed: the
// bands must carry them, not start afresh, for the selection to match at a threshold set right
// at a smoothed probability.
TEST(Bands, SelectionAtTheThresholdMatchesTheWholePicture)
{
    const auto [skin, non_skin] = random_histograms(5);
    const TestSkinModel model(skin, non_skin);
    PixbufPtr working = padded_image(41, 90, false, 0);
    fill_noise(working.get(), 9);
    BandCase c{working.get(), &model.model, 0.0, std::vector<guint8>(41 * 90, 0), 3, 30.0};
    const BandResult first = run_case(c, 90, 1, Stages::apart);
    // Thresholds at the stage's own means of a few cells far down the picture.
    for (int cell : {41 * 60 + 7, 41 * 75 + 30, 41 * 89 + 40}) {
        ProbMap map = map_of(41, 90, first.skin_map);
        ProbMap mean_map;
        probmap_init(mean_map, 41, 90);
        probmap_box_mean(map, mean_map, SKIN_MAP_RADIUS);
        c.threshold = mean_map.values[cell];
        const BandResult expected = run_case(c, 90, 1, Stages::apart);
        ASSERT_EQ(expected.selection[std::size_t(cell)], SELECTED_ALPHA);
        for (int band_rows : {1, 2, 7})
            for (int threads : {1, 2})
                for (Stages stages : {Stages::together, Stages::in_rows})
                    ASSERT_EQ(run_case(c, band_rows, threads, stages), as_handed_out(c, stages, expected))
                        << band_rows << " " << threads << " " << int(stages);
    }
}

TEST(Bands, ProgressRunsFromTheFirstBandToTheEndAndCanStop)
{
    const auto [skin, non_skin] = random_histograms(8);
    const TestSkinModel model(skin, non_skin);
    // Tall enough that the calling thread, busy with stage A while helpers finish the blocks,
    // reports several times before the last row.
    PixbufPtr working = padded_image(20, 400, false, 0);
    fill_noise(working.get(), 3);
    SelectionBands selection;
    selection.model = &model.model;
    const PixbufPtr transformed = new_image(20, 400, false);
    BlendBands blend;
    blend.transformed = image_view(transformed.get());
    BandRun run;
    run.settings.smoothing_radius = 4;
    run.working = image_view(working.get());
    run.selection = &selection;
    run.blend = &blend;
    run.band_rows = 8;
    std::vector<double> seen;
    run.progress = [&](double done) {
        seen.push_back(done);
        return true;
    };
    EXPECT_EQ(run_bands(run), BandOutcome::done);
    ASSERT_GT(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);

    int calls = 0;
    run.progress = [&](double) { return ++calls < 3; };
    EXPECT_EQ(run_bands(run), BandOutcome::cancelled);
    EXPECT_EQ(calls, 3);
}

// A picture taller than every ring the stream keeps, whose reading or writing fails part-way or
// whose caller stops it: the run ends on every thread count, failed or cancelled.
TEST(Bands, StreamedRowsStopWhenReadingOrWritingFailsOrTheCallerCancels)
{
    const auto [skin, non_skin] = random_histograms(4);
    const TestSkinModel model(skin, non_skin);
    PixbufPtr working = padded_image(30, 2000, false, 0);
    fill_noise(working.get(), 6);
    const PixbufPtr transformed = new_image(30, 2000, false);
    SelectionBands selection;
    selection.model = &model.model;
    BlendBands blend;
    struct Case {
        int bad_read, bad_write, stop_at_call;
        BandOutcome outcome;
    };
    const Case cases[] = {
        {-1, -1, -1, BandOutcome::done},     {1500, -1, -1, BandOutcome::failed},
        {0, -1, -1, BandOutcome::failed},    {-1, 700, -1, BandOutcome::failed},
        {-1, 1999, -1, BandOutcome::failed}, {-1, -1, 5, BandOutcome::cancelled},
    };
    for (const Case &c : cases)
        for (int threads : {1, 2, 4}) {
            RowStream rows = rows_of(working.get(), image_view(transformed.get()));
            const auto read = rows.read_row;
            rows.read_row = [&](int y, guchar *row) { return y != c.bad_read && read(y, row); };
            int written = 0;
            rows.write_rows = [&](const std::function<const guchar *()> &next_row) {
                for (; written < 2000; ++written)
                    if (written == c.bad_write || !next_row())
                        return false;
                return true;
            };
            BandRun run;
            run.settings.smoothing_radius = 6;
            run.working = image_view(working.get());
            run.working.pixels = nullptr;
            run.stream = &rows;
            run.selection = &selection;
            run.blend = &blend;
            run.threads = threads;
            run.band_rows = 8;
            int calls = 0;
            run.progress = [&](double) { return ++calls != c.stop_at_call; };
            EXPECT_EQ(run_bands(run), c.outcome) << c.bad_read << " " << c.bad_write << " " << threads;
            EXPECT_EQ(written == 2000, c.outcome == BandOutcome::done) << written;
        }
}

} // namespace
