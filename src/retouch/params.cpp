/*
 * Turns the controls' values into the stages' settings: retouch_parameter looks a record up by its
 * id's position in the table, and retouch_settings scales each value.
 */
#include "retouch/params.h"

#include <algorithm>
#include <cmath>


const RetouchParameter &retouch_parameter(ParameterId id)
{
    return RETOUCH_PARAMETERS[int(id)];
}

RetouchSettings retouch_settings(const ParameterValues &values)
{
    auto value = [&](ParameterId id) { return values[std::size_t(id)]; };
    RetouchSettings settings;
    settings.skin_threshold = value(ParameterId::threshold) / 100;
    settings.smoothing = int(value(ParameterId::smoothing));
    // Truncated after the division: smoothing 10 at speed-up 4 gives radius 2, so the footprint is
    // 8 + 2 + 2 = 12.
    settings.smoothing_radius = int(settings.smoothing / value(ParameterId::speed_up));
    settings.allowable_distortion = 442 * value(ParameterId::distortion) / 100;
    settings.footprint = settings.skin_map_radius + settings.weight_radius + settings.smoothing_radius;
    settings.method = value(ParameterId::method) >= 1 ? RetouchMethod::natural : RetouchMethod::classic;
    settings.texture = value(ParameterId::texture) / 100;
    return settings;
}
