// The engine's full-resolution retouch as the plug-in asks for it.
#pragma once

#include "gimp/area.h"
#include "gimp/controls.h"
#include "retouch/full_retouch.h"
#include "skin/face_skin_model.h"

// The controls' values as the retouch parameters' values, the others at their full-resolution
// defaults.
ParameterValues parameter_values(const SoftenSettings &settings);

// The retouch settings for the whole drawable, of which the preview retouches a part.
RetouchSettings drawable_settings(const SoftenSettings &settings, const Area &whole);

// The request for the picture with the controls' values; every other parameter at its
// full-resolution default.  Retouched with retouch_with_faces and settings_faces.
FullRetouchRequest retouch_request(const GdkPixbuf *picture, const SoftenSettings &settings);

// The drawable's own skin, learnt from the faces in the whole drawable once and kept for every
// preview and the run that follows the dialog.
struct DrawableFaces {
    bool learnt = false;
    FaceSkinModel model; // no faces until learnt, or when none is usable
};

// Learns the faces of `whole`, the whole drawable, unless they are known.  Without the face
// detector's data file this reports one warning and the model has no faces: skin is then found as
// without Use Faces.
void learn_drawable_faces(DrawableFaces &faces, const GdkPixbuf *whole);

// The faces the settings ask for: the drawable's under Use Faces (learnt beforehand), else none.
const FaceSkinModel *settings_faces(const SoftenSettings &settings, const DrawableFaces &faces);
