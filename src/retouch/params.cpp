#include "retouch/params.h"

#include "retouch/pipeline.h"

const RetouchParameter &retouch_parameter(ParameterId id)
{
    return RETOUCH_PARAMETERS[int(id)];
}

void apply_parameter(RetouchState &state, ParameterId id, double value)
{
    switch (id) {
    case ParameterId::threshold:
        state.skin_threshold = value / 100;
        break;
    case ParameterId::smoothing:
        state.smoothing_radius = int(value);
        break;
    case ParameterId::distortion:
        state.allowable_distortion = 442 * value / 100;
        break;
    case ParameterId::speed_up:
        state.speed_up = value;
        break;
    }
}
