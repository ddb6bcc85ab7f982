// The engine's full-resolution retouch as the plug-in asks for it.
#pragma once

#include "engine/full_retouch.h"
#include "gimp/controls.h"

// The request for the picture with the controls' values; every other parameter at its
// full-resolution default.
FullRetouchRequest retouch_request(const GdkPixbuf *picture, const SoftenSettings &settings);
