// Stage A's classification of skin: by the built-in histograms, or with "Use Faces" by the picture's
// own skin learnt from its faces together with them.
#pragma once

#include "skin/face_skin_model.h"
#include "skin/skin_model.h"

// The built-in model combined with a picture's own skin, learnt from its faces (may be null).
SkinModel skin_model_with(const FaceSkinModel *faces);

// The map values of `count` pixels of a row of an image that skin_map_accepts, `channels` bytes
// apart: MAP_SCALE times the skin probability of each, by the picture's own model combined with the
// histograms when the model has faces.
void classify_skin_row(const SkinModel &model, const guchar *pixels, int channels, int count, double *values);
