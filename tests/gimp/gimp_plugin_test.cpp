// lumivell-gimp inside GIMP: a headless GIMP loads each picture, selects a rectangle, runs the
// filter by its procedure and exports the result.  Inside the rectangle the colours are what
// lumivell-retouch makes of the same picture with the same settings; outside nothing changes;
// alpha is kept; a 16-bit image stays 16-bit; with faces the colours are lumivell-retouch
// --faces'; a feathered rectangle blends.  One GIMP run serves every case.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include <glib/gstdio.h>

#include "support/pictures.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "retouch/params.h"

namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;

// The selected rectangle: part of the face oval and part of the background.
struct Rectangle {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    // The rectangle grown by `margin` on every side (shrunk when negative).
    Rectangle grown(int margin) const
    {
        return {x - margin, y - margin, width + 2 * margin, height + 2 * margin};
    }
};
constexpr Rectangle SELECTED = {30, 25, 70, 60};

// Settings away from the initial ones, so that the filter's arguments are seen to arrive.
struct Setting {
    ParameterId id;
    const char *value;
};
constexpr Setting SETTINGS[] = {{ParameterId::threshold, "40"}, {ParameterId::smoothing, "6"},
                                {ParameterId::distortion, "8"}};

// GIMP's feather is a Gaussian whose tails end well within twice its radius.
constexpr int FEATHER = 8;
constexpr int FEATHER_REACH = 2 * FEATHER;

struct Case {
    const char *name;
    bool alpha;
    bool sixteen_bit;  // converted to 16 bits per sample in GIMP before the filter runs
    bool out_of_range; // the distortion just above its range: the filter refuses to run
    bool faces;        // the sample portrait, wholly selected, with faces (skipped without the cascade)
    bool feathered;    // the rectangle feathered by FEATHER
    bool natural = false; // the natural method with a texture of NATURAL_TEXTURE
};

constexpr const char *NATURAL_TEXTURE = "60";
const Case CASES[] = {
    {"rgb", false, false, false, false, false},   {"rgba", true, false, false, false, false},
    {"rgb16", false, true, false, false, false},  {"refused", false, false, true, false, false},
    {"faces", false, false, false, true, false},  {"feathered", false, false, false, false, true},
    {"natural", false, false, false, false, false, true},
};

bool face_cascade_present()
{
    return g_file_test(LUMIVELL_FACE_CASCADE, G_FILE_TEST_IS_REGULAR);
}

// The rectangle the case selects; with faces nothing is selected, so the whole picture changes.
Rectangle selected(const Case &c)
{
    return c.faces ? Rectangle{0, 0, 1 << 20, 1 << 20} : SELECTED;
}

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

std::string gimp_console()
{
    for (const char *name : {"gimp-console-2.10", "gimp-console"}) {
        gchar *found = g_find_program_in_path(name);
        const std::string program = found ? found : "";
        g_free(found);
        if (!program.empty())
            return program;
    }
    return "";
}

// Script-Fu for one case: load, select, filter, export.
std::string soften_case_script(const ScratchFolder &scratch, const Case &c)
{
    std::ostringstream script;
    script << "(let* ((image (car (file-png-load RUN-NONINTERACTIVE \"" << scratch.path(std::string(c.name) + ".png")
           << "\" \"in\"))) (layer (car (gimp-image-get-active-layer image))))";
    if (c.sixteen_bit)
        script << " (gimp-image-convert-precision image PRECISION-U16-GAMMA)";
    if (c.faces)
        script << " (gimp-selection-none image)";
    else
        script << " (gimp-image-select-rectangle image CHANNEL-OP-REPLACE " << SELECTED.x << ' ' << SELECTED.y
               << ' ' << SELECTED.width << ' ' << SELECTED.height << ")";
    if (c.feathered)
        script << " (gimp-selection-feather image " << FEATHER << ")";
    script << " (catch #f (plug-in-lumivell-soften-skin RUN-NONINTERACTIVE image layer";
    for (const Setting &setting : SETTINGS) {
        const bool refused = c.out_of_range && setting.id == ParameterId::distortion;
        script << ' ' << (refused ? std::to_string(retouch_parameter(setting.id).upper + 1) : setting.value);
    }
    script << (c.faces ? " 1" : " 0");
    script << (c.natural ? std::string(" 1 ") + NATURAL_TEXTURE : std::string(" 0 85"));
    // A refused call is caught, so that the picture is exported unchanged.
    script << ")) (file-png-save-defaults RUN-NONINTERACTIVE image layer \""
           << scratch.path(std::string(c.name) + "-gimp.png") << "\" \"out\") (gimp-image-delete image))";
    return script.str();
}

