// lumivell-retouch FILE...: naming, refusal to overwrite, partial failure, preview, masks, progress.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <set>

#include <glib/gstdio.h>

#include "cli/batch.h"
#include "core/work_crew.h"
#include "cli_fixtures.h"
#include "retouch/preview.h"
#include "support/image_fixtures.h"

namespace {

using Names = std::vector<std::string>;

// Each case starts from an empty scratch folder and compares the whole sorted listing afterwards,
// so a missing output and a stray file both fail. The expected lists are in byte order, so
// "Photo..." comes before "a...". The cases show the default "-retouched" name keeping the input's
// extension, %d and %s filling in folder and stem, %% giving one literal percent sign, and a fixed
// -o name accepted for a single input.
TEST(BatchNaming, OutputNamesFromPatterns)
{
    struct Case {
        Names inputs;
        Names options;  // "@name" stands for that name in the scratch folder
        Names expected; // every name in the folder afterwards
    };
    const Case cases[] = {
        {{"a.png", "Photo.JPG"}, {}, {"Photo-retouched.JPG", "Photo.JPG", "a-retouched.png", "a.png"}},
        {{"b.gif"}, {}, {"b-retouched.png", "b.gif"}},
        {{"c.tif"}, {}, {"c-retouched.tif", "c.tif"}},
        {{"d.png", "e.png"}, {"-o", "%d/out-%s.jpg"}, {"d.png", "e.png", "out-d.jpg", "out-e.jpg"}},
        {{"f.png"}, {"-o", "%d/100%%-%s.bmp"}, {"100%-f.bmp", "f.png"}},
        {{"g.png"}, {"-o", "@single.png"}, {"g.png", "single.png"}},
        {{"h.png"}, {"--selection", "%d/%s-skin.png"}, {"h-retouched.png", "h-skin.png", "h.png"}},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        Names arguments;
        for (const std::string &input : c.inputs) {
            // The file's data matches its extension, so .JPG holds JPEG and .tif holds TIFF.
            const char *type = g_str_has_suffix(input.c_str(), ".JPG")   ? "jpeg"
                               : g_str_has_suffix(input.c_str(), ".tif") ? "tiff"
                                                                          : "png";
            save_picture(make_photo(12, 10, false).get(), scratch.path(input),
                         g_str_has_suffix(input.c_str(), ".gif") ? "png" : type);
            arguments.push_back(scratch.path(input));
        }
        for (const std::string &option : c.options)
            arguments.push_back(option[0] == '@' ? scratch.path(option.substr(1)) : option);
        const RunResult run = run_retouch(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(scratch.names(), c.expected) << c.inputs.front();
    }
}

// Usage errors end with status 2 and exactly one error line holding the culprit text. The cases
// cover a fixed -o name or --selection name with two inputs, an unknown field, an output type that
// cannot be saved, a selection that is not PNG, --speed-up together with --preview, and --add-mask
// with no file after it.
TEST(BatchNaming, UsageErrors)
{
    struct Case {
        Names arguments; // "IN" stands for the input picture
        const char *culprit;
    };
    const Case cases[] = {
        {{"IN", "IN2", "-o", "out.png"}, "needs %s or %d"},
        {{"IN", "-o", "%s-%x.png"}, "unknown field %x"},
        {{"IN", "-o", "%s.gif"}, "cannot save this type"},
        {{"IN", "-o", "%s"}, "cannot save this type"},
        {{"IN", "IN2", "--selection", "skin.png"}, "needs %s or %d"},
        {{"IN", "--selection", "%s.jpg"}, "written as PNG"},
        {{"IN", "--preview", "--speed-up", "4"}, "--speed-up"},
        {{"IN", "--add-mask"}, "--add-mask"},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        save_picture(make_photo(8, 8, false).get(), scratch.path("in.png"));
        save_picture(make_photo(8, 8, false).get(), scratch.path("in2.png"));
        Names arguments;
        for (const std::string &argument : c.arguments)
            arguments.push_back(argument == "IN"    ? scratch.path("in.png")
                                : argument == "IN2" ? scratch.path("in2.png")
                                                    : argument);
        const RunResult run = run_retouch(arguments);
        EXPECT_EQ(run.status, 2) << c.culprit;
        ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.culprit), std::string::npos) << run.err;
        // Only the two inputs remain, so a usage error stops the run before any picture is
        // written.
        EXPECT_EQ(scratch.names(), (Names{"in.png", "in2.png"}));
    }
}

