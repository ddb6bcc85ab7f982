/*
 * Chooses, per row, between the picture's face model and the built-in histograms, using a copy of
 * the built-in model.
 */
#include "skin/skin_classification.h"

SkinModel skin_model_with(const FaceSkinModel *faces)
{
    SkinModel model = builtin_skin_model();
    model.faces = faces;
    return model;
}

void classify_skin_row(const SkinModel &model, const guchar *pixels, int channels, int count, double *values)
{
    // A null model, or one without faces, falls back.
    if (model.faces && !model.faces->faces.empty())
        classify_face_skin_row(*model.faces, pixels, channels, count, values);
    else
        classify_row_by_histograms(model, pixels, channels, count, values);
}
