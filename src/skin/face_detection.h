// Finding faces in a picture, for the per-picture skin model: OpenCV's Haar cascade and dlib's
// frontal face detector together, and the 68 landmarks of each face by dlib's shape predictor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/pixel.h"
#include "skin/face_box.h"
#include "skin/face_skin_model.h"

// A ready detector; one per thread.
struct FaceFinder;
struct FaceFinderDelete {
    void operator()(FaceFinder *finder) const;
};
using FaceFinderPtr = std::unique_ptr<FaceFinder, FaceFinderDelete>;

// Pictures are searched on a copy of about this many pixels: larger ones shrunk, smaller ones
// enlarged up to MOST_SEARCH_ENLARGING times, so that small faces are found too.
constexpr double FACE_SEARCH_PIXELS = 1 << 20;
constexpr double MOST_SEARCH_ENLARGING = 2.0;

// Opens OpenCV's frontal face cascade from its data file (LUMIVELL_FACE_CASCADE unless a test or
// tool names another), dlib's detector, and dlib's landmark model from its data file
// (LUMIVELL_LANDMARK_MODEL; an empty name: no landmarks).  When the cascade's file is missing or
// unreadable this reports one warning naming it and returns null: skin is then found by colour
// alone.  When the landmark model is, it reports one warning naming it, and faces are found
// without landmarks.
FaceFinderPtr open_face_finder(const std::string &data_file = LUMIVELL_FACE_CASCADE,
                               const std::string &landmark_model = LUMIVELL_LANDMARK_MODEL);

struct FoundFace {
    FaceBox box;             // in the geometry of the cascade's boxes, whichever detector found it
    bool has_landmarks = false;
    FaceLandmarks landmarks; // when the finder has the landmark model
};

// The faces in an 8-bit RGB or RGBA picture, in its own pixels, top to bottom.
std::vector<FoundFace> find_faces_and_landmarks(FaceFinder &finder, const ImageView &image);
std::vector<FaceBox> find_faces(FaceFinder &finder, const ImageView &image);

// The picture's own skin model, from the faces found in it, to be combined with `builtin`, with the
// landmarks of the faces it used and their features; a model without faces when the picture is
// not 8-bit RGB or RGBA or shows no usable face.
FaceSkinModel learn_picture_skin(FaceFinder &finder, const GdkPixbuf *picture, const SkinModel &builtin);

// The picture's own skin learnt from its faces against the built-in model when a finder is given;
// without one, a model without faces.
FaceSkinModel picture_faces(FaceFinder *finder, const GdkPixbuf *picture);