// An existing output fails only its own picture (status 1, one error line) and keeps its bytes.
// The other input is still retouched, and --overwrite then replaces the file.
TEST(Batch, RefusesToOverwriteUnlessAsked)
{
    ScratchFolder scratch;
    PixbufPtr photo = make_photo(20, 16, false);
    save_picture(photo.get(), scratch.path("a.png"));
    save_picture(photo.get(), scratch.path("b.png"));
    // The file holds text, not a picture, so reading it back below shows whether it was left
    // alone.
    write_text(scratch.path("a-retouched.png"), "keep me");

    const RunResult refused = run_retouch({scratch.path("a.png"), scratch.path("b.png")});
    EXPECT_EQ(refused.status, 1);
    ASSERT_EQ(refused.error_lines().size(), 1u) << refused.err;
    EXPECT_NE(refused.err.find("a-retouched.png: already exists (--overwrite replaces it)"),
              std::string::npos)
        << refused.err;
    gchar *kept = nullptr;
    ASSERT_TRUE(g_file_get_contents(scratch.path("a-retouched.png").c_str(), &kept, nullptr, nullptr));
    EXPECT_STREQ(kept, "keep me");
    g_free(kept);
    // b is written even though a was refused: a refusal affects only its own picture.
    EXPECT_TRUE(same_pixels(retouch_directly(photo.get(), {}).get(),
                            read_picture(scratch.path("b-retouched.png")).get()));

    const RunResult replaced =
        run_retouch({scratch.path("a.png"), scratch.path("b.png"), "--overwrite"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(same_pixels(retouch_directly(photo.get(), {}).get(),
                            read_picture(scratch.path("a-retouched.png")).get()));
    // After --overwrite the folder holds only the two inputs and their two outputs.
    EXPECT_EQ(scratch.names(), (Names{"a-retouched.png", "a.png", "b-retouched.png", "b.png"}));
}

// Six inputs that cannot be retouched sit between two good ones, and two jobs run at once. The run
// ends with status 1, prints one line per bad input, writes both good outputs and leaves no output
// file for any bad input.
TEST(Batch, BadPicturesFailAloneAndLeaveNothingBehind)
{
    ScratchFolder scratch;
    save_picture(make_photo(16, 12, false).get(), scratch.path("good1.png"));
    save_picture(make_photo(9, 7, true).get(), scratch.path("good2.png"));
    write_text(scratch.path("empty.jpg"), "");
    write_text(scratch.path("text.png"), "not a picture");
    // Only a PNG header is written, declaring 100000 x 100000 pixels with no pixel data after it.
    write_png_header_only(scratch.path("huge.png"), 100000, 100000);
    // This file holds nothing but the 8-byte PNG signature.
    write_text(scratch.path("cut.png"), std::string("\x89PNG\r\n\x1a\n", 8));
    // A directory with a picture's name.
    g_mkdir(scratch.path("folder.jpg").c_str(), 0700);
    const Names bad = {"empty.jpg", "text.png", "huge.png", "cut.png", "folder.jpg", "missing.png"};
    Names arguments = {scratch.path("good1.png")};
    for (const std::string &name : bad)
        arguments.push_back(scratch.path(name));
    arguments.push_back(scratch.path("good2.png"));
    arguments.insert(arguments.end(), {"-j", "2"});

    const RunResult run = run_retouch(arguments);
    EXPECT_EQ(run.status, 1);
    const Names lines = run.error_lines();
    // No error line comes from the good pictures: the count equals the six bad inputs.
    EXPECT_EQ(lines.size(), bad.size()) << run.err;
    for (const std::string &name : bad)
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &line) {
                                    // rfind from position 0 matches only at the start, so this
                                    // tests that the line begins with the program name followed by
                                    // that exact path.
                                    return line.rfind("lumivell-retouch: " + scratch.path(name) + ": ",
                                                      0) == 0;
                                }),
                  1)
            << name << "\n"
            << run.err;
    // No "-retouched" name appears for any bad input, so a failed picture leaves no partial file.
    EXPECT_EQ(scratch.names(), (Names{"cut.png", "empty.jpg", "folder.jpg", "good1-retouched.png",
                                      "good1.png", "good2-retouched.png", "good2.png", "huge.png",
                                      "text.png"}));
}

