#include "gimp/retouch.h"

FullRetouchRequest retouch_request(const GdkPixbuf *picture, const SoftenSettings &settings)
{
    FullRetouchRequest request;
    request.picture = picture;
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        request.values[std::size_t(control_parameter(i).id)] = settings.values[i];
    return request;
}
