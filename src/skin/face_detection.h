// Finding frontal faces in a picture, for the per-picture skin model: OpenCV's Haar cascade.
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

// Pictures are searched on a copy of at most this many pixels.
constexpr double FACE_SEARCH_PIXELS = 1 << 20;

// Opens OpenCV's frontal face cascade from its data file (LUMIVELL_FACE_CASCADE unless a test or
// tool names another).  When the file is missing or unreadable this reports one warning naming it
// and returns null: skin is then found by colour alone.
FaceFinderPtr open_face_finder(const std::string &data_file = LUMIVELL_FACE_CASCADE);

// The faces in an 8-bit RGB or RGBA picture, boxes in its own pixels, top to bottom.
std::vector<FaceBox> find_faces(FaceFinder &finder, const ImageView &image);

// The picture's own skin model, from the faces found in it, to be combined with `builtin`; a model
// without faces when the picture is not 8-bit RGB or RGBA or shows no usable face.
FaceSkinModel learn_picture_skin(FaceFinder &finder, const GdkPixbuf *picture, const SkinModel &builtin);

// The picture's own skin learnt from its faces against the built-in model when a finder is given;
// without one, a model without faces.
FaceSkinModel picture_faces(FaceFinder *finder, const GdkPixbuf *picture);
