/*
 * Tests the colour histogram model that rates how skin-like a pixel is. InjectedModel builds a
 * model from small hand-made histograms whose totals match the built-in data, so each expected
 * value is a worked example against known counts. probability_of asks skin_probability for one
 * colour, and skin_map_of runs compute_skin_map over a whole image. The map tests check that the
 * map is the probability times MAP_SCALE pixel for pixel, whatever the image's layout, and that
 * unsupported layouts are reported and leave the map alone. The last tests cover init_histogram
 * and only the broad properties of the built-in counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/pixel.h"
#include "core/probmap.h"
#include "recording_reporter.h"
#include "reference/whole_picture.h"
#include "skin/skin_model.h"

namespace {

// One colour as three 0 to 255 channel levels.
struct Colour {
    int r, g, b;
};

// Index of a cell in a flat histogram, with the blue bin varying fastest; if HISTOGRAM_BINS is 32,
// bins (27, 20, 16) give (27 * 32 + 20) * 32 + 16 = 28304.
constexpr int cell_index(int rb, int gb, int bb)
{
    return (rb * HISTOGRAM_BINS + gb) * HISTOGRAM_BINS + bb;
}

// Totals of the built-in data, which the worked examples are stated against.
constexpr std::uint32_t SKIN_TOTAL = 25'063'108;
// Both totals fit in 32 bits, as the histogram totals must.
constexpr std::uint32_t NON_SKIN_TOTAL = 256'614'922;

// One histogram cell by its three bins, with its count in each of the two histograms.
struct Cell {
    int rb, gb, bb;
    std::uint32_t skin, non_skin;
};

// With bins of eight levels, SKIN_TONE falls in the first cell, WHITE and BLACK in the corner
// cells, PURE_RED in (31, 0, 0) and ONLY_SKIN in (27, 4, 25).
const Cell NAMED_CELLS[] = {
    {27, 20, 16, 47'410, 11'547},   // the largest skin cell
    {31, 31, 31, 39'057, 9'733'950}, // white
    {0, 0, 0, 5'074, 7'455'906},     // black
    {31, 0, 0, 0, 1'200},            // pure red: never skin
    {27, 4, 25, 80, 0},              // never seen as non-skin
};
// The rest of each total goes here, a cell no test colour falls into.
constexpr int REMAINDER_CELL = cell_index(15, 31, 0);

// 220, 163 and 130 fall in bins 27, 20 and 16, the largest skin cell.
const Colour SKIN_TONE{220, 163, 130};
const Colour WHITE{255, 255, 255};
const Colour BLACK{0, 0, 0};
const Colour PURE_RED{255, 0, 0};
const Colour ONLY_SKIN{216, 32, 200};      // bins (27, 4, 25)
const Colour NEITHER{255, 0, 255};         // bins (31, 0, 31), empty in both histograms
const Colour BIN_NEIGHBOUR{215, 163, 130}; // bins (26, 20, 16), one red bin below SKIN_TONE

// Lays the colours out row by row at the given width; any colours past the last whole row are
// dropped.
PixbufPtr image_of(const std::vector<Colour> &colours, int width, bool has_alpha)
{
    const int height = int(colours.size()) / width;
    PixbufPtr image = new_image(width, height, has_alpha);
    for (int i = 0; i < int(colours.size()); ++i) {
        const Colour c = colours[i];
        // The alpha varies from pixel to pixel, so a map that read alpha as colour would differ
        // between the RGB and RGBA images.
        set_pixel_rgba(image.get(), i % width, i / width, c.r, c.g, c.b, (i * 37) % 256);
    }
    return image;
}

// Runs each test on small histograms of the test's own, made into the model the test classifies with.
class InjectedModel : public testing::Test {
protected:
    // Fills the named cells first, then gives the remainder cell whatever the totals still lack:
    // 25,063,108 - 91,621 = 24,971,487 skin and 256,614,922 - 17,202,603 = 239,412,319 non-skin.
    void SetUp() override
    {
        std::uint32_t skin_named = 0;
        std::uint32_t non_skin_named = 0;
        for (const Cell &cell : NAMED_CELLS) {
            skin_counts_[cell_index(cell.rb, cell.gb, cell.bb)] = cell.skin;
            non_skin_counts_[cell_index(cell.rb, cell.gb, cell.bb)] = cell.non_skin;
            skin_named += cell.skin;
            non_skin_named += cell.non_skin;
        }
        skin_counts_[REMAINDER_CELL] = SKIN_TOTAL - skin_named;
        non_skin_counts_[REMAINDER_CELL] = NON_SKIN_TOTAL - non_skin_named;
        // The model is built from the test's own counts, which live in the fixture's vectors for
        // the whole test.
        model_ = make_skin_model(skin_counts_.data(), non_skin_counts_.data());
        // If the totals differ, every worked probability would be off, so the test stops here.
        ASSERT_EQ(model_.skin.total, SKIN_TOTAL);
        ASSERT_EQ(model_.non_skin.total, NON_SKIN_TOTAL);
    }

    // The pixel is passed as three bytes, red first, the way compute_skin_map reads it from an
    // image.
    double probability_of(Colour colour) const
    {
        const guchar pixel[3] = {guchar(colour.r), guchar(colour.g), guchar(colour.b)};
        return skin_probability(pixel, model_.skin, model_.non_skin);
    }

    // Filling the map with -1 first shows that compute_skin_map writes every pixel, since no real
    // value is negative.
    std::vector<double> skin_map_of(const GdkPixbuf *image) const
    {
        ProbMap map;
        probmap_init(map, gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image));
        probmap_fill(map, -1.0);
        compute_skin_map(map, image, model_);
        return {map.values, map.values + map.size()};
    }

    SkinModel model_;

private:
    std::vector<std::uint32_t> skin_counts_ = std::vector<std::uint32_t>(HISTOGRAM_CELLS, 0);
    std::vector<std::uint32_t> non_skin_counts_ = std::vector<std::uint32_t>(HISTOGRAM_CELLS, 0);
};

// Probabilities run from 0 to 255. ONLY_SKIN, with no non-skin count, gets the top value 255, and
// 255 times MAP_SCALE equal to 0.99609375 makes MAP_SCALE 1/256. PURE_RED has no skin count and
// NEITHER has no count at all, and both score 0.
TEST_F(InjectedModel, WorkedExamples)
{
    struct Case {
        const char *name;
        Colour colour;
        double probability, probability_tolerance;
        double map_value, map_tolerance;
    };
    const Case cases[] = {
        {"skin tone", SKIN_TONE, 237.137, 5e-4, 0.92632, 5e-6},
        {"white", WHITE, 3.2659, 5e-5, 0.012757, 5e-7},
        {"black", BLACK, 0.55986, 5e-6, 0.0021870, 5e-8},
        {"skin cell 0", PURE_RED, 0.0, 0.0, 0.0, 0.0},
        {"non-skin cell 0", ONLY_SKIN, 255.0, 0.0, 0.99609375, 0.0},
        {"empty in both", NEITHER, 0.0, 0.0, 0.0, 0.0},
    };
    std::vector<Colour> colours;
    for (const Case &c : cases)
        colours.push_back(c.colour);
    // One row, one pixel per case, so map[i] belongs to cases[i].
    const PixbufPtr image = image_of(colours, int(colours.size()), false);
    const std::vector<double> map = skin_map_of(image.get());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_NEAR(probability_of(c.colour), c.probability, c.probability_tolerance) << c.name;
        EXPECT_NEAR(map[i], c.map_value, c.map_tolerance) << c.name;
        // Exact equality: the map holds the same product, not just a value near it.
        EXPECT_EQ(map[i], probability_of(c.colour) * MAP_SCALE) << c.name;
    }
}

TEST_F(InjectedModel, ColoursInTheSameBinsScoreTheSame)
{
    // Red 216 to 223, green 160 to 167 and blue 128 to 135 stay in bins 27, 20 and 16, so all
    // these colours share SKIN_TONE's cell.
    EXPECT_EQ(probability_of({216, 160, 128}), probability_of({223, 167, 135}));
    EXPECT_EQ(probability_of({216, 160, 128}), probability_of(SKIN_TONE));
    // 215 drops red into bin 26, a different cell, so the score changes.
    EXPECT_NE(probability_of(BIN_NEIGHBOUR), probability_of(SKIN_TONE));
}

// Pixels 4 bytes apart, alpha ignored; 5 pixels make rows with padding at the end.
TEST_F(InjectedModel, RgbaImageGivesTheSameMapAsRgb)
{
    const Colour palette[] = {SKIN_TONE, WHITE, BLACK, PURE_RED, ONLY_SKIN, NEITHER, BIN_NEIGHBOUR};
    std::vector<Colour> colours;
    // Stepping by 3 through seven colours visits every one of them, since 3 and 7 have no common
    // factor.
    for (int i = 0; i < 15; ++i)
        colours.push_back(palette[(i * 3) % std::size(palette)]);
    const PixbufPtr rgb = image_of(colours, 5, false);
    const PixbufPtr rgba = image_of(colours, 5, true);
    // Five RGB pixels take 15 bytes, and GdkPixbuf pads the row beyond that, so a map that stepped
    // by width * 3 instead of the rowstride would go wrong from the second row.
    ASSERT_GT(gdk_pixbuf_get_rowstride(rgb.get()), 5 * 3);

    // Every map entry must also match the single-colour probability times MAP_SCALE.
    const std::vector<double> rgb_map = skin_map_of(rgb.get());
    EXPECT_EQ(skin_map_of(rgba.get()), rgb_map);
    for (std::size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ(rgb_map[i], probability_of(colours[i]) * MAP_SCALE) << "pixel " << i;
}

// A pixbuf of a layout that GdkPixbuf never loads, over the caller's buffer.
PixbufPtr unusual_image(std::vector<guchar> &pixels, int channels, bool has_alpha, int bits)
{
    // Rows are not padded: 12 bytes for four 8-bit channels and 18 for three 16-bit ones.
    const int width = 3;
    const int height = 2;
    const int rowstride = width * channels * bits / 8;
    // Every byte is 100, so any map values that were written would be plain colour scores rather
    // than the 0.25 the test fills in.
    pixels.assign(std::size_t(rowstride) * height, 100);
    return PixbufPtr(GDK_PIXBUF(g_object_new(GDK_TYPE_PIXBUF, "colorspace", GDK_COLORSPACE_RGB, "n-channels",
                                             channels, "has-alpha", has_alpha, "bits-per-sample", bits, "width",
                                             width, "height", height, "rowstride", rowstride, "pixels",
                                             pixels.data(), nullptr)));
}

TEST_F(InjectedModel, ImageThatIsNot8BitRgbOrRgbaIsReportedAndLeavesTheMap)
{
    struct Case {
        const char *name;
        int channels;
        bool has_alpha;
        int bits;
    };
    const Case cases[] = {{"4 channels without alpha", 4, false, 8}, {"16 bits per sample", 3, false, 16}};
    for (const Case &c : cases) {
        std::vector<guchar> pixels;
        const PixbufPtr image = unusual_image(pixels, c.channels, c.has_alpha, c.bits);
        // These asserts confirm that the pixbuf really has the odd layout, so the report below is
        // due to the layout.
        ASSERT_EQ(gdk_pixbuf_get_n_channels(image.get()), c.channels) << c.name;
        ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(image.get()), c.bits) << c.name;

        ProbMap map;
        probmap_init(map, 3, 2);
        probmap_fill(map, 0.25);
        // The reporter records the reports made while it exists, for the check below.
        RecordingReporter reporter;
        compute_skin_map(map, image.get(), model_);
        EXPECT_EQ(reporter.reports(),
                  (std::vector<Report>{{ReportKind::error, "Cannot process Image. Not 8 bits per pixel. \n"}}))
            << c.name;
        // The map keeps its 0.25 fill: nothing is written for an image that cannot be read.
        EXPECT_TRUE(std::all_of(map.values, map.values + map.size(), [](double v) { return v == 0.25; }))
            << c.name;
    }
}

// init_histogram adds the counts to the total the histogram already holds: 5 + 3 + 4,000,000,000 =
// 4,000,000,008, which still fits in 32 bits.
TEST(InitHistogram, AddsEveryCellToTheTotal)
{
    std::vector<std::uint32_t> counts(HISTOGRAM_CELLS, 0);
    counts.front() = 3;
    counts.back() = 4'000'000'000u;
    SkinHistogram histogram{counts.data(), HISTOGRAM_BINS, HISTOGRAM_BINS, HISTOGRAM_BINS, 5};
    // 1 stands for success.
    EXPECT_EQ(init_histogram(histogram), 1);
    EXPECT_EQ(histogram.total, 4'000'000'008u);
}

// Without counts, init_histogram answers 0, reports the error and leaves the starting total of 7.
TEST(InitHistogram, WithoutCountsReportsAndKeepsTheTotal)
{
    SkinHistogram histogram{nullptr, HISTOGRAM_BINS, HISTOGRAM_BINS, HISTOGRAM_BINS, 7};
    RecordingReporter reporter;
    EXPECT_EQ(init_histogram(histogram), 0);
    EXPECT_EQ(histogram.total, 7u);
    EXPECT_EQ(reporter.reports(),
              (std::vector<Report>{{ReportKind::error, "Error when allocating memory for the skin histogram .\n"}}));
}

// Only what any sound skin data must satisfy: the data may be retrained at any time.
TEST(BuiltInModel, TotalsFitAndSkinToneOutscoresBlue)
{
    // skin_model_counts holds the skin cells first and the non-skin cells right after them,
    // HISTOGRAM_CELLS of each.
    SkinHistogram skin{skin_model_counts(), HISTOGRAM_BINS, HISTOGRAM_BINS, HISTOGRAM_BINS, 0};
    SkinHistogram non_skin{skin_model_counts() + HISTOGRAM_CELLS, HISTOGRAM_BINS, HISTOGRAM_BINS,
                           HISTOGRAM_BINS, 0};
    for (SkinHistogram *histogram : {&skin, &non_skin}) {
        // Summed in 64 bits, so a sum too large for the 32-bit total is caught rather than
        // wrapped.
        std::uint64_t sum = 0;
        for (int i = 0; i < HISTOGRAM_CELLS; ++i)
            sum += histogram->counts[i];
        EXPECT_GT(sum, 0u);
        EXPECT_LT(sum, std::uint64_t(1) << 32);
        ASSERT_EQ(init_histogram(*histogram), 1);
        EXPECT_EQ(histogram->total, sum);
    }
    const guchar skin_tone[3] = {220, 163, 130};
    const guchar blue[3] = {0, 0, 255};
    // Only an ordering is checked, so that retrained data still passes.
    EXPECT_GT(skin_probability(skin_tone, skin, non_skin), skin_probability(blue, skin, non_skin));
}

} // namespace
