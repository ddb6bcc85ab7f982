/*
 * Tests the 8-bit pixel helpers (offset, read, write), line drawing and quarter turns against
 * pictures whose bytes the test can inspect. TestImage builds a GdkPixbuf over a byte vector
 * filled with UNTOUCHED, so a test can see exactly which bytes a call wrote, padding included. A
 * RecordingReporter, while in scope, collects the error and warning reports the helpers make;
 * tests compare them with the exact texts. An access outside the picture is reported once per call
 * and writes nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/pixel.h"
#include "recording_reporter.h"

namespace {

// Every byte of a TestImage starts as this value. Tests write only other values, so a byte still
// equal to it was not written.
constexpr guchar UNTOUCHED = 0xAA;

// An 8-bit image over bytes the test owns, with a row length of the test's choice, so that the
// padding at the end of each row is visible to the test.
struct TestImage {
    // The pixbuf uses these bytes in place, with no destroy function. Members are destroyed in
    // reverse order, so `image` is released before `bytes`, which must stay declared first.
    std::vector<guchar> bytes;
    PixbufPtr image;
    int channels;
    int rowstride;

    // rowstride_ must be at least width times channels. For example, 5 RGB pixels need 15 bytes,
    // so a rowstride of 21 leaves 6 padding bytes at the end of each row.
    TestImage(int width, int height, bool has_alpha, int rowstride_)
        : bytes(std::size_t(rowstride_) * height, UNTOUCHED), channels(has_alpha ? 4 : 3), rowstride(rowstride_)
    {
        image.reset(gdk_pixbuf_new_from_data(bytes.data(), GDK_COLORSPACE_RGB, has_alpha, 8, width, height,
                                             rowstride, nullptr, nullptr));
    }

    std::vector<guchar> pixel_bytes(int x, int y) const
    {
        // The byte offset is y * rowstride + x * channels. For example, (1, 1) in an RGBA image
        // with rowstride 12 starts at byte 16.
        const auto start = bytes.begin() + y * rowstride + x * channels;
        return {start, start + channels};
    }
};

std::string out_of_bounds(int x, int y)
{
    // This is the exact text the pixel helpers report for a position outside the picture.
    return "Out of bounds error\nx = " + std::to_string(x) + "\ny = " + std::to_string(y) + "\n";
}

TEST(PixelOffset, RowstrideAndChannelsIncludingPaddedRows)
{
    struct Case {
        const char *name;
        bool has_alpha;
        int rowstride;
    };
    // Each rowstride leaves a different amount of padding after the 5 pixels. For example, "RGBA
    // padded" puts (3, 2) at 2 * 28 + 3 * 4 = 68, not at the unpadded 52.
    const Case cases[] = {{"RGB", false, 16}, {"RGB padded", false, 21}, {"RGBA", true, 20}, {"RGBA padded", true, 28}};
    for (const Case &c : cases) {
        TestImage t(5, 3, c.has_alpha, c.rowstride);
        RecordingReporter reporter;
        const int n = c.has_alpha ? 4 : 3;
        // The positions include the last pixel of a row and the first pixel of the next row, so a
        // wrong rowstride shows up.
        for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 1}, {3, 2}, {4, 2}})
            EXPECT_EQ(pixel_offset(t.image.get(), x, y), y * c.rowstride + x * n) << c.name << " " << x << ", " << y;
        // Offsets inside the picture make no report.
        EXPECT_TRUE(reporter.reports().empty()) << c.name;
    }
}

TEST(SetPixel, RgbaOnRgbWritesThreeBytesAndLeavesTheNextPixel)
{
    // 3 RGB pixels take 9 bytes, and rowstride 12 adds 3 bytes of padding.
    TestImage t(3, 2, false, 12);
    // The alpha argument 4 has no byte to go to in an RGB image. The neighbours on both sides stay
    // UNTOUCHED.
    set_pixel_rgba(t.image.get(), 1, 0, 1, 2, 3, 4);
    EXPECT_EQ(t.pixel_bytes(1, 0), (std::vector<guchar>{1, 2, 3}));
    EXPECT_EQ(t.pixel_bytes(0, 0), (std::vector<guchar>(3, UNTOUCHED)));
    EXPECT_EQ(t.pixel_bytes(2, 0), (std::vector<guchar>(3, UNTOUCHED)));
}

TEST(SetPixel, RgbaOnRgbaWritesFourBytes)
{
    TestImage t(3, 2, true, 12);
    set_pixel_rgba(t.image.get(), 1, 1, 1, 2, 3, 4);
    EXPECT_EQ(t.pixel_bytes(1, 1), (std::vector<guchar>{1, 2, 3, 4}));
    EXPECT_EQ(t.pixel_bytes(2, 1), (std::vector<guchar>(4, UNTOUCHED)));
}

TEST(SetPixel, RgbOnRgbaKeepsAlpha)
{
    TestImage t(3, 2, true, 12);
    set_pixel_rgb(t.image.get(), 2, 1, 10, 20, 30);
    EXPECT_EQ(t.pixel_bytes(2, 1), (std::vector<guchar>{10, 20, 30, UNTOUCHED}));
}

TEST(SetPixel, StoresTheLowEightBits)
{
    TestImage t(2, 1, true, 8);
    // Only the low byte is kept: 256 becomes 0, 300 becomes 44 and 511 becomes 255. The call
    // raises no report.
    set_pixel_rgba(t.image.get(), 0, 0, 256, 300, 255, 511);
    set_pixel_rgb(t.image.get(), 1, 0, 300, 256, 0);
    EXPECT_EQ(t.pixel_bytes(0, 0), (std::vector<guchar>{0, 44, 255, 255}));
    // set_pixel_rgb writes three bytes, so the alpha byte of pixel 1 stays UNTOUCHED.
    EXPECT_EQ(t.pixel_bytes(1, 0), (std::vector<guchar>{44, 0, 0, UNTOUCHED}));
}

TEST(GetPixel, ReadsTheLastPixelSilently)
{
    // Rowstride 16 gives each row 12 bytes of pixels and 4 of padding. The last pixel (2, 1)
    // starts at byte 24, near the end of the 32 bytes, and must still count as inside.
    TestImage t(3, 2, true, 16);
    set_pixel_rgba(t.image.get(), 2, 1, 9, 8, 7, 6);
    RecordingReporter reporter;
    const Rgba last = get_pixel(t.image.get(), 2, 1);
    EXPECT_EQ((std::vector<int>{last.r, last.g, last.b, last.a}), (std::vector<int>{9, 8, 7, 6}));
    EXPECT_TRUE(reporter.reports().empty());
}

TEST(GetPixel, AlphaOfAnRgbImageDoesNotComeFromTheNextPixel)
{
    // If get_pixel read a fourth byte for pixel 0 of this RGB image, it would take 4, the red of
    // pixel 1. It must give 255 instead.
    TestImage t(2, 1, false, 8);
    set_pixel_rgb(t.image.get(), 0, 0, 1, 2, 3);
    set_pixel_rgb(t.image.get(), 1, 0, 4, 5, 6);
    const Rgba first = get_pixel(t.image.get(), 0, 0);
    EXPECT_EQ((std::vector<int>{first.r, first.g, first.b, first.a}), (std::vector<int>{1, 2, 3, 255}));
}

// Each access outside the image is one error report and touches no byte, padding included.
TEST(PixelAccess, OutsideTheImageIsReportedAndTouchesNothing)
{
    for (bool has_alpha : {false, true}) {
        TestImage t(3, 2, has_alpha, 16);
        const std::vector<guchar> before = t.bytes;
        RecordingReporter reporter;
        // x = 3 equals the width, so it is the first column outside the picture. The read gives
        // all four samples as 0, alpha included.
        const Rgba read = get_pixel(t.image.get(), 3, 0);
        EXPECT_EQ((std::vector<int>{read.r, read.g, read.b, read.a}), (std::vector<int>{0, 0, 0, 0}));
        // y = 2 equals the height. pixel_offset signals this with -1.
        EXPECT_EQ(pixel_offset(t.image.get(), 0, 2), -1);
        set_pixel_rgb(t.image.get(), -1, 0, 1, 2, 3);
        set_pixel_rgba(t.image.get(), 0, -1, 1, 2, 3, 4);
        set_pixel_rgba(t.image.get(), 3, 1, 1, 2, 3, 4);
        EXPECT_EQ(t.bytes, before);
        // There is one report per call, in call order, each carrying the coordinates exactly as
        // they were passed.
        const std::vector<Report> expected = {{ReportKind::error, out_of_bounds(3, 0)},
                                              {ReportKind::error, out_of_bounds(0, 2)},
                                              {ReportKind::error, out_of_bounds(-1, 0)},
                                              {ReportKind::error, out_of_bounds(0, -1)},
                                              {ReportKind::error, out_of_bounds(3, 1)}};
        EXPECT_EQ(reporter.reports(), expected) << (has_alpha ? "RGBA" : "RGB");
    }
}

TEST(PixelAccess, SampleSizeOtherThanEightIsWarnedAndTheAccessGoesOn)
{
    // The buffer holds 2 rows of 2 pixels, with 3 samples of 2 bytes each: 24 bytes, with a
    // rowstride of 12.
    std::vector<guchar> bytes(2 * 6 * 2, 0);
    // The 16-bit pixbuf is built from its properties over the test's bytes, so no pixel data is
    // allocated.
    const PixbufPtr image(GDK_PIXBUF(g_object_new(GDK_TYPE_PIXBUF, "colorspace", GDK_COLORSPACE_RGB, "n-channels", 3,
                                                  "has-alpha", FALSE, "bits-per-sample", 16, "width", 2, "height", 2,
                                                  "rowstride", 12, "pixels", bytes.data(), nullptr)));
    RecordingReporter reporter;
    // The offset is still counted in 8-bit pixels: 1 * 12 + 1 * 3 = 15, not 12 + 1 * 6. The helper
    // only adds a warning and then goes on.
    EXPECT_EQ(pixel_offset(image.get(), 1, 1), 12 + 3);
    EXPECT_EQ(reporter.reports(), (std::vector<Report>{{ReportKind::warning, "WARNING 16 bits per channel\n"}}));
}

using Pixels = std::vector<std::pair<int, int>>;

// The pixels whose red sample the drawing changed, row by row.
Pixels drawn_pixels(const TestImage &t, int width, int height)
{
    // Only the red byte is checked. The drawings in these tests use red 0 or 255, and both differ
    // from UNTOUCHED.
    Pixels drawn;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (t.pixel_bytes(x, y)[0] != UNTOUCHED)
                drawn.emplace_back(x, y);
    return drawn;
}

TEST(DrawImageLine, WorkedExamples)
{
    struct Case {
        int x0, y0, x1, y1;
        Pixels expected;
    };
    // The start point is never drawn. A line of length zero draws nothing, and (0, 0) -> (4, 1) is
    // already on row 1 at its first step.
    const Case cases[] = {
        {10, 10, 10, 10, {}},
        {0, 0, 0, 3, {{0, 1}, {0, 2}, {0, 3}}},
        {0, 0, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    };
    for (const Case &c : cases) {
        TestImage t(12, 12, true, 48);
        // The colour arguments are opaque green, which the loop below checks on every drawn pixel.
        draw_image_line(t.image.get(), 0, 255, 0, 255, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(drawn_pixels(t, 12, 12), c.expected)
            << "(" << c.x0 << ", " << c.y0 << ") -> (" << c.x1 << ", " << c.y1 << ")";
        for (auto [x, y] : c.expected)
            EXPECT_EQ(t.pixel_bytes(x, y), (std::vector<guchar>{0, 255, 0, 255}));
    }
}

TEST(DrawImageLine, PastTheEdgeIsReportedPerPixelAndWritesNothingOutside)
{
    TestImage t(4, 3, false, 16);
    std::vector<guchar> expected_bytes = t.bytes;
    // The expected bytes are built by hand: red at (2, 1) and (3, 1), that is at byte 16 + 3x of
    // row 1.
    const guchar red[3] = {255, 0, 0};
    for (int x : {2, 3})
        std::copy_n(red, 3, expected_bytes.begin() + 16 + 3 * x);
    RecordingReporter reporter;
    // The line runs from (1, 1) to (6, 1) on a 4-wide picture. The start (1, 1) is skipped,
    // columns 2 and 3 are drawn, and columns 4 to 6 are each reported and not written.
    draw_image_line(t.image.get(), 255, 0, 0, 255, 1, 1, 6, 1);
    EXPECT_EQ(t.bytes, expected_bytes);
    const std::vector<Report> expected = {{ReportKind::error, out_of_bounds(4, 1)},
                                          {ReportKind::error, out_of_bounds(5, 1)},
                                          {ReportKind::error, out_of_bounds(6, 1)}};
    EXPECT_EQ(reporter.reports(), expected);
}

// Each quarter turn clockwise moves pixel (x, y) of a w x h picture to (h - 1 - y, x); alpha
// goes with its pixel, and any number of turns counts modulo four, negative ones anticlockwise.
TEST(TurnedClockwise, MovesEveryPixelWithItsAlphaByEachQuarterTurn)
{
    constexpr int WIDTH = 3;
    constexpr int HEIGHT = 2;
    for (const bool has_alpha : {false, true}) {
        PixbufPtr picture = new_image(WIDTH, HEIGHT, has_alpha);
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                set_pixel_rgba(picture.get(), x, y, 10 * x + y, 100 + x, 200 + y, 40 * x + 10 * y);
        for (const int turns : {-1, 0, 1, 2, 3, 4, 5}) {
            PixbufPtr turned = turned_clockwise(picture.get(), turns);
            ASSERT_TRUE(turned) << turns;
            // In C++, -1 % 4 is -1, so 4 is added before taking the remainder again. This maps -1
            // to 3 and 5 to 1.
            const int quarter = ((turns % 4) + 4) % 4;
            EXPECT_EQ(bool(gdk_pixbuf_get_has_alpha(turned.get())), has_alpha) << turns;
            // An odd number of quarter turns swaps the sides, so the 3 x 2 picture becomes 2 x 3.
            ASSERT_EQ(gdk_pixbuf_get_width(turned.get()), quarter % 2 ? HEIGHT : WIDTH) << turns;
            for (int y = 0; y < HEIGHT; ++y)
                for (int x = 0; x < WIDTH; ++x) {
                    int tx = x;
                    int ty = y;
                    int height = HEIGHT;
                    int width = WIDTH;
                    // The mapping (x, y) -> (h - 1 - y, x) is applied once per quarter turn, and
                    // the sides are swapped after each turn. For example, one turn moves (2, 0) to
                    // (1, 2).
                    for (int turn = 0; turn < quarter; ++turn) {
                        std::tie(tx, ty) = std::pair{height - 1 - ty, tx};
                        std::swap(width, height);
                    }
                    const Rgba expected = get_pixel(picture.get(), x, y);
                    const Rgba actual = get_pixel(turned.get(), tx, ty);
                    EXPECT_TRUE(expected.r == actual.r && expected.g == actual.g && expected.b == actual.b &&
                                expected.a == actual.a)
                        << turns << " turns, pixel (" << x << ", " << y << ")";
                }
        }
    }
}

TEST(TurnedClockwise, DropsAlphaWhenAskedAndKeepsTheColours)
{
    PixbufPtr picture = new_image(3, 2, true);
    // Pixel (2, 0) is fully transparent. One turn of the 3 x 2 picture moves it to (2 - 1 - 0, 2)
    // = (1, 2).
    set_pixel_rgba(picture.get(), 2, 0, 11, 22, 33, 0);
    PixbufPtr turned = turned_clockwise(picture.get(), 1, false);
    ASSERT_TRUE(turned);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(turned.get()));
    const Rgba corner = get_pixel(turned.get(), 1, 2);
    // With alpha dropped, the stored colour is kept as it is, not flattened, and the read gives
    // alpha 255.
    EXPECT_TRUE(corner.r == 11 && corner.g == 22 && corner.b == 33 && corner.a == 255);
}

TEST(TurnedClockwise, NoTurnIsThePictureItself)
{
    PixbufPtr picture = new_image(4, 2, false);
    // Four turns count as no turn, so the very same pixbuf comes back rather than a copy.
    const PixbufPtr turned = turned_clockwise(picture.get(), 4);
    EXPECT_EQ(turned.get(), picture.get());
}

} // namespace
