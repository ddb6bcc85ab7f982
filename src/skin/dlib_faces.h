// dlib's frontal face detector (HOG features and a linear classifier) and its 68-point shape
// predictor, in a file of their own: dlib's headers take long to compile.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/pixel.h"
#include "skin/face_features.h"

// An 8-bit grey picture, rows `stride` bytes apart.
struct GreyView {
    const unsigned char *pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

struct DlibFaces;
struct DlibFacesDelete {
    void operator()(DlibFaces *faces) const;
};
using DlibFacesPtr = std::unique_ptr<DlibFaces, DlibFacesDelete>;

// The detector, and the shape predictor from its data file when that can be read (an empty name:
// no landmarks, silently).  A file that cannot be read gives one warning naming it.
DlibFacesPtr open_dlib_faces(const std::string &landmark_model);
bool places_landmarks(const DlibFaces &faces);

// The faces the detector finds, boxes in the grey picture's pixels, tight around brows, eyes,
// nose and mouth.
std::vector<PixelBox> hog_faces(DlibFaces &faces, const GreyView &grey);

// The 68 points of the face in the box (as hog_faces gives it), in the grey picture's pixels.
FaceLandmarks place_landmarks(const DlibFaces &faces, const GreyView &grey, const PixelBox &box);
