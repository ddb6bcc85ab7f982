#include "gimp/retouch.h"

#include "engine/pipeline.h"

Retouched retouch(const GdkPixbuf *picture, const SoftenSettings &settings, bool want_selection,
                  const std::function<bool(double)> &progress)
{
    RetouchState state;
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        apply_parameter(state, control_parameter(i).id, settings.values[i]);
    apply_parameter(state, ParameterId::speed_up, 1);
    Retouched retouched;
    if (!set_working_image(state, PixbufPtr(gdk_pixbuf_copy(picture))))
        return retouched;
    update_skin_selection(state);
    if (!progress(0.5))
        return retouched;
    update_transformed_image(state);
    if (want_selection)
        for (std::size_t i = 0; i < state.weight_map.size(); ++i)
            retouched.selection.push_back(state.weight_map.values[i] == 1.0 ? 255 : 0);
    retouched.picture = std::move(state.transformed_image);
    retouched.ok = progress(1);
    return retouched;
}
