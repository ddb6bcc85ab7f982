#include "gimp/retouch.h"

#include "skin/face_detection.h"

ParameterValues parameter_values(const SoftenSettings &settings)
{
    ParameterValues values = full_resolution_defaults();
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        values[std::size_t(control_parameter(i).id)] = settings.values[i];
    return values;
}

FullRetouchRequest retouch_request(const GdkPixbuf *picture, const SoftenSettings &settings,
                                   const SkinModel &model)
{
    FullRetouchRequest request;
    request.picture = picture;
    request.values = parameter_values(settings);
    request.model = &model;
    return request;
}

void learn_drawable_faces(DrawableFaces &faces, const GdkPixbuf *whole)
{
    if (faces.learnt)
        return;
    faces.learnt = true;
    if (FaceFinderPtr finder = open_face_finder())
        faces.model = learn_picture_skin(*finder, whole, builtin_skin_model());
}

SkinModel settings_skin_model(const SoftenSettings &settings, const DrawableFaces &faces)
{
    SkinModel model = builtin_skin_model();
    if (settings.use_faces)
        model.faces = &faces.model;
    return model;
}