// Grey, 16-bit, palette and RGBA PNGs are each compared with the in-process retouch of the same
// file as read back. The CLI's output therefore agrees with the engine once the reader has
// converted the input. A 1 x 1 picture is retouched too, and only its size is checked.
TEST(Batch, PicturesInEveryFormTheReaderConverts)
{
    ScratchFolder scratch;
    write_png_form(scratch.path("grey.png"), 13, 11, PngForm::grey);
    write_png_form(scratch.path("deep.png"), 13, 11, PngForm::rgb16);
    write_png_form(scratch.path("palette.png"), 13, 11, PngForm::palette);
    save_picture(make_photo(13, 11, true).get(), scratch.path("rgba.png"));
    save_picture(make_photo(1, 1, false).get(), scratch.path("dot.png"));
    const Names names = {"grey", "deep", "palette", "rgba"};
    Names arguments = {scratch.path("dot.png")};
    for (const std::string &name : names)
        arguments.push_back(scratch.path(name + ".png"));
    const RunResult run = run_retouch(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string &name : names) {
        PixbufPtr written = read_picture(scratch.path(name + "-retouched.png"));
        PixbufPtr read = read_picture(scratch.path(name + ".png"));
        EXPECT_TRUE(same_pixels(retouch_directly(read.get(), {}).get(), written.get())) << name;
    }
    EXPECT_EQ(gdk_pixbuf_get_width(read_picture(scratch.path("dot-retouched.png")).get()), 1);
}

// The window's Save after opening the picture: the full-size retouch reduced to its working copy's
// size for a 640 x 480 canvas buffer.
PixbufPtr window_save_of(const GdkPixbuf *picture, const Retouch &settings)
{
    // The canvas is 640 x 480; fit.speed_up is the factor that brings the picture down to the
    // working size.
    const PreviewFit fit = fit_preview(gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture),
                                       640, 480);
    // The retouch runs at full size and only its result is reduced; the reduction does not come
    // first.
    return scale_to_working_size(retouch_directly(picture, settings).get(), fit.speed_up);
}

// --preview output must match window_save_of, pixel for pixel and in size. 900 x 300 is reduced by
// 900 / 640 = 1.40625, giving 300 / 1.40625 = 213.3, written as 213. 300 x 200 already fits the
// canvas and stays as it is.
TEST(Batch, PreviewWritesTheFullSizeRetouchReducedToTheWindowsWorkingSize)
{
    struct Case {
        int width, height;
        int working_width, working_height;
    };
    // For 500 x 2000, sqrt(r * r) comes out a hair above r = 2000 / 480, so both sizes truncate
    // one below the exact quotient.
    const Case cases[] = {{900, 300, 640, 213}, {300, 200, 300, 200}, {500, 2000, 119, 479}};
    for (const Case &c : cases) {
        ScratchFolder scratch;
        PixbufPtr photo = make_photo(c.width, c.height, false);
        save_picture(photo.get(), scratch.path("in.png"));
        const RunResult run = run_retouch({scratch.path("in.png"), "--preview", "--smoothing", "40",
                                           "--threshold", "30"});
        ASSERT_EQ(run.status, 0) << run.err;
        PixbufPtr written = read_picture(scratch.path("in-retouched.png"));
        EXPECT_EQ(gdk_pixbuf_get_width(written.get()), c.working_width);
        EXPECT_EQ(gdk_pixbuf_get_height(written.get()), c.working_height);
        // {30, 40, 5, 1} follows Retouch's field order: threshold 30 and smoothing 40 as passed,
        // distortion 5 at its default, speed_up 1.
        EXPECT_TRUE(same_pixels(window_save_of(photo.get(), {30, 40, 5, 1}).get(), written.get()))
            << c.width << " x " << c.height;
    }
}

