/*
 * Tests a skin model learnt from face boxes in a picture against the built-in model, then runs it
 * through the band engine's stage A and the full-resolution retouch. face_picture makes synthetic
 * walls with a face box of another colour, both with seeded noise. combined_value and
 * builtin_value give one colour's map value under either model. stage_a_in_bands runs run_bands
 * with callbacks that copy each row into vectors, so runs with different band heights and thread
 * counts can be compared byte for byte. The last test adds schematic landmarks to a learnt model
 * and checks which pixels stage A then keeps out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "retouch/bands.h"
#include "retouch/full_retouch.h"
#include "retouch/pipeline.h"
#include "core/pixel.h"
#include "core/probmap.h"
#include "skin/face_skin_model.h"
#include "skin/skin_model.h"
#include "support/pictures.h"
#include "support/schematic_face.h"

namespace {

// The channel values run from 0 to 255, and face_picture clamps them after adding noise.
struct Colour {
    int r, g, b;
};

constexpr Colour SKIN = {205, 150, 125};
constexpr Colour DARK_SKIN = {110, 70, 50};
constexpr Colour WOOD = {190, 140, 95}; // skin-like to the built-in model, another chroma
constexpr Colour SKY = {90, 140, 210};

// A wall of one colour with a face of another in the box, both with a little noise.
PixbufPtr face_picture(int width, int height, Colour wall, Colour face, FaceBox box)
{
    PixbufPtr image = new_image(width, height, false);
    // The fixed seed gives the same noise on every call, so two pictures made with the same
    // arguments are identical.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-4, 4);
    const ImageView view = image_view(image.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The box is half-open. An empty box, such as {} in the last test, leaves every pixel
            // on the wall.
            const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            const Colour c = inside ? face : wall;
            guchar *pixel = view.row(y) + 3 * x;
            pixel[0] = guchar(std::clamp(c.r + noise(random), 0, 255));
            pixel[1] = guchar(std::clamp(c.g + noise(random), 0, 255));
            pixel[2] = guchar(std::clamp(c.b + noise(random), 0, 255));
        }
    return image;
}

// The map value the model gives one colour.
double combined_value(const FaceSkinModel &model, Colour colour)
{
    const guchar pixel[3] = {guchar(colour.r), guchar(colour.g), guchar(colour.b)};
    double value = 0.0;
    // The colour is classified as a one-pixel RGB row into a single map value.
    classify_face_skin_row(model, pixel, 3, 1, &value);
    return value;
}

double builtin_value(Colour colour)
{
    const guchar pixel[3] = {guchar(colour.r), guchar(colour.g), guchar(colour.b)};
    // The built-in probability is scaled by MAP_SCALE, so it compares directly with values from
    // classify_face_skin_row.
    return skin_probability(pixel, builtin_skin_model().skin, builtin_skin_model().non_skin) * MAP_SCALE;
}

// The face box spans 60 to 139 across and 40 to 119 down, well inside the 200 x 160 pictures used
// here.
const FaceBox FACE = {60, 40, 80, 80};

TEST(PixelChroma, FullRangeBt601Rounded)
{
    const Colour colours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {205, 150, 125}, {12, 200, 77}};
    for (const Colour &c : colours) {
        const guchar pixel[3] = {guchar(c.r), guchar(c.g), guchar(c.b)};
        // These are the full-range BT.601 formulas. pixel_chroma rounds, hence the half-unit
        // tolerance. The clamp matters for pure red, whose cr is 128 + 127.5 = 255.5, limited to
        // 255.
        const double cb = 128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
        const double cr = 128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b;
        const Chroma chroma = pixel_chroma(pixel);
        EXPECT_NEAR(chroma.cb, std::clamp(cb, 0.0, 255.0), 0.5 + 1e-3) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(chroma.cr, std::clamp(cr, 0.0, 255.0), 0.5 + 1e-3) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(FaceSkinModel, LearnsTheFaceColourAgainstTheWall)
{
    PixbufPtr picture = face_picture(200, 160, WOOD, SKIN, FACE);
    const FaceSkinModel model = learn_face_skin_model(image_view(picture.get()), {FACE}, builtin_skin_model());
    // The one box gives usable samples, so it is kept as the model's face.
    ASSERT_EQ(model.faces, std::vector<FaceBox>{FACE});
    // The built-in model takes the wood for skin; this picture's model does not.
    EXPECT_GT(builtin_value(WOOD), 0.5);
    EXPECT_LT(combined_value(model, WOOD), 0.1);
    EXPECT_GT(combined_value(model, SKIN), 0.9);
}

TEST(FaceSkinModel, LearnsDarkSkinTheBuiltInModelDoubts)
{
    PixbufPtr picture = face_picture(200, 160, SKY, DARK_SKIN, FACE);
    const FaceSkinModel model = learn_face_skin_model(image_view(picture.get()), {FACE}, builtin_skin_model());
    ASSERT_EQ(model.faces.size(), 1u);
    // The learnt model rates the dark face colour above what the built-in model gives it.
    EXPECT_GT(combined_value(model, DARK_SKIN), builtin_value(DARK_SKIN));
    EXPECT_GT(combined_value(model, DARK_SKIN), 0.5);
    EXPECT_LT(combined_value(model, SKY), 0.01);
}

// Faces that give no usable samples leave the model without faces: the built-in path runs.
TEST(FaceSkinModel, UnusableFacesGiveNoModel)
{
    // In each case the boxes hold no usable skin samples. Either there are no boxes, the "face"
    // has the sky's colour, it is too dark or too bright, or the boxes have no pixels inside the
    // picture.
    const struct {
        const char *name;
        Colour face;
        std::vector<FaceBox> boxes;
    } cases[] = {
        {"no candidates", SKIN, {}},
        {"a false face on the sky", SKY, {FACE}},
        {"too dark to tell", {20, 12, 10}, {FACE}},
        {"too bright to tell", {250, 248, 246}, {FACE}},
        {"outside the picture", SKIN, {{300, 300, 50, 50}, {-80, -80, 40, 40}}},
        {"empty box", SKIN, {{60, 40, 0, 0}}},
    };
    for (const auto &c : cases) {
        PixbufPtr picture = face_picture(200, 160, SKY, c.face, FACE);
        EXPECT_TRUE(learn_face_skin_model(image_view(picture.get()), c.boxes, builtin_skin_model()).faces.empty()) << c.name;
    }
}

TEST(FaceSkinModel, KeepsOnlyTheRealFaceOfSeveral)
{
    PixbufPtr picture = face_picture(200, 160, SKY, SKIN, FACE);
    // on_sky lies wholly on the wall. half_out reaches 250 in both directions, past the 200 x 160
    // picture. Only FACE is kept.
    const FaceBox on_sky = {0, 0, 40, 40};
    const FaceBox half_out = {150, 120, 100, 100};
    const FaceSkinModel model = learn_face_skin_model(image_view(picture.get()), {on_sky, FACE, half_out}, builtin_skin_model());
    EXPECT_EQ(model.faces, std::vector<FaceBox>{FACE});
}

// The combined value stays on the built-in model's map scale for every colour: finite, 0 to
// 0.99609375, so that the box mean and the threshold work as before.
TEST(FaceSkinModel, EveryColourGivesAMapValue)
{
    PixbufPtr picture = face_picture(200, 160, WOOD, SKIN, FACE);
    const FaceSkinModel model = learn_face_skin_model(image_view(picture.get()), {FACE}, builtin_skin_model());
    ASSERT_FALSE(model.faces.empty());
    // This 64 x 4096 picture holds 64 cubed colours. Red comes from x (3 to 255), green from y /
    // 64 (0 to 252) and blue from y % 64 (1 to 253), all in steps of 4.
    PixbufPtr colours = new_image(64, 64 * 64, false);
    for (int y = 0; y < 64 * 64; ++y)
        for (int x = 0; x < 64; ++x)
            set_pixel_rgb(colours.get(), x, y, x * 4 + 3, (y / 64) * 4, (y % 64) * 4 + 1);
    ProbMap map;
    ASSERT_TRUE(probmap_init(map, 64, 64 * 64));
    const ImageView view = image_view(colours.get());
    for (int y = 0; y < view.height; ++y)
        classify_face_skin_row(model, view.row(y), view.channels, view.width, probmap_row(map, y));
    for (std::size_t i = 0; i < map.size(); ++i)
        ASSERT_TRUE(std::isfinite(map.values[i]) && map.values[i] >= 0.0 && map.values[i] <= 0.99609375) << i;
}

// RGBA pictures give the same model and map as RGB ones.
TEST(FaceSkinModel, AlphaIsIgnored)
{
    PixbufPtr rgb = face_picture(200, 160, WOOD, SKIN, FACE);
    // Without a substitute colour, the added alpha is 255 on every pixel, and the colours are
    // unchanged.
    PixbufPtr rgba(gdk_pixbuf_add_alpha(rgb.get(), FALSE, 0, 0, 0));
    const FaceSkinModel a = learn_face_skin_model(image_view(rgb.get()), {FACE}, builtin_skin_model());
    const FaceSkinModel b = learn_face_skin_model(image_view(rgba.get()), {FACE}, builtin_skin_model());
    // The learnt logits must match exactly, and so must every map value below.
    EXPECT_EQ(a.local_logits, b.local_logits);
    ProbMap map_a, map_b;
    ASSERT_TRUE(probmap_init(map_a, 200, 160) && probmap_init(map_b, 200, 160));
    for (int y = 0; y < 160; ++y) {
        classify_face_skin_row(a, image_view(rgb.get()).row(y), 3, 200, probmap_row(map_a, y));
        classify_face_skin_row(b, image_view(rgba.get()).row(y), 4, 200, probmap_row(map_b, y));
    }
    EXPECT_TRUE(std::equal(map_a.values, map_a.values + map_a.size(), map_b.values));
}

} // namespace

namespace {

// Holds stage A's per-pixel skin map and selection alpha. The defaulted == compares both vectors
// element by element.
struct StageAResult {
    std::vector<double> skin_map;
    std::vector<guint8> selection;

    bool operator==(const StageAResult &) const = default;
};

StageAResult stage_a_in_bands(const GdkPixbuf *picture, const SkinModel &model, int band_rows, int threads,
                              std::function<void(int y, guint8 *marks)> marks_row = nullptr)
{
    const ImageView view = image_view(picture);
    StageAResult result;
    // The fill values -1.0 and 99 mark pixels no row wrote, so a missed row makes two runs differ.
    result.skin_map.assign(std::size_t(view.width) * view.height, -1.0);
    result.selection.assign(std::size_t(view.width) * view.height, 99);
    SelectionBands selection;
    selection.model = &model;
    selection.skin_map = result.skin_map.data();
    selection.marks_row = std::move(marks_row);
    // Each row's alpha is copied to offset y * width, so the result does not depend on the order
    // in which rows arrive.
    selection.selected_row = [&](int y, const guint8 *alpha) {
        std::copy_n(alpha, view.width, result.selection.begin() + std::ptrdiff_t(y) * view.width);
    };
    BandRun run;
    run.settings.skin_threshold = 0.5;
    run.working = view;
    run.selection = &selection;
    run.band_rows = band_rows;
    run.threads = threads;
    // The outcome is checked, but the vectors are returned either way.
    EXPECT_EQ(run_bands(run), BandOutcome::done);
    return result;
}

} // namespace

// The picture's own model classifies the rows of the band engine: the same bytes for every band
// height and number of threads, and the wood wall the built-in model selects is left out.
TEST(FaceSkinModel, ClassifiesTheBandEnginesRows)
{
    PixbufPtr picture = face_picture(200, 160, WOOD, SKIN, FACE);
    const FaceSkinModel learnt = learn_face_skin_model(image_view(picture.get()), {FACE}, builtin_skin_model());
    ASSERT_FALSE(learnt.faces.empty());
    SkinModel model = builtin_skin_model();
    model.faces = &learnt;
    // The reference run is the whole picture in one band on one thread.
    const StageAResult expected = stage_a_in_bands(picture.get(), model, 160, 1);
    const ImageView view = image_view(picture.get());
    std::vector<double> row(std::size_t(view.width));
    // Row 10 lies above the face, on the wood wall. The band's skin-map row must equal classifying
    // that row directly with the learnt model.
    classify_face_skin_row(learnt, view.row(10), view.channels, view.width, row.data());
    EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.skin_map.begin() + 10 * view.width));
    EXPECT_EQ(expected.selection[std::size_t(10) * view.width + 10], 0);
    EXPECT_NE(expected.selection[std::size_t(FACE.y + 40) * view.width + FACE.x + 40], 0);
    EXPECT_NE(stage_a_in_bands(picture.get(), builtin_skin_model(), 160, 1).selection[10 * view.width + 10], 0);
    // Band heights 1, 2 and 7 are tried. 160 rows in bands of 7 leave a last band of 6 rows.
    for (int band_rows : {1, 2, 7})
        for (int threads : {1, 2, 3})
            ASSERT_EQ(stage_a_in_bands(picture.get(), model, band_rows, threads), expected) << band_rows << " " << threads;
}

// The full-resolution retouch takes the picture's own model through its skin model; a model
// without faces retouches byte for byte as the built-in one.
TEST(FaceSkinModel, FullRetouchTakesTheFaces)
{
    PixbufPtr picture = face_picture(200, 160, WOOD, SKIN, FACE);
    const FaceSkinModel learnt = learn_face_skin_model(image_view(picture.get()), {FACE}, builtin_skin_model());
    // A default FaceSkinModel has no faces, so the built-in path should run.
    const FaceSkinModel no_faces;
    SkinModel model = builtin_skin_model();
    FullRetouchRequest request;
    request.picture = picture.get();
    request.model = &model;
    request.want_selection = true;
    auto retouched = [&](const FaceSkinModel *faces, int threads) {
        model.faces = faces;
        request.threads = threads;
        FullRetouchResult result = retouch_full_picture(request);
        EXPECT_TRUE(result.ok);
        return result;
    };
    const FullRetouchResult with_faces = retouched(&learnt, 1);
    const FullRetouchResult on_two = retouched(&learnt, 2);
    EXPECT_TRUE(same_pixels(with_faces.retouched.get(), on_two.retouched.get()));
    EXPECT_EQ(with_faces.selection, on_two.selection);

    const FullRetouchResult without = retouched(&no_faces, 2);
    // With no model, the request takes the built-in model. Its result must equal the run with a
    // faceless model.
    request.model = nullptr;
    const FullRetouchResult builtin = retouch_full_picture(request);
    EXPECT_TRUE(same_pixels(builtin.retouched.get(), without.retouched.get()));
    EXPECT_EQ(builtin.selection, without.selection);
    EXPECT_NE(builtin.selection, with_faces.selection);
}

// With landmarks, stage A keeps the eyes out of the selection softly, unless the user marked them
// as skin, and keeps the picture's own model from selecting hair of the face's colour around the
// head; the same bytes for every band height and number of threads.
TEST(FaceSkinModel, StageAKeepsFeaturesAndHairOut)
{
    // Hair of the skin's hue, too dark for the built-in model, around a face.
    constexpr Colour HAIR = {80, 40, 20};
    // Hair colour fills x 40 to 199 and y 20 to 219. The dark-skin patch, copied to (76, 36),
    // covers x 76 to 163 and y 36 to 175, and the learning box (80, 50, 80, 100) lies inside it.
    PixbufPtr picture = face_picture(240, 240, SKY, HAIR, {40, 20, 160, 200});
    PixbufPtr skin = face_picture(88, 140, DARK_SKIN, DARK_SKIN, {});
    gdk_pixbuf_copy_area(skin.get(), 0, 0, 88, 140, picture.get(), 76, 36);
    const SchematicFace face = {120, 90, 40};
    FaceSkinModel learnt = learn_face_skin_model(image_view(picture.get()), {{80, 50, 80, 100}}, builtin_skin_model());
    ASSERT_FALSE(learnt.faces.empty());
    SkinModel model = builtin_skin_model();
    model.faces = &learnt;
    const int width = 240;
    auto at = [width](const StageAResult &r, double x, double y) {
        return r.selection[std::size_t(y) * width + std::size_t(x)];
    };
    const FacePoint eye = right_eye_centre(face);
    // The temple point (55, 80) lies in the hair, left of the skin patch. The cheek point (96,
    // 114) lies inside the patch.
    const double temple_x = 55, temple_y = 80, cheek_x = 96, cheek_y = 114;
    const StageAResult plain = stage_a_in_bands(picture.get(), model, 240, 1);
    // Without landmarks, the learnt model selects both the eye and the hair at the temple.
    ASSERT_EQ(at(plain, eye.x, eye.y), SELECTED_ALPHA);
    ASSERT_EQ(at(plain, temple_x, temple_y), SELECTED_ALPHA);

    // The landmarks and features are added after learning. model.faces still points to `learnt`,
    // so the next run uses them.
    learnt.landmarks = {schematic_landmarks(face)};
    learnt.features = face_features(learnt.landmarks, 240, 240);
    const StageAResult kept = stage_a_in_bands(picture.get(), model, 240, 1);
    EXPECT_EQ(at(kept, eye.x, eye.y), 0);
    EXPECT_EQ(at(kept, temple_x, temple_y), 0);
    EXPECT_EQ(at(kept, cheek_x, cheek_y), SELECTED_ALPHA);
    // A point a little below the eye centre gets an alpha between 0 and SELECTED_ALPHA, showing
    // that the eye is kept out softly rather than cut.
    const guint8 eyelid = at(kept, eye.x, eye.y + 0.11 * face.eyes);
    EXPECT_TRUE(eyelid > 0 && eyelid < SELECTED_ALPHA) << int(eyelid);
    for (int band_rows : {1, 7})
        for (int threads : {1, 3})
            ASSERT_EQ(stage_a_in_bands(picture.get(), model, band_rows, threads), kept) << band_rows << " " << threads;

    // Every pixel of the eye's row is marked FORCE_SKIN, which overrides keeping the eye out, so
    // the eye centre is selected again.
    const StageAResult marked = stage_a_in_bands(picture.get(), model, 240, 1, [&](int y, guint8 *marks) {
        std::fill_n(marks, width, guint8(y == int(eye.y) ? FORCE_SKIN : 0));
    });
    EXPECT_EQ(at(marked, eye.x, eye.y), SELECTED_ALPHA);
}
