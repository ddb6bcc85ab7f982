/*
 * Checks retouch_full_picture against the preview stages, which are run through a ReferencePreview
 * built on a working image of the picture's own size. The same request feeds both
 * retouch_with_stages and the engine; their RGB samples and selections must match. Further tests
 * pin the default retouch of a photo to a stored hash and show that an opaque alpha channel or a
 * second thread changes nothing. They also show that colours under fully transparent pixels take
 * no part, that a given model is used, that progress runs from 0 to 1 and can cancel at any
 * report, and that a request without a picture fails with one error report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "reference/whole_picture.h"
#include "retouch/full_retouch.h"
#include "retouch/pipeline.h"
#include "support/image_fixtures.h"
#include "recording_reporter.h"
#include "skin/skin_model.h"
#include "support/pictures.h"

namespace {

// What the stages give for a request: the transformed image, and one byte per weight-map cell (255
// where the cell is selected, else 0).
struct Expected {
    PixbufPtr retouched;
    std::vector<guint8> selection;
};

// 1.0 in the map wherever the mask, scaled nearest-neighbour to the map, is white.
void mark_white_cells(const GdkPixbuf *mask, ProbMap &map)
{
    // A mask of any size is resampled to the map's width and height. In the first case a 13 x 7
    // mask covers a 97 x 61 map, with each mask pixel spread over a block of cells.
    PixbufPtr scaled(gdk_pixbuf_scale_simple(mask, map.width, map.height, GDK_INTERP_NEAREST));
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const Rgba p = get_pixel(scaled.get(), x, y);
            if (p.r == 255 && p.g == 255 && p.b == 255)
                probmap_set(map, x, y, 1.0);
        }
}

// The retouch as the window's stages make it on a working image of the picture's own size.
Expected retouch_with_stages(const FullRetouchRequest &request)
{
    // Runs the preview stages in the order they need: settings from the request's values, then the
    // working image, then the marks of the masks, then skin selection, then the blend.
    ReferencePreview state;
    state.settings = retouch_settings(request.values);
    // The picture is copied, so the state owns its working image and the request's picture stays
    // unchanged for the engine's run.
    EXPECT_TRUE(set_working_image(state, PixbufPtr(gdk_pixbuf_copy(request.picture))));
    if (request.add_mask)
        mark_white_cells(request.add_mask, state.add_mask);
    if (request.remove_mask)
        mark_white_cells(request.remove_mask, state.remove_mask);
    // A request without a model falls back to the built-in one, which is the same fallback
    // TakesTheModelItIsGiven relies on.
    EXPECT_TRUE(update_skin_selection(state, request.model ? *request.model : builtin_skin_model()));
    EXPECT_TRUE(update_transformed_image(state));
    Expected expected{std::move(state.transformed_image), {}};
    // Only cells whose weight is exactly 1.0 count as selected; any fractional weight gives 0.
    for (std::size_t i = 0; i < state.weight_map.size(); ++i)
        expected.selection.push_back(state.weight_map.values[i] == 1.0 ? 255 : 0);
    return expected;
}

// A mask of its own size: white in a block, grey and black elsewhere.
PixbufPtr block_mask(int width, int height, int x0, int y0, int x1, int y1)
{
    // The background is grey, the block from (x0, y0) up to but not including (x1, y1) is white,
    // and pixel (0, 0) is black. Only the white cells are marked.
    PixbufPtr mask = make_plain(width, height, 0x808080ff);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            set_pixel_rgb(mask.get(), x, y, 255, 255, 255);
    set_pixel_rgb(mask.get(), 0, 0, 0, 0, 0);
    return mask;
}

ParameterValues values_of(double threshold, double smoothing, double distortion, double speed_up)
{
    // Every parameter not named here stays value-initialised to zero.
    ParameterValues values{};
    values[std::size_t(ParameterId::threshold)] = threshold;
    values[std::size_t(ParameterId::smoothing)] = smoothing;
    values[std::size_t(ParameterId::distortion)] = distortion;
    values[std::size_t(ParameterId::speed_up)] = speed_up;
    return values;
}

TEST(FullRetouch, GivesWhatTheStagesGive)
{
    struct Case {
        int width, height;
        bool alpha;
        ParameterValues values;
        bool masks;
    };
    // The cases include single-column and single-row pictures, pictures with and without alpha,
    // with and without masks, and thresholds of 0 and 100.
    const Case cases[] = {
        {97, 61, false, full_resolution_defaults(), false}, {40, 33, true, values_of(30, 25, 12.5, 2), true},
        {1, 17, false, values_of(0, 100, 50, 1), true},     {17, 1, true, values_of(100, 3, 0, 4), true},
        {23, 29, false, values_of(55, 10, 5, 16), true},
    };
    // Add mask: white over x 2 to 8 and y 1 to 4 of 13 x 7. Remove mask: white over x 0 to 3 and y
    // 3 to 8 of 5 x 9. Both are drawn at their own sizes, so the engine must resample them to each
    // picture.
    const PixbufPtr add = block_mask(13, 7, 2, 1, 9, 5);
    const PixbufPtr remove = block_mask(5, 9, 0, 3, 4, 9);
    for (const Case &c : cases) {
        const PixbufPtr picture = make_photo(c.width, c.height, c.alpha);
        FullRetouchRequest request;
        request.picture = picture.get();
        request.values = c.values;
        request.add_mask = c.masks ? add.get() : nullptr;
        request.remove_mask = c.masks ? remove.get() : nullptr;
        request.want_selection = true;
        const Expected expected = retouch_with_stages(request);
        const FullRetouchResult result = retouch_full_picture(request);
        ASSERT_TRUE(result.ok) << c.width << " x " << c.height;
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(gdk_pixbuf_get_has_alpha(result.retouched.get()), c.alpha);
        EXPECT_EQ(rgb_samples(expected.retouched.get()), rgb_samples(result.retouched.get()))
            << c.width << " x " << c.height;
        if (c.alpha) {
            // With alpha, the retouch must carry each pixel's alpha through unchanged.
            EXPECT_EQ(alpha_samples(result.retouched.get()), alpha_samples(picture.get()));
        }
        EXPECT_EQ(result.selection, expected.selection) << c.width << " x " << c.height;
    }
}

// FNV-1a over the R, G, B samples of every pixel.
std::uint64_t rgb_hash(const GdkPixbuf *image)
{
    // 64-bit FNV-1a offset basis and prime. Each sample lies in 0 to 255, so XOR-ing it in is the
    // same as XOR-ing in a byte.
    std::uint64_t hash = 14695981039346656037u;
    for (int sample : rgb_samples(image))
        hash = (hash ^ std::uint64_t(sample)) * 1099511628211u;
    return hash;
}

TEST(FullRetouch, KeepsTheRetouchOfThePhotoByteForByte)
{
    // The photograph's retouch with the defaults and the built-in model, as the engine has always
    // made it: any change to how the stages compute shows here.
    const PixbufPtr picture = make_photo(320, 240);
    FullRetouchRequest request;
    request.picture = picture.get();
    const FullRetouchResult result = retouch_full_picture(request);
    ASSERT_TRUE(result.ok);
    // Guards the stored hash against an engine that returns the picture as it was.
    EXPECT_NE(rgb_samples(result.retouched.get()), rgb_samples(picture.get()));
    EXPECT_EQ(rgb_hash(result.retouched.get()), 9926530529639239769u);
    // want_selection keeps its default here, and the result comes back with no selection.
    EXPECT_TRUE(result.selection.empty());
}

TEST(FullRetouch, AnOpaqueAlphaChannelChangesNoByte)
{
    const PixbufPtr photo = make_photo(320, 240);
    // The copy into the image with alpha must leave every alpha sample at 255, which the assertion
    // below checks. The RGB samples then equal the photo's, so the hash must be the same.
    const PixbufPtr opaque = make_plain(320, 240, 0, true);
    gdk_pixbuf_copy_area(photo.get(), 0, 0, 320, 240, opaque.get(), 0, 0);
    ASSERT_EQ(alpha_samples(opaque.get()), std::vector<int>(320 * 240, 255));
    // One and two threads must give the same bytes.
    for (int threads : {1, 2}) {
        FullRetouchRequest request;
        request.picture = opaque.get();
        request.threads = threads;
        const FullRetouchResult result = retouch_full_picture(request);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(rgb_hash(result.retouched.get()), 9926530529639239769u);
        EXPECT_EQ(alpha_samples(result.retouched.get()), alpha_samples(opaque.get()));
    }
}

// Two cut-outs that differ only in the colour under their fully transparent pixels (a skin colour
// and black) look the same after the retouch, and each keeps its hidden colour and its alpha.
TEST(FullRetouch, ColoursUnderTransparentPixelsTakeNoPart)
{
    const PixbufPtr skin_under = make_cut_out(160, 120, 0xdcaa8c);
    const PixbufPtr black_under = make_cut_out(160, 120, 0x000000);
    for (const ParameterValues &values : {full_resolution_defaults(), values_of(20, 30, 20, 1)}) {
        FullRetouchRequest request;
        request.values = values;
        request.want_selection = true;
        request.picture = skin_under.get();
        const FullRetouchResult first = retouch_full_picture(request);
        request.picture = black_under.get();
        const FullRetouchResult second = retouch_full_picture(request);
        ASSERT_TRUE(first.ok && second.ok);
        EXPECT_EQ(first.selection, second.selection);
        int changed = 0;
        // Each cut-out's result is checked against its own input and against the other cut-out's
        // result.
        for (const auto &[input, result] : {std::pair{skin_under.get(), &first}, {black_under.get(), &second}}) {
            EXPECT_EQ(alpha_samples(result->retouched.get()), alpha_samples(input));
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x) {
                    const Rgba in = get_pixel(input, x, y);
                    const Rgba out = get_pixel(result->retouched.get(), x, y);
                    const Rgba other = get_pixel((result == &first ? second : first).retouched.get(), x, y);
                    // Hidden pixels must keep their colour and stay unselected. Visible pixels
                    // must equal the other cut-out's, which shows the hidden colour reaches no
                    // visible pixel.
                    if (in.a == 0) {
                        ASSERT_TRUE(out.r == in.r && out.g == in.g && out.b == in.b) << x << ", " << y;
                        ASSERT_EQ(result->selection[std::size_t(y) * 160 + x], 0) << x << ", " << y;
                    } else {
                        ASSERT_TRUE(out.r == other.r && out.g == other.g && out.b == other.b) << x << ", " << y;
                        changed += out.r != in.r || out.g != in.g || out.b != in.b;
                    }
                }
        }
        // If both results left every visible pixel as it was, matching them would show nothing.
        EXPECT_GT(changed, 0) << "the retouch changed nothing: the comparison proves nothing";
    }
}

TEST(FullRetouch, TakesTheModelItIsGiven)
{
    const auto [skin, non_skin] = random_histograms(11);
    const TestSkinModel model(skin, non_skin);
    const PixbufPtr picture = make_photo(45, 38);
    FullRetouchRequest request;
    request.picture = picture.get();
    request.model = &model.model;
    request.want_selection = true;
    const Expected expected = retouch_with_stages(request);
    const FullRetouchResult result = retouch_full_picture(request);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(same_pixels(expected.retouched.get(), result.retouched.get()));
    EXPECT_EQ(result.selection, expected.selection);

    request.model = nullptr;
    // The same request without a model takes the built-in one, and the selection must then differ
    // from the one the given model produced.
    EXPECT_NE(retouch_full_picture(request).selection, expected.selection);
}

TEST(FullRetouch, ReportsProgressAndCanBeCancelled)
{
    const PixbufPtr picture = make_photo(30, 20);
    FullRetouchRequest request;
    request.picture = picture.get();
    std::vector<double> seen;
    request.progress = [&](double done) {
        seen.push_back(done);
        return true;
    };
    EXPECT_TRUE(retouch_full_picture(request).ok);
    // There are at least two reports, the first is 0.0, the last is 1.0, and the values never
    // decrease.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    const RecordingReporter reporter;
    for (std::size_t stop_at = 0; stop_at + 1 < seen.size(); ++stop_at) {
        std::size_t calls = 0;
        // The first stop_at calls return true and call number stop_at + 1 returns false. stop_at
        // stops before the last report, so each earlier report in turn cancels the run.
        request.progress = [&](double) { return calls++ < stop_at; };
        const FullRetouchResult result = retouch_full_picture(request);
        EXPECT_FALSE(result.ok) << stop_at;
        EXPECT_TRUE(result.cancelled) << stop_at;
        EXPECT_FALSE(result.retouched) << stop_at;
        // The engine must stop at the first false and ask for no further progress.
        EXPECT_EQ(calls, stop_at + 1);
    }
    // A cancellation is not reported as an error or a warning.
    EXPECT_TRUE(reporter.reports().empty());
}

TEST(FullRetouch, WithoutAPictureReportsAndFails)
{
    const RecordingReporter reporter;
    // An empty request has no picture; the engine fails without counting it as cancelled and files
    // one error report.
    const FullRetouchResult result = retouch_full_picture({});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    ASSERT_EQ(reporter.reports().size(), 1u);
    EXPECT_EQ(reporter.reports().front().kind, ReportKind::error);
}

} // namespace
