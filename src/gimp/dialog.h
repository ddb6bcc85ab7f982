// The interactive dialog: a control per retouch parameter, a preview of the retouch (or of the
// skin selection), OK and Cancel.
#pragma once

#include <libgimp/gimp.h>

#include "gimp/controls.h"

// True when the user chose OK; `settings` then holds the chosen values.
bool run_soften_dialog(gint32 drawable, SoftenSettings &settings);
