// Finding frontal faces in a picture, for the per-picture skin model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/pixel.h"
#include "skin/face_box.h"

enum class FaceDetectorKind { haar, haar_alt2, lbp, hog };

// A ready detector; one per thread.
struct FaceFinder;
struct FaceFinderDelete {
    void operator()(FaceFinder *finder) const;
};
using FaceFinderPtr = std::unique_ptr<FaceFinder, FaceFinderDelete>;

// Pictures are searched on a copy of at most this many pixels.
constexpr double FACE_SEARCH_PIXELS = 1 << 20;

// Opens a detector.  The cascades read their data file; when it is missing or unreadable this
// reports a warning naming it and returns null.  The HOG detector is built in and ignores it.
FaceFinderPtr open_face_finder(FaceDetectorKind kind, const std::string &data_file);

// The faces in an 8-bit RGB or RGBA picture, boxes in its own pixels, top to bottom.
std::vector<FaceBox> find_faces(FaceFinder &finder, const ImageView &image);
