/*
 * Turns the dialog's settings into the engine's parameter values and requests, and keeps the
 * drawable's learnt faces so that face detection runs at most once for each DrawableFaces.
 */
#include "gimp/retouch.h"

#include "retouch/natural.h"
#include "skin/face_detection.h"

ParameterValues parameter_values(const SoftenSettings &settings)
{
    ParameterValues values = full_resolution_defaults();
    // Each control's value lands at its parameter's id, overwriting the full-resolution default;
    // method and texture are set outside this loop.
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        values[std::size_t(control_parameter(i).id)] = settings.values[i];
    values[std::size_t(ParameterId::method)] = settings.method;
    values[std::size_t(ParameterId::texture)] = settings.texture;
    return values;
}

RetouchSettings drawable_settings(const SoftenSettings &settings, const Area &whole)
{
    return settings_for_picture(retouch_settings(parameter_values(settings)), whole.width, whole.height);
}

FullRetouchRequest retouch_request(const GdkPixbuf *picture, const SoftenSettings &settings)
{
    FullRetouchRequest request;
    request.picture = picture;
    request.values = parameter_values(settings);
    return request;
}

void learn_drawable_faces(DrawableFaces &faces, const GdkPixbuf *whole)
{
    if (faces.learnt)
        return;
    // Set before detection, so a model that ends up with no faces is kept and not detected again.
    faces.learnt = true;
    faces.model = picture_faces(open_face_finder().get(), whole);
}

const FaceSkinModel *settings_faces(const SoftenSettings &settings, const DrawableFaces &faces)
{
    return settings.use_faces ? &faces.model : nullptr;
}
