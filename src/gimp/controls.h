// The plug-in's controls and what GIMP keeps of them between runs.  The controls are the retouch
// parameters the window shows first (first_control), in their declared order, then Use Faces, the
// method and the Texture; the plug-in always retouches at full resolution, so the preview speed-up
// is not one of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include <glib.h>

#include "retouch/params.h"

constexpr std::size_t CONTROL_COUNT = std::size_t(std::ranges::count_if(
    RETOUCH_PARAMETERS, [](const RetouchParameter &parameter) { return first_control(parameter); }));

// The declaration of the control at `index` (0 to CONTROL_COUNT - 1).
const RetouchParameter &control_parameter(std::size_t index);

// One run's settings, stored by GIMP as they stand (plain data, no pointers).
struct SoftenSettings {
    std::array<double, CONTROL_COUNT> values{}; // as the controls show them
    gboolean use_faces = FALSE;                 // USE_FACES: the drawable's skin learnt from its faces
    gboolean show_selection = FALSE;            // the preview tints the skin selection
    gint32 method = gint32(RetouchMethod::classic);
    double texture = retouch_parameter(ParameterId::texture).initial;
};

// Every control at its declared initial value.
SoftenSettings initial_settings();

// True when every value lies within its control's range and the switch is 0 or 1.
bool settings_in_range(const SoftenSettings &settings);

// Why settings a script passes cannot be used, naming the first argument out of its range and
// the range (translated); "" when every value lies within its control's range.
std::string settings_problem(const SoftenSettings &settings);

// The settings of a call with `count` arguments after run-mode, image and drawable, argument(i)
// giving the i-th of them as a number: the controls, then optionally Use Faces, then optionally
// the method and the Texture (both or the method alone).  The older forms leave the later ones at
// their initial values.  Returns why they cannot be used, or "".
std::string settings_from_arguments(std::size_t count, const std::function<double(std::size_t)> &argument,
                                    SoftenSettings &settings);

// The call's argument count at which Use Faces, the method and the Texture stand.
constexpr std::size_t USE_FACES_AT = CONTROL_COUNT;
constexpr std::size_t METHOD_AT = CONTROL_COUNT + 1;
constexpr std::size_t TEXTURE_AT = CONTROL_COUNT + 2;

// A control's translated label as GIMP's dialogs show theirs: on one line, ending in a colon.
std::string dialog_label(const char *translated);
