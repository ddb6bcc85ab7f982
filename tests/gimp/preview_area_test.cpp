// The preview retouches only the part of the picture around what it shows, and must show those
// pixels as the retouch of the whole picture has them, also with the faces of the whole picture.
#include "gimp/preview_area.h"

#include <cmath>
#include <vector>

#include "gimp/retouch.h"
#include "support/pictures.h"

namespace {

// The selection index in the test uses WIDTH as the whole retouch's row stride, so the whole
// picture must stay WIDTH pixels wide.
constexpr int WIDTH = 150;
constexpr int HEIGHT = 110;

// One preview: the area of the whole picture on show, the value given to the smoothing control,
// and whether the learnt faces go into the retouch.
struct PreviewCase {
    const char *name;
    Area shown;
    double smoothing;
    bool use_faces = false;
};

// Lets the test framework name a failing case by its name alone.
void PrintTo(const PreviewCase &c, std::ostream *out)
{
    *out << c.name;
}

// far_edge ends exactly at the picture's right and bottom edges (110 + 40 = 150, 80 + 30 = 110),
// and whole is the entire picture, so the shown area meets the borders in both.
const PreviewCase CASES[] = {
    {"corner", {0, 0, 40, 30}, 10},
    {"middle", {45, 35, 40, 30}, 10},
    {"far_edge", {110, 80, 40, 30}, 10},
    {"no_smoothing", {45, 35, 40, 30}, 0},
    {"wide_smoothing", {45, 35, 40, 30}, 30},
    {"whole", {0, 0, WIDTH, HEIGHT}, 10},
    {"faces", {90, 60, 40, 30}, 10, true},
};

// The picture's skin as learnt from a face in its middle, as if the detector had found one there.
DrawableFaces middle_face(const GdkPixbuf *picture)
{
    DrawableFaces faces;
    faces.learnt = true;
    // The face box is the middle third: WIDTH / 3 = 50 and HEIGHT / 3 = 36, so it starts at (50,
    // 36) and is 50 by 36 pixels.
    faces.model = learn_face_skin_model(image_view(picture), {{WIDTH / 3, HEIGHT / 3, WIDTH / 3, HEIGHT / 3}},
                                        builtin_skin_model());
    return faces;
}

// Skin-coloured and background pixels at random, about half each: the smoothed skin probability
// hovers about the threshold everywhere, so a window cut short anywhere shows in the selection.
PixbufPtr make_speckle(int width, int height)
{
    PixbufPtr picture = new_image(width, height, false);
    const ImageView view = image_view(picture.get());
    // A fixed seed gives the same picture on every run; the unsigned step wraps modulo 2^32.
    guint32 noise = 2024;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Only the top bit is used, since the low bits of such a generator repeat over short
            // periods.
            const bool skin = (noise >> 31) != 0;
            // The picture has no alpha, so each pixel is three bytes in its row.
            guchar *p = view.row(y) + x * 3;
            p[0] = skin ? 215 : 60;
            p[1] = skin ? 165 : 120;
            p[2] = skin ? 135 : 100;
        }
    return picture;
}

PixbufPtr cropped(const GdkPixbuf *picture, const Area &area)
{
    // The part keeps the source's alpha channel; the area must lie inside the source for the copy.
    PixbufPtr part(gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(picture), 8, area.width, area.height));
    gdk_pixbuf_copy_area(picture, area.x, area.y, area.width, area.height, part.get(), 0, 0);
    return part;
}

class PreviewAreaTest : public ::testing::TestWithParam<PreviewCase> {};

FullRetouchResult retouch_with_selection(const GdkPixbuf *picture, const SoftenSettings &settings,
                                         const DrawableFaces &faces)
{
    FullRetouchRequest request = retouch_request(picture, settings);
    // The selection is wanted as well, so the masks can be compared along with the pixels.
    request.want_selection = true;
    // settings_faces gives the faces' model only under use_faces, and null otherwise.
    return retouch_with_faces(request, settings_faces(settings, faces));
}

