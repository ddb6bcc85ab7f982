// The parts of a face that are not skin, from its 68 landmarks: a weight per pixel that keeps the
// eyes, brows, lips and nostrils out of the skin selection with a soft margin, and where hair may
// be around the head (beyond the face's outline, its forehead and the neck), so that the selection
// does not spread into it.
#pragma once

#include <array>
#include <vector>

struct FacePoint {
    double x = 0;
    double y = 0;
};

// The 68 points of the iBUG 300-W markup, in the picture's pixels: the jaw line from the right ear
// over the chin to the left (0-16), the brows (17-21, 22-26), the nose's bridge (27-30) and its
// lower edge (31-35), the eyes (36-41, 42-47), the lips' outer (48-59) and inner (60-67) outline.
// Right and left are the person's.
constexpr int FACE_LANDMARKS = 68;
using FaceLandmarks = std::array<FacePoint, FACE_LANDMARKS>;

// One face's weights on a grid of cells around it, `cell` pixels wide, bilinearly read between
// cell centres.
struct FaceFeatureGrid {
    int left = 0;
    int top = 0;
    int cell = 1;
    int columns = 0;
    int rows = 0;
    std::vector<float> features; // 0 on an eye, brow, lip or nostril, 1 away from them
    std::vector<float> own;      // 1 on the face, its forehead and neck, 0 away from them
    std::vector<float> hair;     // 1 around the head where hair may be, 0 away from it
};

struct FaceFeatures {
    std::vector<FaceFeatureGrid> faces;
};

// The features of the faces in a picture of the given size.
FaceFeatures face_features(const std::vector<FaceLandmarks> &faces, int width, int height);

// The keep-out weights of row y of the picture, `width` pixels, into `out`: 0 on the eyes, brows,
// lips and nostrils of every face, rising softly to 1 (leave the pixel alone) away from them.
void feature_keep_out_row(const FaceFeatures &features, int y, int width, float *out);

// How much each pixel of row y is taken for hair, 0 to 1, into `out`: 1 around a head on what is
// neither a face (with its forehead) nor a neck, 0 on faces, necks and away from heads.  There the
// picture's own skin model may not select more than the built-in one.
void hair_row(const FaceFeatures &features, int y, int width, float *out);
