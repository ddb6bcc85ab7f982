// lumivell-gimp inside GIMP: a headless GIMP loads each picture, selects a rectangle, runs the
// filter by its procedure and exports the result.  Inside the rectangle the colours are what
// lumivell-retouch makes of the same picture with the same settings; outside nothing changes;
// alpha is kept; a 16-bit image stays 16-bit.  One GIMP run serves every case.
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include <glib/gstdio.h>

#include "support/pictures.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "engine/params.h"

namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;

// The selected rectangle: part of the face oval and part of the background.
struct Rectangle {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
constexpr Rectangle SELECTED = {30, 25, 70, 60};

// Settings away from the initial ones, so that the filter's arguments are seen to arrive.
struct Setting {
    ParameterId id;
    const char *value;
};
constexpr Setting SETTINGS[] = {{ParameterId::threshold, "40"}, {ParameterId::smoothing, "6"},
                                {ParameterId::distortion, "8"}};

struct Case {
    const char *name;
    bool alpha;
    bool sixteen_bit;  // converted to 16 bits per sample in GIMP before the filter runs
    bool out_of_range; // the distortion just above its range: the filter refuses to run
};
const Case CASES[] = {{"rgb", false, false, false},
                      {"rgba", true, false, false},
                      {"rgb16", false, true, false},
                      {"refused", false, false, true}};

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
    script << " (gimp-image-select-rectangle image CHANNEL-OP-REPLACE " << SELECTED.x << ' ' << SELECTED.y << ' '
           << SELECTED.width << ' ' << SELECTED.height << ") (catch #f (plug-in-lumivell-soften-skin RUN-NONINTERACTIVE image layer";
    for (const Setting &setting : SETTINGS) {
        const bool refused = c.out_of_range && setting.id == ParameterId::distortion;
        script << ' ' << (refused ? std::to_string(retouch_parameter(setting.id).upper + 1) : setting.value);
    }
    // A refused call is caught, so that the picture is exported unchanged.
    script << ")) (file-png-save-defaults RUN-NONINTERACTIVE image layer \""
           << scratch.path(std::string(c.name) + "-gimp.png") << "\" \"out\") (gimp-image-delete image))";
    return script.str();
}

std::vector<std::string> retouch_arguments(const std::string &input, const std::string &output)
{
    std::vector<std::string> arguments = {"--quiet", "-o", output};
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
            const std::string input = scratch->path(std::string(c.name) + ".png");
            save_picture(make_photo(WIDTH, HEIGHT, c.alpha).get(), input);
            const RunResult retouched =
                run_program(LUMIVELL_RETOUCH, retouch_arguments(input, scratch->path(std::string(c.name) + "-cli.png")));
            ASSERT_EQ(retouched.status, 0) << retouched.err;
            arguments.insert(arguments.end(), {"-b", soften_case_script(*scratch, c)});
        }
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
    }

    std::string file(const char *suffix) const { return scratch->path(std::string(GetParam().name) + suffix); }
};

TEST_P(GimpPlugInTest, InsideTheSelectionAsTheCommandLineOutsideUnchanged)
{
    PixbufPtr input = read_picture(file(".png"));
    PixbufPtr expected = read_picture(file("-cli.png"));
    PixbufPtr result = read_picture(file("-gimp.png"));
    ASSERT_TRUE(result) << gimp.err;
    if (GetParam().out_of_range) {
        EXPECT_TRUE(same_pixels(input.get(), result.get()));
        return;
    }
    ASSERT_EQ(gdk_pixbuf_get_has_alpha(result.get()), GetParam().alpha);
    const auto inside = [](int x, int y) { return SELECTED.contains(x, y); };
    const auto outside = [](int x, int y) { return !SELECTED.contains(x, y); };
    EXPECT_TRUE(same_samples(expected.get(), result.get(), 0, 3, inside));
    EXPECT_TRUE(same_samples(input.get(), result.get(), 0, 3, outside));
    // The retouch changed something inside, or the comparisons prove nothing.
    EXPECT_FALSE(same_samples(input.get(), result.get(), 0, 3, inside));
    if (GetParam().alpha) {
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

INSTANTIATE_TEST_SUITE_P(Drawables, GimpPlugInTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
