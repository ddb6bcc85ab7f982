// The interactive dialog: a control per retouch parameter, Use Faces, a preview of the retouch (or
// of the skin selection), OK and Cancel.
#pragma once

#include <libgimp/gimp.h>

#include "gimp/controls.h"
#include "gimp/retouch.h"

// True when the user chose OK; `settings` then holds the chosen values.  The faces the previews
// learnt are kept in `faces` for the run.
bool run_soften_dialog(gint32 drawable, SoftenSettings &settings, DrawableFaces &faces);
