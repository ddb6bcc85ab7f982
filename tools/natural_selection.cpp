/*
 * Computes the natural method's selection of a whole picture by running the full retouch with only
 * the method set, on one thread, and keeping only the selection; also reads a tool's --method
 * value as classic or natural.
 */
#include "natural_selection.h"

#include <cstdio>
#include <cstring>

#include "retouch/full_retouch.h"

std::vector<guint8> natural_selection(const GdkPixbuf *picture, const SkinModel &model)
{
    FullRetouchRequest request;
    request.picture = picture;
    // Only the method is set; every other parameter keeps the request's default value.
    request.values[std::size_t(ParameterId::method)] = double(RetouchMethod::natural);
    request.model = &model;
    request.threads = 1; // the tools share their pictures out among their threads
    request.want_selection = true;
    return retouch_full_picture(request).selection;
}

bool natural_method_named(const char *tool, const char *method, bool &natural)
{
    natural = method && std::strcmp(method, RETOUCH_METHOD_NAMES[int(RetouchMethod::natural)]) == 0;
    // A null method means classic, so it succeeds with natural false.
    if (natural || !method || std::strcmp(method, RETOUCH_METHOD_NAMES[int(RetouchMethod::classic)]) == 0)
        return true;
    std::fprintf(stderr, "%s: --method: '%s' is not classic or natural\n", tool, method);
    return false;
}
