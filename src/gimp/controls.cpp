#include "gimp/controls.h"

const RetouchParameter &control_parameter(std::size_t index)
{
    std::size_t seen = 0;
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        if (parameter.label && seen++ == index)
            return parameter;
    g_error("no control %zu", index);
}

SoftenSettings initial_settings()
{
    SoftenSettings settings;
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        settings.values[i] = control_parameter(i).initial;
    return settings;
}

bool settings_in_range(const SoftenSettings &settings)
{
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i) {
        const RetouchParameter &parameter = control_parameter(i);
        // NaN fails both comparisons, so it is caught by asking for the range rather than outside it.
        if (!(settings.values[i] >= parameter.lower && settings.values[i] <= parameter.upper))
            return false;
    }
    return settings.use_faces == FALSE || settings.use_faces == TRUE;
}