// The selection written for a picture with these options.
PixbufPtr selection_with(const ScratchFolder &scratch, const Names &options)
{
    // --overwrite lets repeated calls in one test replace in-skin.png.
    Names arguments = {scratch.path("in.png"), "--selection", "%d/%s-skin.png", "--overwrite"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult run = run_retouch(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_picture(scratch.path("in-skin.png"));
}

bool selected(const GdkPixbuf *selection, int x, int y)
{
    // Only the red channel is checked; 255 counts as selected.
    return get_pixel(selection, x, y).r == 255;
}

// With --threshold 100 nothing is skin, and with 0 everything is, so each selection shows the mask
// alone. The add-mask selection is the white left half, and the remove-mask selection is the right
// half. With both masks every pixel is selected.
TEST(Batch, MasksForceSkinAndNonSkin)
{
    ScratchFolder scratch;
    save_picture(make_photo(40, 30, false).get(), scratch.path("in.png"));
    // White on the left half; a mask of half the size is scaled up by nearest neighbour.
    PixbufPtr mask = make_plain(20, 15, 0x000000ff, false);
    gdk_pixbuf_fill(mask.get(), 0x000000ff);
    PixbufPtr white = make_plain(10, 15, 0xffffffff, false);
    // Columns 0 to 9 of the 20-wide mask cover columns 0 to 19 of the 40-wide picture, so x < 20
    // below.
    gdk_pixbuf_copy_area(white.get(), 0, 0, 10, 15, mask.get(), 0, 0);
    save_picture(mask.get(), scratch.path("mask.png"));

    PixbufPtr added = selection_with(scratch, {"--threshold", "100", "--add-mask", scratch.path("mask.png")});
    PixbufPtr removed = selection_with(scratch, {"--threshold", "0", "--remove-mask", scratch.path("mask.png")});
    PixbufPtr both = selection_with(scratch, {"--threshold", "0", "--add-mask", scratch.path("mask.png"),
                                              "--remove-mask", scratch.path("mask.png")});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(selected(added.get(), x, y), x < 20) << x << ", " << y;
            ASSERT_EQ(selected(removed.get(), x, y), x >= 20) << x << ", " << y;
            ASSERT_TRUE(selected(both.get(), x, y)) << "adding wins at " << x << ", " << y;
        }
}

// A PNG written as PNG without a selection is streamed from its file into its output: its masks
// count all the same.
TEST(Batch, MasksCountWhenThePictureWouldStream)
{
    ScratchFolder scratch;
    const PixbufPtr photo = make_photo(40, 30, false);
    save_picture(photo.get(), scratch.path("in.png"));
    save_picture(make_plain(40, 30, 0xffffffff, false).get(), scratch.path("mask.png"));
    // At the highest threshold nothing is skin: the picture comes back unchanged unless a mask adds skin.
    for (bool masked : {false, true}) {
        std::vector<std::string> arguments = {scratch.path("in.png"), "--threshold", "100"};
        if (masked)
            arguments.insert(arguments.end(), {"--add-mask", scratch.path("mask.png")});
        const RunResult run = run_retouch(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const PixbufPtr retouched = read_picture(scratch.path("in-retouched.png"));
        EXPECT_EQ(rgb_samples(retouched.get()) == rgb_samples(photo.get()), !masked) << "masked " << masked;
        // Removing the output keeps the next run from being refused for an existing file.
        std::remove(scratch.path("in-retouched.png").c_str());
    }
    // A mask that does not fit is refused before anything is written.
    save_picture(make_plain(13, 13, 0xffffffff, false).get(), scratch.path("mask.png"));
    // A 13 x 13 mask has neither the 40 x 30 proportions nor the transposed ones. That is a
    // per-picture failure (status 1, not the usage status 2), and no output appears.
    const RunResult run = run_retouch({scratch.path("in.png"), "--add-mask", scratch.path("mask.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("(13 x 13 pixels) does not fit"), std::string::npos) << run.err;
    EXPECT_EQ(scratch.names(), (Names{"in.png", "mask.png"}));
}

// A mask half white: the left half, or the top half.
PixbufPtr half_white_mask(int width, int height, bool left, bool has_alpha = false)
{
    // The mask is opaque black with opaque white copied to its origin. An odd size truncates, so a
    // width of 7 whitens 7 / 2 = 3 columns.
    PixbufPtr mask = make_plain(width, height, 0x000000ff, has_alpha);
    PixbufPtr white = make_plain(left ? width / 2 : width, left ? height : height / 2, 0xffffffff, has_alpha);
    gdk_pixbuf_copy_area(white.get(), 0, 0, gdk_pixbuf_get_width(white.get()), gdk_pixbuf_get_height(white.get()),
                         mask.get(), 0, 0);
    return mask;
}

// Masks are meant upright, as the picture is shown; one made on the stored pixels is turned with
// the picture; other proportions are refused; transparent pixels mark nothing.
TEST(Batch, MasksFitTheUprightPictureOrTheStoredOne)
{
    // A 30 x 20 JPEG gets an EXIF orientation that shows it as 20 x 30. Masks of the upright size
    // (any scale), or of the stored size, are accepted. The selection comes out upright.
    ScratchFolder scratch;
    // Stored 30 x 20, shown 20 x 30.
    save_picture(make_photo(30, 20, false).get(), scratch.path("in.jpg"), "jpeg");
    auto image = Exiv2::ImageFactory::open(scratch.path("in.jpg"));
    image->readMetadata();
    // writeMetadata rewrites the file on disk, so the program reads the new orientation.
    image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
    image->writeMetadata();
    PixbufPtr transparent_white = make_plain(20, 30, 0xffffff00, true);
    struct Case {
        const char *what;
        PixbufPtr mask;
        // A plain function pointer, so the captureless lambdas below convert to it.
        bool (*selected_at)(int x, int y); // in the upright 20 x 30 picture
    };
    const Case cases[] = {
        {"upright, half the size", half_white_mask(10, 15, true), [](int x, int) { return x < 10; }},
        {"upright, a third of the size, rounded", half_white_mask(7, 10, true), [](int x, int) { return x < 9; }},
        // The stored picture's left half is the upright picture's top half.
        {"on the stored pixels", half_white_mask(30, 20, true), [](int, int y) { return y < 15; }},
        {"transparent white", std::move(transparent_white), [](int, int) { return false; }},
    };
    for (const Case &c : cases) {
        save_picture(c.mask.get(), scratch.path("mask.png"));
        const RunResult run = run_retouch({scratch.path("in.jpg"), "--selection", "%d/%s-skin.png", "--overwrite",
                                           "--threshold", "100", "--add-mask", scratch.path("mask.png")});
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        PixbufPtr selection = read_picture(scratch.path("in-skin.png"));
        // A width of 20 rather than 30 shows the selection is written upright.
        ASSERT_EQ(gdk_pixbuf_get_width(selection.get()), 20);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(selected(selection.get(), x, y), c.selected_at(x, y)) << c.what << " at " << x << ", " << y;
    }

    // The 13 x 13 mask fits neither 20 x 30 nor 30 x 20.
    save_picture(half_white_mask(13, 13, true).get(), scratch.path("mask.png"));
    for (const char *written : {"in-skin.png", "in-retouched.jpg"})
        std::remove(scratch.path(written).c_str());
    const RunResult run = run_retouch({scratch.path("in.jpg"), "--remove-mask", scratch.path("mask.png")});
    EXPECT_EQ(run.status, 1);
    // The message names the mask, its size and both accepted proportions, upright first, then
    // stored.
    EXPECT_NE(run.err.find("the mask " + scratch.path("mask.png") +
                           " (13 x 13 pixels) does not fit: a mask is meant upright, as the picture is shown, with "
                           "the proportions of 20 x 30 pixels, or as the picture is stored, 30 x 20 pixels"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(scratch.names(), (Names{"in.jpg", "mask.png"}));
}

// An unreadable mask fails with status 1 and one error line that begins with the mask's path, not
// the picture's. The picture's output is not written.
TEST(Batch, AMaskThatIsNoPictureStopsBeforeWriting)
{
    ScratchFolder scratch;
    save_picture(make_photo(8, 8, false).get(), scratch.path("in.png"));
    write_text(scratch.path("mask.png"), "no picture");
    const RunResult run = run_retouch({scratch.path("in.png"), "--add-mask", scratch.path("mask.png")});
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("lumivell-retouch: " + scratch.path("mask.png") + ": ", 0), 0u);
    EXPECT_EQ(scratch.names(), (Names{"in.png", "mask.png"}));
}

// With two jobs the progress lines can arrive in any order, so the "[k/3] " counters and the paths
// are compared as sets. Each line must also split at its first space into a counter and a path.
TEST(Batch, ProgressLinesWhenAskedAndNeverWhenQuiet)
{
    ScratchFolder scratch;
    Names inputs;
    for (const char *name : {"one.png", "two.png", "three.png"}) {
        save_picture(make_photo(10, 10, false).get(), scratch.path(name));
        inputs.push_back(scratch.path(name));
    }
    Names arguments = inputs;
    arguments.insert(arguments.end(), {"--progress", "-j", "2"});
    const RunResult run = run_retouch(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> expected;
    for (const char *count : {"[1/3] ", "[2/3] ", "[3/3] "})
        expected.insert(count);
    std::set<std::string> counts;
    std::set<std::string> names;
    for (const std::string &line : run.error_lines()) {
        // The first space follows the counter, so a path containing spaces still ends up whole in
        // names.
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        counts.insert(line.substr(0, space + 1));
        names.insert(line.substr(space + 1));
    }
    EXPECT_EQ(counts, expected) << run.err;
    EXPECT_EQ(names, std::set<std::string>(inputs.begin(), inputs.end()));

    arguments.push_back("--overwrite");
    arguments.push_back("--quiet");
    // --quiet silences the progress that --progress asked for.
    EXPECT_EQ(run_retouch(arguments).err, "");
    // The outputs already exist from the first run, so --overwrite is needed for this run to
    // succeed.
    inputs.push_back("--overwrite");
    EXPECT_EQ(run_retouch(inputs).err, "") << "standard error is no terminal here";
}

// a.png and a.jpg both map to a-out.png under this pattern. Only a.jpg, the later argument, fails,
// with one error line, and the single a-out.png is kept.
TEST(Batch, SameOutputForTwoInputsFailsTheSecond)
{
    ScratchFolder scratch;
    save_picture(make_photo(8, 8, false).get(), scratch.path("a.png"));
    save_picture(make_photo(8, 8, false).get(), scratch.path("a.jpg"), "jpeg");
    const RunResult run =
        run_retouch({scratch.path("a.png"), scratch.path("a.jpg"), "-o", "%d/%s-out.png"});
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find(scratch.path("a.jpg") + ": "), std::string::npos) << run.err;
    EXPECT_EQ(scratch.names(), (Names{"a-out.png", "a.jpg", "a.png"}));
}

} // namespace

// With no --threads, one picture gets every core, and as many pictures as cores, or more, get one
// thread each. An explicit thread count is used as given, whatever the number of pictures.
TEST(Batch, ThreadsPerPictureShareTheCores)
{
    CommandLine command_line;
    const int cores = processor_cores();
    EXPECT_EQ(threads_per_picture(command_line, 1), cores);
    EXPECT_EQ(threads_per_picture(command_line, cores), 1);
    EXPECT_EQ(threads_per_picture(command_line, 4 * cores), 1);
    command_line.threads = 3;
    EXPECT_EQ(threads_per_picture(command_line, 2), 3);
}

// One, two and five threads must give the same output and selection as one thread, both with a
// selection and on the streaming path. One thread count is checked against the in-process retouch,
// and --threads 0 is a usage error.
TEST(Batch, AnyNumberOfThreadsWritesTheSameBytes)
{
    ScratchFolder scratch;
    const PixbufPtr photo = make_photo(67, 301, false);
    save_picture(photo.get(), scratch.path("a.png"));
    for (const char *threads : {"1", "2", "5"}) {
        const std::string output = scratch.path(std::string("out-") + threads + ".png");
        const std::string selection = scratch.path(std::string("skin-") + threads + ".png");
        const RunResult run = run_retouch(
            {scratch.path("a.png"), "--threads", threads, "-o", output, "--selection", selection, "--smoothing", "40"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(same_pixels(read_picture(scratch.path("out-1.png")).get(), read_picture(output).get())) << threads;
        EXPECT_TRUE(same_pixels(read_picture(scratch.path("skin-1.png")).get(), read_picture(selection).get()))
            << threads;
    }
    Retouch settings;
    settings.smoothing = 40;
    // Every threaded output already equals out-1, so comparing out-5 with the in-process retouch
    // ties all of them to the engine.
    EXPECT_TRUE(same_pixels(retouch_directly(photo.get(), settings).get(), read_picture(scratch.path("out-5.png")).get()));
    // Without a selection the picture is streamed from its file into its output.
    for (const char *threads : {"1", "2", "5"}) {
        const std::string output = scratch.path(std::string("streamed-") + threads + ".png");
        const RunResult run =
            run_retouch({scratch.path("a.png"), "--threads", threads, "-o", output, "--smoothing", "40"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(same_pixels(read_picture(scratch.path("out-1.png")).get(), read_picture(output).get()))
            << threads;
    }
    // Status 2 marks --threads 0 as a usage error, like the other bad arguments.
    EXPECT_EQ(run_retouch({scratch.path("a.png"), "--threads", "0"}).status, 2);
}