TEST_P(PreviewAreaTest, ShowsThePixelsOfTheWholeRetouch)
{
    SoftenSettings settings = initial_settings();
    // Only the smoothing control changes; every other control keeps its initial value.
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        if (control_parameter(i).id == ParameterId::smoothing)
            settings.values[i] = GetParam().smoothing;
    settings.use_faces = GetParam().use_faces;
    PixbufPtr photo = make_speckle(WIDTH, HEIGHT);
    const DrawableFaces faces = middle_face(photo.get());
    // Learning must find a face in the middle box, or the faces case would compare two retouches
    // that lack one.
    ASSERT_FALSE(faces.model.faces.empty());
    const FullRetouchResult whole = retouch_with_selection(photo.get(), settings, faces);
    ASSERT_TRUE(whole.ok);
    if (settings.use_faces) {
        // The faces change the selection, or the case proves nothing about them.
        const FullRetouchResult plain = retouch_with_selection(photo.get(), settings, DrawableFaces{});
        ASSERT_NE(whole.selection, plain.selection);
    }

    const Area &shown = GetParam().shown;
    // The part of the picture read for the shown area, with a margin for the retouch's reach,
    // clipped to the picture.
    const Area source = preview_source_area({0, 0, WIDTH, HEIGHT}, shown, settings);
    const FullRetouchResult part =
        retouch_with_selection(cropped(photo.get(), source).get(), settings, faces);
    ASSERT_TRUE(part.ok);
    // The shown area in the part's coordinates: its offset from the source area's corner.
    const Area within_part = {shown.x - source.x, shown.y - source.y, shown.width, shown.height};
    EXPECT_TRUE(same_pixels(cropped(whole.retouched.get(), shown).get(), cropped(part.retouched.get(), within_part).get()));
    // Selections hold one byte per pixel, row by row: the whole one has WIDTH per row, the part's
    // has source.width.
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            ASSERT_EQ(whole.selection[std::size_t(shown.y + y) * WIDTH + std::size_t(shown.x + x)],
                      part.selection[std::size_t(within_part.y + y) * std::size_t(source.width) +
                                     std::size_t(within_part.x + x)])
                << "selection at (" << shown.x + x << ", " << shown.y + y << ")";
}

TEST(SettingsFaces, AreTheDrawablesOnlyUnderUseFaces)
{
    DrawableFaces faces;
    SoftenSettings settings = initial_settings();
    // Initial settings leave Use Faces off.
    EXPECT_EQ(settings_faces(settings, faces), nullptr);
    settings.use_faces = TRUE;
    EXPECT_EQ(settings_faces(settings, faces), &faces.model);
}

TEST(SettingsInRange, TakesUseFacesAsZeroOrOne)
{
    SoftenSettings settings = initial_settings();
    for (const gboolean use_faces : {gboolean(FALSE), gboolean(TRUE)}) {
        settings.use_faces = use_faces;
        EXPECT_TRUE(settings_in_range(settings));
    }
    // gboolean is an int, so values other than FALSE and TRUE can be stored and must be refused.
    for (const gboolean use_faces : {-1, 2}) {
        settings.use_faces = use_faces;
        EXPECT_FALSE(settings_in_range(settings));
    }
}

TEST(SettingsProblem, NamesTheFirstArgumentOutOfRangeAndItsRange)
{
    // An empty message means every setting is in range.
    EXPECT_EQ(settings_problem(initial_settings()), "");
    SoftenSettings settings = initial_settings();
    settings.values[2] = -5;
    EXPECT_EQ(settings_problem(settings), "The argument 'distortion' is -5; it must lie between 0 and 50.");
    // Distortion is still -5, yet threshold is named, so the arguments are checked in order and
    // the first bad one is reported.
    settings.values[0] = 101;
    EXPECT_EQ(settings_problem(settings), "The argument 'threshold' is 101; it must lie between 0 and 100.");
    settings = initial_settings();
    // NaN fails every comparison; only the argument's name is checked, not the wording.
    settings.values[1] = std::nan("");
    EXPECT_NE(settings_problem(settings).find("'smoothing'"), std::string::npos);
    settings = initial_settings();
    settings.use_faces = 2;
    EXPECT_EQ(settings_problem(settings), "The argument 'faces' is 2; it must be 0 or 1.");
}