std::vector<std::string> retouch_arguments(const std::string &input, const std::string &output, bool faces,
                                           bool natural = false)
{
    std::vector<std::string> arguments = {"--quiet", "-o", output};
    if (faces)
        arguments.push_back(std::string("--") + USE_FACES.option);
    if (natural)
        arguments.insert(arguments.end(), {"--method", "natural", "--texture", NATURAL_TEXTURE});
    for (const Setting &setting : SETTINGS)
        arguments.insert(arguments.end(), {std::string("--") + retouch_parameter(setting.id).option, setting.value});
    arguments.push_back(input);
    return arguments;
}

std::string file_bytes(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples `first` to `last` - 1 of every pixel for which `where` holds are equal.
template <typename Where>
::testing::AssertionResult same_samples(const GdkPixbuf *expected, const GdkPixbuf *actual, int first, int last,
                                        Where where)
{
    const ImageView e = image_view(expected);
    const ImageView a = image_view(actual);
    if (e.width != a.width || e.height != a.height)
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x)
            for (int s = first; s < last && where(x, y); ++s)
                if (e.row(y)[x * e.channels + s] != a.row(y)[x * a.channels + s])
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") sample " << s << ": expected "
                           << int(e.row(y)[x * e.channels + s]) << ", got " << int(a.row(y)[x * a.channels + s]);
    return ::testing::AssertionSuccess();
}

// Where each colour sample of a result lies against the original and the retouched one.
struct BlendCount {
    int outside = 0;          // beyond both: no blend of the two
    int strictly_between = 0; // neither, but between them
    std::string first_outside;
};

BlendCount count_blend(const GdkPixbuf *original, const GdkPixbuf *retouched, const GdkPixbuf *result)
{
    const ImageView o = image_view(original);
    const ImageView t = image_view(retouched);
    const ImageView r = image_view(result);
    BlendCount count;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            for (int s = 0; s < 3; ++s) {
                const int before = o.row(y)[x * o.channels + s];
                const int after = t.row(y)[x * t.channels + s];
                const int got = r.row(y)[x * r.channels + s];
                if (got < std::min(before, after) || got > std::max(before, after)) {
                    if (count.outside++ == 0)
                        count.first_outside = "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                              ") sample " + std::to_string(s) + ": " + std::to_string(got) +
                                              " beyond " + std::to_string(before) + " and " +
                                              std::to_string(after);
                } else if (got != before && got != after) {
                    ++count.strictly_between;
                }
            }
    return count;
}

// Cut-outs that differ only in the colour under their transparent pixels, each softened whole.
constexpr const char *CUT_OUTS[] = {"cut-out-skin", "cut-out-black"};
constexpr guint32 CUT_OUT_HIDDEN[] = {0xdcaa8c, 0x000000};

std::string load_script(const ScratchFolder &scratch, const std::string &name)
{
    return "(let* ((image (car (file-png-load RUN-NONINTERACTIVE \"" + scratch.path(name + ".png") +
           "\" \"in\"))) (layer (car (gimp-image-get-active-layer image))))";
}

