#include <gtest/gtest.h>

#include <vector>

#include "skin/face_features.h"
#include "support/schematic_face.h"

namespace {

constexpr int WIDTH = 400, HEIGHT = 400;
const SchematicFace FACE = {200, 150, 60};

float weight_at(const FaceFeatures &features, double x, double y)
{
    std::vector<float> row(WIDTH);
    feature_keep_out_row(features, int(y), WIDTH, row.data());
    return row[std::size_t(x)];
}

float hair_at(const FaceFeatures &features, double x, double y)
{
    std::vector<float> row(WIDTH);
    hair_row(features, int(y), WIDTH, row.data());
    return row[std::size_t(x)];
}

TEST(FeatureKeepOut, NoFacesKeepNothingOut)
{
    const FaceFeatures none = face_features({}, WIDTH, HEIGHT);
    std::vector<float> row(WIDTH, 0.5f);
    feature_keep_out_row(none, 10, WIDTH, row.data());
    EXPECT_EQ(row, std::vector<float>(WIDTH, 1.0f));
    hair_row(none, 10, WIDTH, row.data());
    EXPECT_EQ(row, std::vector<float>(WIDTH, 0.0f));
}

// 0 on the eye, rising smoothly and steadily to 1 on the cheek below it.
TEST(FeatureKeepOut, EyeIsKeptOutWithASoftEdge)
{
    const FaceFeatures features = face_features({schematic_landmarks(FACE)}, WIDTH, HEIGHT);
    const FacePoint eye = right_eye_centre(FACE);
    EXPECT_EQ(weight_at(features, eye.x, eye.y), 0.0f);
    float previous = 0.0f;
    bool between = false;
    for (int down = 0; down <= 30; ++down) {
        const float w = weight_at(features, eye.x, eye.y + down);
        EXPECT_GE(w, previous) << down;
        between = between || (w > 0.05f && w < 0.95f);
        previous = w;
    }
    EXPECT_TRUE(between);
    EXPECT_NEAR(previous, 1.0f, 1e-4);
}

TEST(FeatureKeepOut, LipsBrowsAndNostrilsAreKeptOutSkinIsNot)
{
    const FaceLandmarks marks = schematic_landmarks(FACE);
    const FaceFeatures features = face_features({marks}, WIDTH, HEIGHT);
    const FacePoint mouth = mouth_centre(FACE);
    EXPECT_EQ(weight_at(features, mouth.x, mouth.y), 0.0f);
    // The brow's keep-out is a narrow band along its middle line, narrower than a cell of the grid.
    EXPECT_LT(weight_at(features, marks[19].x, marks[19].y), 0.25f);
    EXPECT_NEAR(weight_at(features, marks[32].x, marks[32].y), 0.0f, 0.05); // nostril
    // Cheek, forehead, chin and neck stay.
    const double s = FACE.eyes;
    for (const FacePoint p : {FacePoint{FACE.x - 0.6 * s, FACE.y + 0.6 * s}, FacePoint{FACE.x, FACE.y - 0.8 * s},
                              FacePoint{FACE.x, FACE.y + 1.45 * s}, FacePoint{FACE.x, FACE.y + 2.2 * s}})
        EXPECT_NEAR(weight_at(features, p.x, p.y), 1.0f, 1e-4) << p.x << ", " << p.y;
}

// Around the head, beyond the face and the neck, is hair; on the face, the neck and far from the
// head is none.
TEST(FeatureKeepOut, HairAroundTheHead)
{
    const FaceFeatures features = face_features({schematic_landmarks(FACE)}, WIDTH, HEIGHT);
    const double s = FACE.eyes;
    EXPECT_EQ(hair_at(features, FACE.x - 1.5 * s, FACE.y - 0.5 * s), 1.0f); // beside the temple
    EXPECT_EQ(hair_at(features, FACE.x, FACE.y - 2.0 * s), 1.0f);           // above the forehead
    EXPECT_EQ(hair_at(features, FACE.x - 0.6 * s, FACE.y + 0.6 * s), 0.0f); // the cheek
    EXPECT_EQ(hair_at(features, FACE.x, FACE.y + 2.2 * s), 0.0f);           // the neck
    EXPECT_EQ(hair_at(features, FACE.x - 3.0 * s, FACE.y), 0.0f);           // far beside the head
    EXPECT_EQ(hair_at(features, FACE.x - 2.0 * s, FACE.y + 3.0 * s), 0.0f); // a shoulder
}

// A second face beside the first is its own, not the first one's hair.
TEST(FeatureKeepOut, NeighboursFaceIsNotHair)
{
    const SchematicFace neighbour = {FACE.x + 2.4 * FACE.eyes, FACE.y, FACE.eyes};
    const FaceFeatures features =
        face_features({schematic_landmarks(FACE), schematic_landmarks(neighbour)}, WIDTH, HEIGHT);
    const double cheek_x = neighbour.x - 0.6 * neighbour.eyes, cheek_y = neighbour.y + 0.6 * neighbour.eyes;
    EXPECT_NEAR(weight_at(features, cheek_x, cheek_y), 1.0f, 1e-4);
    EXPECT_NEAR(hair_at(features, cheek_x, cheek_y), 0.0f, 1e-4);
}

// Faces reaching over the picture's edges, and degenerate landmarks, are safe.
TEST(FeatureKeepOut, FacesAtTheEdgesAndDegenerateLandmarks)
{
    FaceLandmarks collapsed;
    collapsed.fill({5, 5});
    const FaceFeatures features =
        face_features({schematic_landmarks({0, 0, 80}), schematic_landmarks({WIDTH, HEIGHT, 80}), collapsed}, WIDTH,
                      HEIGHT);
    EXPECT_EQ(features.faces.size(), 2u);
    std::vector<float> row(WIDTH);
    for (int y : {0, 1, HEIGHT / 2, HEIGHT - 1})
        for (auto fill : {feature_keep_out_row, hair_row}) {
            fill(features, y, WIDTH, row.data());
            for (float w : row)
                ASSERT_TRUE(w >= 0.0f && w <= 1.0f) << y;
        }
}

} // namespace
