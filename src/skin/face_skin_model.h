// The skin colour of one picture, learnt from its faces: skin samples from the middle of each face
// give a Gaussian over BT.601 chroma (Cb, Cr), everything away from the faces gives a chroma
// histogram of what is not skin, and the two decide together with the built-in model.
#pragma once

#include <vector>

#include "core/pixel.h"
#include "skin/face_box.h"
#include "skin/face_features.h"
#include "skin/skin_model.h"

// Weights of the two models' log-odds in the combined log-odds of a pixel.
constexpr double BUILTIN_LOGIT_WEIGHT = 0.1;
constexpr double LOCAL_LOGIT_WEIGHT = 1.0;
// A face whose samples the built-in model finds this unlikely to be skin, on average, is taken
// for a false detection.
constexpr double LEAST_FACE_SKIN_PROBABILITY = 0.15;
constexpr int CHROMA_LEVELS = 256;

struct FaceSkinModel {
    std::vector<FaceBox> faces; // the faces whose skin was learnt; empty: use the built-in model
    // Per (Cb, Cr): LOCAL_LOGIT_WEIGHT times the log-odds of this picture's model,
    // at Cb * CHROMA_LEVELS + Cr.
    std::vector<float> local_logits;
    // Per cell of the histograms it was learnt with: BUILTIN_LOGIT_WEIGHT times their log-odds.
    std::vector<float> builtin_logits;
    // The landmarks of the faces used, where they were placed, and the features they outline,
    // which stage A keeps out of the selection.
    std::vector<FaceLandmarks> landmarks;
    FaceFeatures features;
};

// The features stage A keeps out of the selection with this model, or null when it has none.
const FaceFeatures *protected_features(const SkinModel &model);

// Learns the picture's skin from the candidate faces (boxes in the picture's pixels), to be combined
// with the histograms of `builtin`.  The model has no faces when none of them is usable or the
// histograms cannot classify.
FaceSkinModel learn_face_skin_model(const ImageView &image, const std::vector<FaceBox> &candidates,
                                    const SkinModel &builtin);

// Full-range BT.601 chroma of a pixel, in 16-bit fixed point, rounded and clamped to 0..255.
struct Chroma {
    int cb;
    int cr;
};
inline Chroma pixel_chroma(const guchar *pixel)
{
    const int r = pixel[0], g = pixel[1], b = pixel[2];
    const int cb = ((128 << 16) - 11058 * r - 21710 * g + 32768 * b + 32768) >> 16;
    const int cr = ((128 << 16) + 32768 * r - 27439 * g - 5329 * b + 32768) >> 16;
    return {cb < 0 ? 0 : cb > 255 ? 255 : cb, cr < 0 ? 0 : cr > 255 ? 255 : cr};
}

// The colour of the outlines that show the faces used, and of their landmarks.
constexpr Rgba FACE_OUTLINE_COLOUR = {255, 214, 0, 255};
constexpr Rgba LANDMARK_COLOUR = {255, 64, 160, 255};

// A one-pixel outline of each face box, its corners scaled by `scale` and moved by the offset,
// clipped to the image (8-bit RGB or RGBA; others are left alone).
void draw_face_outlines(GdkPixbuf *image, const std::vector<FaceBox> &faces, double scale, int offset_x,
                        int offset_y);
// The outlines of the landmarks' features (jaw, brows, nose, eyes, lips), likewise.
void draw_landmarks(GdkPixbuf *image, const std::vector<FaceLandmarks> &faces, double scale, int offset_x,
                    int offset_y);

// The map values of `count` pixels of a row, `channels` bytes apart, by the combined model of a
// picture whose model has faces: the probability from the weighted log-odds of both models, on the
// built-in model's map scale.
void classify_face_skin_row(const FaceSkinModel &model, const guchar *pixels, int channels, int count,
                            double *values);