std::string cut_out_script(const ScratchFolder &scratch, const std::string &name)
{
    return load_script(scratch, name) + " (plug-in-lumivell-soften-skin RUN-NONINTERACTIVE image layer 40 6 8 0 0 85)"
           " (file-png-save2 RUN-NONINTERACTIVE image layer \"" + scratch.path(name + "-gimp.png") +
           "\" \"out\" 0 9 0 0 0 0 0 0 1) (gimp-image-delete image))";
}

// Calls the filter wants refused, each uncaught so that GIMP prints the procedure's error, and
// the sentence it must say.
struct Refusal {
    const char *setup;     // Script-Fu run after loading, with `image` and `layer` bound
    const char *drawable;  // the drawable passed
    const char *arguments; // threshold smoothing distortion faces method texture
    const char *said;
};
const Refusal REFUSALS[] = {
    {"", "layer", "101 10 5 0 0 85", "The argument 'threshold' is 101; it must lie between 0 and 100."},
    {"", "layer", "50 1000 5 0 0 85", "The argument 'smoothing' is 1000; it must lie between 0 and 100."},
    {"", "layer", "50 10 -5 0 0 85", "The argument 'distortion' is -5; it must lie between 0 and 50."},
    {"", "layer", "50 10 5 2 0 85", "The argument 'faces' is 2; it must be 0 or 1."},
    {"", "layer", "50 10 5 0 2 85", "The argument 'method' is 2; it must be 0 or 1."},
    {"", "layer", "50 10 5 0 1 101", "The argument 'texture' is 101; it must lie between 0 and 100."},
    {"(define group (car (gimp-layer-group-new image))) (gimp-image-insert-layer image group 0 -1)", "group",
     "50 10 5 0 0 85", "is a layer group: choose one of its layers."},
    {"(define mask (car (gimp-layer-create-mask layer ADD-MASK-WHITE))) (gimp-layer-add-mask layer mask)", "mask",
     "50 10 5 0 0 85", "is a layer mask: choose its layer instead."},
};

std::string refusal_script(const ScratchFolder &scratch, const Refusal &refusal)
{
    return load_script(scratch, "rgb") + " " + refusal.setup + " (plug-in-lumivell-soften-skin RUN-NONINTERACTIVE image " +
           refusal.drawable + " " + refusal.arguments + "))";
}

class GimpPlugInTest : public ::testing::TestWithParam<Case> {
protected:
    static inline ScratchFolder *scratch = nullptr;
    static inline RunResult gimp;

