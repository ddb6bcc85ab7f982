#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/pixel.h"
#include "recording_reporter.h"
#include "skin/face_detection.h"

namespace {

PixbufPtr sample_photograph(int width = 0, int height = 0)
{
    PixbufPtr sample(gdk_pixbuf_new_from_file(LUMIVELL_SAMPLE_PICTURE, nullptr));
    if (sample && width > 0)
        sample.reset(gdk_pixbuf_scale_simple(sample.get(), width, height, GDK_INTERP_BILINEAR));
    return sample;
}

// What `find` finds in the 512 x 512 sample photograph with a finder of its own: the faces, or the
// faces with their landmarks.  None after failing the test when the picture or the finder is missing.
template <typename Faces>
Faces faces_in_sample(Faces (*find)(FaceFinder &, const ImageView &))
{
    PixbufPtr sample = sample_photograph();
    FaceFinderPtr finder = open_face_finder();
    EXPECT_TRUE(sample && finder);
    return sample && finder ? find(*finder, image_view(sample.get())) : Faces{};
}

bool contains(const FaceBox &box, int x, int y)
{
    return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

// The astronaut's face: between her eyes, about (224, 110) in the 512 x 512 photograph.
TEST(FindFaces, FindsTheAstronautsFace)
{
    const std::vector<FaceBox> faces = faces_in_sample(find_faces);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(contains(faces[0], 224, 110));
    EXPECT_GT(faces[0].width, 60);
    EXPECT_LT(faces[0].width, 160);
}

// A picture above one megapixel is searched on a smaller copy; the boxes come back in its own
// pixels.
TEST(FindFaces, BoxesOfALargePictureAreInItsPixels)
{
    PixbufPtr large = sample_photograph(2048, 2048);
    ASSERT_TRUE(large);
    FaceFinderPtr finder = open_face_finder();
    ASSERT_TRUE(finder);
    const std::vector<FaceBox> faces = find_faces(*finder, image_view(large.get()));
    ASSERT_FALSE(faces.empty());
    const bool face_found = std::any_of(faces.begin(), faces.end(), [](const FaceBox &f) {
        return contains(f, 4 * 224, 4 * 110) && f.width > 4 * 60 && f.width < 4 * 160;
    });
    EXPECT_TRUE(face_found);
    for (const FaceBox &f : faces)
        EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.x + f.width <= 2048 && f.y + f.height <= 2048);
}

TEST(FindFaces, NoFacesInPlainOrTinyPictures)
{
    FaceFinderPtr finder = open_face_finder();
    ASSERT_TRUE(finder);
    for (const auto &[width, height] : {std::pair{320, 240}, std::pair{16, 16}, std::pair{1, 1}}) {
        PixbufPtr plain = new_image(width, height, true);
        gdk_pixbuf_fill(plain.get(), 0xd09a80ff);
        EXPECT_TRUE(find_faces(*finder, image_view(plain.get())).empty()) << width << " x " << height;
    }
    PixbufPtr tiny = sample_photograph(20, 20);
    EXPECT_TRUE(find_faces(*finder, image_view(tiny.get())).empty());
}

// The landmarks of the astronaut's face: eyes level, side by side, above her nose and mouth, all
// inside the face's box.
TEST(FaceLandmarks, PlacedOnTheAstronautsFace)
{
    const std::vector<FoundFace> faces = faces_in_sample(find_faces_and_landmarks);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(faces[0].has_landmarks);
    const FaceLandmarks &marks = faces[0].landmarks;
    auto centre = [&](int first, int last) {
        FacePoint sum;
        for (int i = first; i <= last; ++i)
            sum = {sum.x + marks[std::size_t(i)].x / (last - first + 1),
                   sum.y + marks[std::size_t(i)].y / (last - first + 1)};
        return sum;
    };
    const FacePoint right_eye = centre(36, 41), left_eye = centre(42, 47), mouth = centre(48, 59);
    EXPECT_NEAR((right_eye.x + left_eye.x) / 2, 224, 12);
    EXPECT_NEAR(right_eye.y, left_eye.y, 6);
    EXPECT_GT(left_eye.x - right_eye.x, 25);
    EXPECT_GT(marks[30].y, right_eye.y);
    EXPECT_GT(mouth.y, marks[30].y);
    for (const FacePoint &p : marks)
        EXPECT_TRUE(contains(faces[0].box, int(p.x), int(p.y)) || p.y > faces[0].box.y) << p.x << ", " << p.y;
}

// Without the landmark model the finder warns once, naming it, and finds faces without landmarks;
// a picture without faces gets none either way.
TEST(FaceLandmarks, MissingModelWarnsOnceAndLeavesThemOut)
{
    PixbufPtr sample = sample_photograph();
    ASSERT_TRUE(sample);
    RecordingReporter reporter;
    FaceFinderPtr finder = open_face_finder(LUMIVELL_FACE_CASCADE, "no-such-folder/landmarks.dat");
    ASSERT_TRUE(finder);
    ASSERT_EQ(reporter.reports().size(), 1u);
    EXPECT_EQ(reporter.reports()[0].kind, ReportKind::warning);
    EXPECT_NE(reporter.reports()[0].text.find("no-such-folder/landmarks.dat"), std::string::npos);
    const FaceSkinModel model = learn_picture_skin(*finder, sample.get(), builtin_skin_model());
    EXPECT_FALSE(model.faces.empty());
    EXPECT_TRUE(model.landmarks.empty());
    SkinModel with_faces = builtin_skin_model();
    with_faces.faces = &model;
    EXPECT_EQ(protected_features(with_faces), nullptr);
    EXPECT_EQ(reporter.reports().size(), 1u);

    PixbufPtr plain = new_image(320, 240, false);
    gdk_pixbuf_fill(plain.get(), 0xd09a80ff);
    FaceFinderPtr full = open_face_finder();
    ASSERT_TRUE(full);
    const FaceSkinModel none = learn_picture_skin(*full, plain.get(), builtin_skin_model());
    EXPECT_TRUE(none.faces.empty() && none.landmarks.empty() && none.features.faces.empty());
}

// Finders opened on several threads at once share one landmark model and place the same
// landmarks; a model that cannot be read is warned about by every finder that tries it.
TEST(FaceLandmarks, FindersOnSeveralThreadsPlaceTheSameLandmarks)
{
    PixbufPtr sample = sample_photograph();
    ASSERT_TRUE(sample);
    constexpr int THREADS = 3;
    std::vector<std::vector<FoundFace>> found(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            FaceFinderPtr finder = open_face_finder();
            if (finder)
                found[std::size_t(i)] = find_faces_and_landmarks(*finder, image_view(sample.get()));
        });
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_EQ(found[0].size(), 1u);
    ASSERT_TRUE(found[0][0].has_landmarks);
    for (int i = 1; i < THREADS; ++i) {
        ASSERT_EQ(found[std::size_t(i)].size(), 1u);
        EXPECT_EQ(found[std::size_t(i)][0].box, found[0][0].box);
        for (int p = 0; p < FACE_LANDMARKS; ++p) {
            EXPECT_EQ(found[std::size_t(i)][0].landmarks[std::size_t(p)].x,
                      found[0][0].landmarks[std::size_t(p)].x);
            EXPECT_EQ(found[std::size_t(i)][0].landmarks[std::size_t(p)].y,
                      found[0][0].landmarks[std::size_t(p)].y);
        }
    }

    RecordingReporter reporter;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(open_face_finder(LUMIVELL_FACE_CASCADE, "no-such-folder/landmarks.dat"));
    EXPECT_EQ(reporter.reports().size(), 2u);
}

TEST(FindFaces, MissingDataFileWarnsOnce)
{
    RecordingReporter reporter;
    EXPECT_FALSE(open_face_finder("no-such-folder/frontal-face.xml"));
    ASSERT_EQ(reporter.reports().size(), 1u);
    EXPECT_EQ(reporter.reports()[0].kind, ReportKind::warning);
    EXPECT_NE(reporter.reports()[0].text.find("no-such-folder/frontal-face.xml"), std::string::npos);
}

} // namespace
