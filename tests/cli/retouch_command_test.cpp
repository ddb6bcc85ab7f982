// lumivell-retouch IN -o OUT, run as a user runs it.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "cli_fixtures.h"
#include "retouch/full_retouch.h"
#include "retouch/params.h"

namespace {

using Arguments = std::vector<std::string>;

// Exit status 2, one line on standard error that names `culprit`, nothing written.
void expect_usage_error(const ScratchFolder &scratch, const Arguments &arguments,
                        const std::string &culprit)
{
    // The folder listing is taken before the run so that any file the failed run leaves behind,
    // even a partial one, shows up as a difference at the end.
    const std::vector<std::string> before = scratch.names();
    const RunResult run = run_retouch(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    // ASSERT stops this helper when there is not exactly one line, so the substring check below
    // never searches a multi-line dump.
    ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find(culprit), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(scratch.names(), before);
}

TEST(RetouchCommand, HelpListsEveryParameterWithItsDefault)
{
    const RunResult run = run_retouch({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("FILE..."), std::string::npos) << run.out;
    // Each fragment is searched for anywhere in the help text, so layout and order are free, and a
    // "(default N)" fragment is not tied to the option it follows.
    for (const char *line : {"--threshold=T",
                             "(default 50)",
                             "--smoothing=S",
                             "(default 10)",
                             "--distortion=D",
                             "(default 5)",
                             "--speed-up=P",
                             "(default 1)",
                             "--selection=PATTERN",
                             "--version",
                             "-o, --output",
                             "--overwrite",
                             "--preview",
                             "--faces",
                             "--add-mask=FILE",
                             "--remove-mask=FILE",
                             "--strip",
                             "--quality=Q",
                             "(default 92)",
                             "-j, --jobs=N",
                             "--progress",
                             "--quiet",
                             "Exit status",
                             "--method=classic|natural",
                             "(default classic)",
                             "--texture=X",
                             "(default 85)"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

TEST(RetouchCommand, Version)
{
    const RunResult run = run_retouch({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "lumivell-retouch 1.0\n");
    EXPECT_EQ(run.err, "");
}

TEST(RetouchCommand, WritesTheEnginesResult)
{
    struct Case {
        int width, height;
        bool alpha;
        Retouch settings;
    };
    // Cases cover the defaults ({}), odd sizes, alpha input and the one-pixel-wide edges 1x1 and
    // 1x17, where neighbourhood smoothing has no neighbours on one side.
    const Case cases[] = {
        {64, 48, false, {}},
        {37, 53, true, {}},
        {40, 30, false, {0, 3, 50, 1}},
        {40, 30, false, {20, 10, 5, 4}},
        {33, 21, false, {100, 100, 0, 2.5}},
        {1, 1, false, {0, 10, 50, 1}},
        {1, 17, true, {}},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        PixbufPtr photo = make_photo(c.width, c.height, c.alpha);
        save_picture(photo.get(), scratch.path("in.png"));
        const Retouch &s = c.settings;
        // std::to_string gives six decimals for floating values, e.g. 2.5 becomes "2.500000", so
        // the command must accept that form as well as whole numbers.
        const RunResult run = run_retouch(
            {scratch.path("in.png"), "-o", scratch.path("out.png"), "--threshold",
             std::to_string(s.threshold), "--smoothing", std::to_string(s.smoothing), "--distortion",
             std::to_string(s.distortion), "--speed-up", std::to_string(s.speed_up)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        // The reference is computed in-process from the same pixels with the same settings, so the
        // test checks that the command adds nothing to the engine rather than comparing against a
        // stored golden image.
        PixbufPtr expected = retouch_directly(photo.get(), s);
        PixbufPtr written = read_picture(scratch.path("out.png"));
        // Alpha must survive the round trip: an RGBA input must give an RGBA output, and an RGB
        // input an RGB output.
        EXPECT_EQ(gdk_pixbuf_get_has_alpha(written.get()), c.alpha);
        EXPECT_TRUE(same_pixels(expected.get(), written.get()))
            << c.width << " x " << c.height << (c.alpha ? " RGBA" : " RGB");
        // Only the input and the requested output may exist afterwards, which catches leftover
        // temporary files.
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"in.png", "out.png"}));
    }
}

TEST(RetouchCommand, TheRetouchChangesSkinAndDefaultsMatchTheEngine)
{
    ScratchFolder scratch;
    PixbufPtr photo = make_photo(80, 60, false);
    save_picture(photo.get(), scratch.path("in.png"));
    ASSERT_EQ(run_retouch({scratch.path("in.png"), "-o", scratch.path("out.png")}).status, 0);
    PixbufPtr written = read_picture(scratch.path("out.png"));
    EXPECT_TRUE(same_pixels(retouch_directly(photo.get(), {}).get(), written.get()));
    // Without this check an engine that returned its input unchanged would pass the default
    // comparison above.
    EXPECT_FALSE(same_pixels(photo.get(), written.get())) << "nothing was retouched";
}

// --method and --texture reach the engine, also with --preview; classic stays the default.
TEST(RetouchCommand, TheMethodAndItsTextureReachTheEngine)
{
    ScratchFolder scratch;
    PixbufPtr photo = make_photo(120, 90, false);
    save_picture(photo.get(), scratch.path("in.png"));
    // Every call adds --overwrite because out.png already exists from the earlier call. EXPECT is
    // used instead of ASSERT because gtest's ASSERT macros only work in functions that return
    // void.
    auto written = [&](const Arguments &options) {
        Arguments arguments = {scratch.path("in.png"), "-o", scratch.path("out.png"), "--overwrite"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult run = run_retouch(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        return read_picture(scratch.path("out.png"));
    };
    FullRetouchRequest request;
    request.picture = photo.get();
    // The test pairs value 1 for ParameterId::method with "--method natural", and texture 40 with
    // "--texture 40".
    request.values[std::size_t(ParameterId::method)] = 1;
    request.values[std::size_t(ParameterId::texture)] = 40;
    const FullRetouchResult natural = retouch_full_picture(request);
    ASSERT_TRUE(natural.ok);
    EXPECT_TRUE(
        same_pixels(natural.retouched.get(), written({"--method", "natural", "--texture", "40"}).get()));
    // The texture default is not 40, so leaving out --texture must change the natural result; this
    // shows that the option value, not a default, reached the engine.
    EXPECT_FALSE(same_pixels(natural.retouched.get(), written({"--method", "natural"}).get()));
    // An explicit classic method must give the same image as no --method at all, which pins
    // classic as the default.
    EXPECT_TRUE(same_pixels(written({"--method", "classic"}).get(), written({}).get()));
    // The preview path must also pass the method on; if natural were ignored there, both previews
    // would be the same.
    EXPECT_FALSE(
        same_pixels(written({"--preview", "--method", "natural"}).get(), written({"--preview"}).get()));
}

TEST(RetouchCommand, SelectionIsTheThresholdedWeightMapAsGreyPng)
{
    ScratchFolder scratch;
    PixbufPtr photo = make_photo(50, 40, false);
    save_picture(photo.get(), scratch.path("in.png"));
    // The selection suffix is upper-case .PNG and the main output is a JPEG, so the selection's
    // type comes from its own name and not from the main output.
    const RunResult run = run_retouch({scratch.path("in.png"), "-o", scratch.path("out.jpg"),
                                       "--selection", scratch.path("selection.PNG")});
    ASSERT_EQ(run.status, 0) << run.err;
    ProbMap weights;
    // Passing a ProbMap pointer makes the direct run also fill in the per-pixel weights that the
    // selection file should encode.
    retouch_directly(photo.get(), {}, &weights);
    gchar *bytes = nullptr;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents(scratch.path("selection.PNG").c_str(), &bytes, &size, nullptr));
    // By the PNG layout, the 8-byte signature plus the IHDR length, type, width and height fields
    // put bit depth at byte 24 and colour type at byte 25, so at least 26 bytes are needed to read
    // both.
    ASSERT_GT(size, 26u);
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], 0) << "colour type grey";
    g_free(bytes);
    PixbufPtr selection = read_picture(scratch.path("selection.PNG"));
    ASSERT_EQ(gdk_pixbuf_get_width(selection.get()), 50);
    ASSERT_EQ(gdk_pixbuf_get_height(selection.get()), 40);
    int selected = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const Rgba p = get_pixel(selection.get(), x, y);
            // A pixel is white only where the weight is exactly 1.0; every lower weight, however
            // close, must be black.
            const int expected = probmap_get(weights, x, y) == 1.0 ? 255 : 0;
            ASSERT_EQ(p.r, expected) << x << ", " << y;
            selected += expected == 255;
        }
    // Requiring some selected and some unselected pixels rules out an all-black or all-white map,
    // which would pass the per-pixel check only if the weights were uniform.
    EXPECT_GT(selected, 0);
    EXPECT_LT(selected, 50 * 40);
}

TEST(RetouchCommand, SuffixChoosesTheSavedType)
{
    struct Case {
        const char *name;
        const char *format;
    };
    // The suffix is matched without regard to case, and a name that is only ".jpg" still counts as
    // a JPEG suffix; format_of checks the written bytes, not the name.
    const Case cases[] = {
        {"Photo.JPG", "jpeg"}, {"photo.Jpeg", "jpeg"}, {"photo.jpg", "jpeg"}, {"photo.PNG", "png"},
        {"photo.ico", "ico"},  {"photo.Bmp", "bmp"},   {".jpg", "jpeg"},      {"photo.TIF", "tiff"},
        {"photo.tiff", "tiff"},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        save_picture(make_photo(24, 16, true).get(), scratch.path("in.png"));
        const RunResult run = run_retouch({scratch.path("in.png"), "-o", scratch.path(c.name)});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(format_of(scratch.path(c.name)), c.format) << c.name;
    }
}

TEST(RetouchCommand, UnsavableSuffixIsAUsageError)
{
    // "holiday.pics/photo" has a dot only in its folder part, so the suffix must be taken from the
    // last path component; the folder is created so the path itself is valid.
    for (const char *name : {"photo.jpg.txt", "holiday.pics/photo", "photo.", "photo", "photo.gif",
                             "photo.xpm", "photo.ras"}) {
        ScratchFolder scratch;
        save_picture(make_photo(8, 8, false).get(), scratch.path("in.png"));
        g_mkdir(scratch.path("holiday.pics").c_str(), 0700);
        expect_usage_error(scratch, {scratch.path("in.png"), "-o", scratch.path(name)}, name);
        // A second run checks the full list of valid suffixes in the message, on top of the name
        // that expect_usage_error already checks.
        EXPECT_NE(run_retouch({scratch.path("in.png"), "-o", scratch.path(name)}).err.find(
                      "valid suffixes for saving are jpeg, jpg, png, ico, bmp, tif or tiff."),
                  std::string::npos);
    }
}

TEST(RetouchCommand, BadOptionValuesAreUsageErrors)
{
    struct Case {
        const char *option;
        const char *value;
    };
    // The cases cover out-of-range, non-numeric, empty, nan, inf, overflowing ("1e400") and
    // trailing-junk values, plus values that must be whole numbers (quality 9.5) or names (method
    // "1").
    const Case cases[] = {
        {"--threshold", "101"},   {"--threshold", "-1"},  {"--threshold", "abc"},   {"--threshold", ""},
        {"--threshold", "nan"},   {"--threshold", "inf"}, {"--threshold", "1e400"}, {"--threshold", "50x"},
        {"--smoothing", "100.5"}, {"--distortion", "51"}, {"--speed-up", "0.5"},    {"--speed-up", "0"},
        {"--quality", "101"},     {"--quality", "9.5"},   {"--jobs", "0"},          {"-j", "two"},
        {"--method", "smooth"},   {"--method", "1"},      {"--method", ""},         {"--texture", "101"},
        {"--texture", "-1"},
    };
    ScratchFolder scratch;
    save_picture(make_photo(8, 8, false).get(), scratch.path("in.png"));
    // One folder serves every case because expect_usage_error already checks that each rejected
    // run leaves the listing unchanged.
    for (const Case &c : cases)
        expect_usage_error(scratch, {scratch.path("in.png"), "-o", scratch.path("out.png"), c.option,
                                     c.value},
                           c.option);
}

TEST(RetouchCommand, AcceptsValuesAtTheEndsOfTheRanges)
{
    ScratchFolder scratch;
    save_picture(make_photo(8, 8, false).get(), scratch.path("in.png"));
    // Both ends of each range are inclusive, and the =VALUE form is accepted. With the cases
    // above, speed-up 0.5 is rejected while 1 and 1000 pass.
    const RunResult run = run_retouch({scratch.path("in.png"), "-o", scratch.path("out.png"),
                                       "--threshold=0", "--smoothing=100", "--distortion=50",
                                       "--speed-up=1000"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(RetouchCommand, WrongUseIsAUsageError)
{
    ScratchFolder scratch;
    save_picture(make_photo(8, 8, false).get(), scratch.path("in.png"));
    expect_usage_error(scratch, {"--frobnicate", scratch.path("in.png"), "-o", scratch.path("o.png")},
                       "--frobnicate");
    expect_usage_error(scratch, {}, "no picture given");
    expect_usage_error(scratch, {scratch.path("in.png"), "-o"}, "-o");
    // A selection path with a .jpg suffix is rejected as a usage error before any work is done,
    // even though .jpg is valid for the main output.
    expect_usage_error(scratch, {scratch.path("in.png"), "-o", scratch.path("o.png"), "--selection",
                                 scratch.path("s.jpg")},
                       "s.jpg");
}

TEST(RetouchCommand, UnreadableInputFailsWithOneLineAndNoOutput)
{
    struct Case {
        const char *name;
        // A null pointer makes the case a folder and "" makes it an empty file, so that both take
        // the same path through the loop below.
        const char *contents; // null: a folder; "": an empty file
    };
    const Case cases[] = {
        {"empty.png", ""},
        {"text.png", "this is not a picture\n"},
        {"x.jpg", nullptr},
        {"truncated.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        if (c.contents)
            write_text(scratch.path(c.name), c.contents);
        else
            g_mkdir(scratch.path(c.name).c_str(), 0700);
        const RunResult run = run_retouch({scratch.path(c.name), "-o", scratch.path("out.png")});
        // Input that cannot be read exits with 1, unlike the usage errors, which exit with 2.
        EXPECT_EQ(run.status, 1) << c.name;
        ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
        // rfind with start position 0 tests for a prefix: the single line must begin with the
        // program name and the input path.
        EXPECT_EQ(run.err.rfind("lumivell-retouch: " + scratch.path(c.name) + ": ", 0), 0u) << run.err;
        // Only the input itself may remain; out.png must not have been created.
        EXPECT_EQ(scratch.names(), std::vector<std::string>{c.name});
    }
    ScratchFolder scratch;
    const RunResult missing = run_retouch({scratch.path("missing.png"), "-o", scratch.path("o.png")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.png"), std::string::npos);
    // A missing input also leaves the folder empty; nothing is written in its place.
    EXPECT_TRUE(scratch.names().empty());
}

TEST(RetouchCommand, UnwritableOutputFailsAndLeavesNothing)
{
    ScratchFolder scratch;
    save_picture(make_photo(8, 8, false).get(), scratch.path("in.png"));
    write_text(scratch.path("file.txt"), "x");
    g_mkdir(scratch.path("folder.png").c_str(), 0700);
    // The three outputs fail for different reasons: a missing parent folder, a parent that is a
    // regular file, and a target that is itself a folder.
    for (const char *output : {"no/such/folder/out.png", "file.txt/out.png", "folder.png"}) {
        const RunResult run = run_retouch({scratch.path("in.png"), "-o", scratch.path(output)});
        EXPECT_EQ(run.status, 1) << output;
        ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(output), std::string::npos) << run.err;
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"file.txt", "folder.png", "in.png"}));
    }
}

TEST(RetouchCommand, AFailedSaveKeepsTheOldFile)
{
    ScratchFolder scratch;
    // The 300-pixel width is chosen so that reading succeeds but saving to .ico fails, which gives
    // a save failure with valid input.
    save_picture(make_photo(300, 20, false).get(), scratch.path("in.png"));
    write_text(scratch.path("old.ico"), "old contents");
    const RunResult run =
        run_retouch({scratch.path("in.png"), "-o", scratch.path("old.ico"), "--overwrite"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("old.ico"), std::string::npos);
    gchar *contents = nullptr;
    ASSERT_TRUE(g_file_get_contents(scratch.path("old.ico").c_str(), &contents, nullptr, nullptr));
    // The earlier contents must stay whole after the failed overwrite, and the final listing shows
    // that no partial or temporary file stayed next to it.
    EXPECT_STREQ(contents, "old contents");
    g_free(contents);
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"in.png", "old.ico"}));
}

} // namespace