    static void SetUpTestSuite()
    {
        const std::string console = gimp_console();
        if (console.empty())
            return;
        scratch = new ScratchFolder("lumivell-gimp-test-XXXXXX");
        // GIMP's own folder for this run, with the built plug-in in its plug-in folder.  GIMP starts
        // much sooner when it has only the plug-ins the test needs to ask about.
        const std::string plug_ins = scratch->path("gimp/plug-ins");
        g_mkdir_with_parents((plug_ins + "/lumivell-gimp").c_str(), 0700);
        g_mkdir_with_parents(scratch->path("gimp/gradients").c_str(), 0700);
        ASSERT_EQ(symlink(LUMIVELL_GIMP_PLUG_IN, (plug_ins + "/lumivell-gimp/lumivell-gimp").c_str()), 0);
        for (const char *needed : {"script-fu", "file-png"})
            ASSERT_EQ(symlink((std::string(GIMP_SYSTEM_PLUG_IN_DIR "/") + needed).c_str(), (plug_ins + "/" + needed).c_str()), 0);
        write_text(scratch->path("gimp/gimprc"), "(plug-in-path \"${gimp_dir}/plug-ins\")\n");
        g_setenv("GIMP2_DIRECTORY", scratch->path("gimp").c_str(), TRUE);

        std::vector<std::string> arguments = {"-i", "-d", "-f", "--batch-interpreter", "plug-in-script-fu-eval"};
        for (const Case &c : CASES) {
            if (c.faces && !face_cascade_present())
                continue;
            const std::string input = scratch->path(std::string(c.name) + ".png");
            const PixbufPtr picture =
                c.faces ? read_picture(LUMIVELL_SAMPLE_PICTURE) : make_photo(WIDTH, HEIGHT, c.alpha);
            save_picture(picture.get(), input);
            const std::string name = scratch->path(c.name);
            RunResult retouched =
                run_program(LUMIVELL_RETOUCH, retouch_arguments(input, name + "-cli.png", c.faces, c.natural));
            ASSERT_EQ(retouched.status, 0) << retouched.err;
            if (c.faces) {
                // Without faces, to show that they change the picture.
                const std::string without_faces = name + "-without-faces.png";
                retouched = run_program(LUMIVELL_RETOUCH, retouch_arguments(input, without_faces, false));
                ASSERT_EQ(retouched.status, 0) << retouched.err;
            }
            arguments.insert(arguments.end(), {"-b", soften_case_script(*scratch, c)});
        }
        for (int i = 0; i < 2; ++i) {
            save_picture(make_cut_out(WIDTH, HEIGHT, CUT_OUT_HIDDEN[i]).get(), scratch->path(std::string(CUT_OUTS[i]) + ".png"));
            arguments.insert(arguments.end(), {"-b", cut_out_script(*scratch, CUT_OUTS[i])});
        }
        for (const Refusal &refusal : REFUSALS)
            arguments.insert(arguments.end(), {"-b", refusal_script(*scratch, refusal)});
        arguments.insert(arguments.end(), {"-b", "(gimp-quit 0)"});
        gimp = run_program(console, arguments);
    }

    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }

    void SetUp() override
    {
        if (!scratch)
            GTEST_SKIP() << "GIMP's gimp-console is not installed";
        if (GetParam().faces && !face_cascade_present())
            GTEST_SKIP() << "OpenCV's face cascade is not installed";
    }

    std::string file(const char *suffix) const { return scratch->path(std::string(GetParam().name) + suffix); }
};

TEST_P(GimpPlugInTest, InsideTheSelectionAsTheCommandLineOutsideUnchanged)
{
    const Case &c = GetParam();
    PixbufPtr input = read_picture(file(".png"));
    PixbufPtr expected = read_picture(file("-cli.png"));
    PixbufPtr result = read_picture(file("-gimp.png"));
    ASSERT_TRUE(result) << gimp.err;
    if (c.out_of_range) {
        EXPECT_TRUE(same_pixels(input.get(), result.get()));
        return;
    }
    ASSERT_EQ(gdk_pixbuf_get_has_alpha(result.get()), c.alpha);
    // A feathered selection is whole only well inside the rectangle and empty only well outside it.
    const int reach = c.feathered ? FEATHER_REACH : 0;
    const Rectangle whole = selected(c).grown(-reach);
    const Rectangle touched = selected(c).grown(reach);
    const auto inside = [&](int x, int y) { return whole.contains(x, y); };
    const auto outside = [&](int x, int y) { return !touched.contains(x, y); };
    EXPECT_TRUE(same_samples(expected.get(), result.get(), 0, 3, inside));
    EXPECT_TRUE(same_samples(input.get(), result.get(), 0, 3, outside));
    // The retouch changed something inside, or the comparisons prove nothing.
    EXPECT_FALSE(same_samples(input.get(), result.get(), 0, 3, inside));
    const BlendCount blend = count_blend(input.get(), expected.get(), result.get());
    EXPECT_EQ(blend.outside, 0) << blend.first_outside;
    if (c.feathered) {
        EXPECT_GT(blend.strictly_between, 0);
    }
    if (c.faces) {
        // The faces changed the selection, or the comparison with --faces proves nothing.
        EXPECT_FALSE(same_pixels(read_picture(file("-without-faces.png")).get(), expected.get()));
    }
    if (c.alpha) {
        EXPECT_TRUE(same_samples(input.get(), result.get(), 3, 4, [](int, int) { return true; }));
    }
}

