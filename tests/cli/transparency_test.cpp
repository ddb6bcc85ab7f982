// lumivell-retouch with cut-outs: the alpha channel is written unchanged where the type holds one,
// a JPEG or BMP gets the picture flattened over white and one line says so, and the colour stored
// under fully transparent pixels changes no visible pixel.
#include <gtest/gtest.h>

#include "cli_fixtures.h"

namespace {

constexpr int WIDTH = 96;
constexpr int HEIGHT = 72;

// Sample `sample` (0 R .. 3 A) of every pixel.
std::vector<int> samples_of(const GdkPixbuf *picture, int sample)
{
    std::vector<int> samples;
    const ImageView view = image_view(picture);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            samples.push_back(view.row(y)[x * view.channels + sample]);
    return samples;
}

TEST(Transparency, AlphaIsWrittenUnchangedWhereTheTypeHoldsIt)
{
    ScratchFolder scratch;
    const PixbufPtr cut_out = make_cut_out(WIDTH, HEIGHT, 0xdcaa8c);
    save_picture(cut_out.get(), scratch.path("cut-out.png"));
    for (const char *suffix : {".png", ".tif", ".ico"}) {
        const std::string output = scratch.path(std::string("out") + suffix);
        const RunResult run = run_retouch({scratch.path("cut-out.png"), "-o", output});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << suffix;
        const PixbufPtr written = read_picture(output);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(written.get())) << suffix;
        EXPECT_EQ(samples_of(written.get(), 3), samples_of(cut_out.get(), 3)) << suffix;
        // The colours are the engine's, the hidden ones among them unchanged.  GdkPixbuf reads a
        // TIFF's colours premultiplied by alpha: there only the opaque ones are as written.
        const bool premultiplied = std::string(suffix) == ".tif";
        const PixbufPtr expected = retouch_directly(cut_out.get(), {});
        const std::vector<int> alpha = samples_of(cut_out.get(), 3);
        for (int sample = 0; sample < 3; ++sample) {
            std::vector<int> got = samples_of(written.get(), sample);
            std::vector<int> wanted = samples_of(expected.get(), sample);
            for (std::size_t i = 0; premultiplied && i < alpha.size(); ++i)
                if (alpha[i] != 255)
                    got[i] = wanted[i] = 0;
            EXPECT_EQ(got, wanted) << suffix;
        }
    }
}

TEST(Transparency, JpegAndBmpGetThePictureFlattenedOverWhiteAndSaySo)
{
    ScratchFolder scratch;
    const PixbufPtr cut_out = make_cut_out(WIDTH, HEIGHT, 0x000000);
    save_picture(cut_out.get(), scratch.path("cut-out.png"));
    for (const char *suffix : {".bmp", ".jpg"}) {
        const std::string output = scratch.path(std::string("out") + suffix);
        const RunResult run = run_retouch({scratch.path("cut-out.png"), "-o", output});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find("cut-out.png: the transparent parts are flattened over white"), std::string::npos)
            << run.err;
        EXPECT_EQ(run_retouch({scratch.path("cut-out.png"), "-o", output, "--overwrite", "--quiet"}).err, "");
        const PixbufPtr written = read_picture(output);
        EXPECT_FALSE(gdk_pixbuf_get_has_alpha(written.get()));
        // Far right lies well inside the transparent part: white, also after JPEG's rounding.
        const Rgba corner = get_pixel(written.get(), WIDTH - 1, HEIGHT - 1);
        EXPECT_GE(std::min({corner.r, corner.g, corner.b}), 250) << suffix;
    }
    // The BMP holds the flattened colours exactly: colour * alpha + white * (255 - alpha), rounded.
    const PixbufPtr retouched = retouch_directly(cut_out.get(), {});
    const PixbufPtr bmp = read_picture(scratch.path("out.bmp"));
    for (int x : {0, WIDTH / 2, WIDTH - 1}) {
        const Rgba in = get_pixel(retouched.get(), x, HEIGHT / 2);
        const int alpha = get_pixel(cut_out.get(), x, HEIGHT / 2).a;
        const Rgba out = get_pixel(bmp.get(), x, HEIGHT / 2);
        EXPECT_EQ(out.r, (in.r * alpha + 255 * (255 - alpha) + 127) / 255) << x;
    }
}

TEST(Transparency, ColoursUnderTransparentPixelsChangeNoVisiblePixel)
{
    ScratchFolder scratch;
    save_picture(make_cut_out(WIDTH, HEIGHT, 0xdcaa8c).get(), scratch.path("skin-under.png"));
    save_picture(make_cut_out(WIDTH, HEIGHT, 0x000000).get(), scratch.path("black-under.png"));
    const RunResult run = run_retouch({scratch.path("skin-under.png"), scratch.path("black-under.png"), "-o",
                                       "%d/%s.bmp", "--quiet", "--threshold", "30"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Flattened, the hidden colours are gone: the files are the same.
    EXPECT_EQ(file_contents(scratch.path("skin-under.bmp")), file_contents(scratch.path("black-under.bmp")));
}

} // namespace