// A script's call: the controls, then Use Faces, the method and the Texture, each of the later
// ones left out by the older forms.
TEST(SettingsFromArguments, TakesEveryCallFormOldAndNew)
{
    // Three controls, then Use Faces 1, method 1 and texture 60.
    const std::vector<double> call = {40, 12, 7, 1, 1, 60};
    struct Form {
        std::size_t count;
        gboolean faces;
        gint32 method;
        double texture;
    };
    const double initial_texture = retouch_parameter(ParameterId::texture).initial;
    // Each count takes a prefix of the call; what it leaves out falls back to faces off, method 0
    // and the initial texture.
    for (const Form &form : {Form{3, FALSE, 0, initial_texture}, Form{4, TRUE, 0, initial_texture},
                             Form{5, TRUE, 1, initial_texture}, Form{6, TRUE, 1, 60}}) {
        SoftenSettings settings;
        EXPECT_EQ(settings_from_arguments(
                      form.count, [&](std::size_t i) { return call[i]; }, settings),
                  "")
            << form.count;
        EXPECT_EQ(settings.values[0], 40);
        EXPECT_EQ(settings.values[2], 7);
        EXPECT_EQ(settings.use_faces, form.faces);
        EXPECT_EQ(settings.method, form.method);
        EXPECT_EQ(settings.texture, form.texture);
        EXPECT_EQ(parameter_values(settings)[std::size_t(ParameterId::method)], form.method);
        EXPECT_EQ(parameter_values(settings)[std::size_t(ParameterId::texture)], form.texture);
    }
    SoftenSettings settings;
    // The message counts three more than the values passed: 2 values give "not 5", and the
    // accepted 3 to 6 give "6 to 9".
    EXPECT_EQ(settings_from_arguments(
                  2, [&](std::size_t i) { return call[i]; }, settings),
              "The procedure takes 6 to 9 arguments, not 5.");
    std::vector<double> wrong = call;
    wrong[4] = 2;
    EXPECT_EQ(settings_from_arguments(
                  6, [&](std::size_t i) { return wrong[i]; }, settings),
              "The argument 'method' is 2; it must be 0 or 1.");
    wrong[4] = 1;
    // The method is put back in range so that the texture is the first bad argument.
    wrong[5] = 120;
    EXPECT_EQ(settings_from_arguments(
                  6, [&](std::size_t i) { return wrong[i]; }, settings),
              "The argument 'texture' is 120; it must lie between 0 and 100.");
}

// The natural method's scales are shares of the whole drawable: the preview's margin is its reach
// there, and the part read is retouched with the whole drawable's unit.
TEST(DrawableSettings, TheNaturalScalesFollowTheWholeDrawable)
{
    SoftenSettings settings = initial_settings();
    settings.method = 1;
    const RetouchSettings whole = drawable_settings(settings, {0, 0, 3000, 2000});
    EXPECT_EQ(whole.natural_unit, 4);
    const Area read = preview_source_area({0, 0, 3000, 2000}, {1000, 800, 200, 100}, settings);
    // The read area starts the footprint to the left of the shown area; this holds only while the
    // footprint is under 1000, so the left edge does not clip it.
    EXPECT_EQ(read.x, 1000 - whole.footprint);
    // values[1] is the smoothing control, so the natural method reaches further than the smoothing
    // setting alone.
    EXPECT_GT(whole.footprint, initial_settings().values[1]);
}

TEST(DialogLabel, OneLineEndingInAColon)
{
    // Line breaks become spaces, a trailing one is dropped, and a colon is added.
    for (const auto &[label, shown] : {std::pair{"Skin Detection\nThreshold", "Skin Detection Threshold:"},
                                       {"Allowable Distortion\n", "Allowable Distortion:"},
                                       {"Smoothing", "Smoothing:"}})
        EXPECT_EQ(dialog_label(label), shown);
}

INSTANTIATE_TEST_SUITE_P(Areas, PreviewAreaTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<PreviewCase> &info) { return std::string(info.param.name); });

} // namespace