TEST_P(GimpPlugInTest, KeepsThePrecisionOfTheImage)
{
    const std::string png = file_bytes(file("-gimp.png"));
    ASSERT_GT(png.size(), 25u) << gimp.err;
    // The bit depth in the PNG header.
    EXPECT_EQ(int(png[24]), GetParam().sixteen_bit ? 16 : 8);
}

// The same checks ride on the first case's GIMP run, once.
bool first_case(const Case &c)
{
    return std::string(c.name) == CASES[0].name;
}

TEST_P(GimpPlugInTest, ColoursUnderTransparentPixelsChangeNoVisiblePixel)
{
    if (!first_case(GetParam()))
        GTEST_SKIP() << "checked once";
    PixbufPtr outputs[2];
    for (int i = 0; i < 2; ++i) {
        outputs[i] = read_picture(scratch->path(std::string(CUT_OUTS[i]) + "-gimp.png"));
        ASSERT_TRUE(outputs[i]) << gimp.err;
    }
    const PixbufPtr input = read_picture(scratch->path(std::string(CUT_OUTS[0]) + ".png"));
    const ImageView in = image_view(input.get());
    const auto visible = [&](int x, int y) { return in.row(y)[x * 4 + 3] != 0; };
    EXPECT_TRUE(same_samples(outputs[0].get(), outputs[1].get(), 0, 3, visible));
    EXPECT_FALSE(same_samples(input.get(), outputs[0].get(), 0, 3, visible)) << "nothing was retouched";
    for (const PixbufPtr &output : outputs) {
        EXPECT_TRUE(same_samples(input.get(), output.get(), 3, 4, [](int, int) { return true; }));
    }
    // The hidden colours are kept, as GIMP exports them with "save colour values of transparent pixels".
    const auto hidden = [&](int x, int y) { return !visible(x, y); };
    EXPECT_TRUE(same_samples(input.get(), outputs[0].get(), 0, 3, hidden));
}

TEST_P(GimpPlugInTest, RefusalsSayWhichArgumentOrDrawableAndWhy)
{
    if (!first_case(GetParam()))
        GTEST_SKIP() << "checked once";
    const std::string said = gimp.out + gimp.err;
    for (const Refusal &refusal : REFUSALS) {
        EXPECT_NE(said.find(refusal.said), std::string::npos) << refusal.said << "\n" << said;
    }
}

// GIMP keeps the help domain a plug-in registers in its pluginrc; the page its dialog's help id
// names is in the domain's folder.
TEST_P(GimpPlugInTest, TheDialogsHelpIsThePlugInsOwnPage)
{
    if (!first_case(GetParam()))
        GTEST_SKIP() << "checked once";
    const std::string pluginrc = file_bytes(scratch->path("gimp/pluginrc"));
    const std::string domain = "(help-def \"plug-in-lumivell-soften-skin\" \"";
    const std::size_t at = pluginrc.find(domain);
    ASSERT_NE(at, std::string::npos) << pluginrc;
    const std::size_t start = at + domain.size();
    const std::string uri = pluginrc.substr(start, pluginrc.find('"', start) - start);
    gchar *folder = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    ASSERT_NE(folder, nullptr) << uri;
    const std::string map = file_bytes(std::string(folder) + "/en/gimp-help.xml");
    EXPECT_NE(map.find("id=\"plug-in-lumivell-soften-skin\" ref=\"soften-skin.html\""), std::string::npos) << map;
    EXPECT_TRUE(g_file_test((std::string(folder) + "/en/soften-skin.html").c_str(), G_FILE_TEST_IS_REGULAR));
    g_free(folder);
}

INSTANTIATE_TEST_SUITE_P(Drawables, GimpPlugInTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
