/*
 * Turns a tool's --method text into the natural flag; no value counts as classic, and any other
 * name than the two is rejected with a message.
 */
#include "method_option.h"

#include <cstdio>
#include <cstring>

#include "retouch/params.h"

bool natural_method_named(const char *tool, const char *method, bool &natural)
{
    natural = method && std::strcmp(method, RETOUCH_METHOD_NAMES[int(RetouchMethod::natural)]) == 0;
    if (natural || !method || std::strcmp(method, RETOUCH_METHOD_NAMES[int(RetouchMethod::classic)]) == 0)
        return true;
    std::fprintf(stderr, "%s: --method: '%s' is not classic or natural\n", tool, method);
    return false;
}
