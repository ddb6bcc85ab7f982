// Writes the window's parameter labels as catalogue template entries to standard output.  The
// labels are declared once, with the command-line options, in a table the string extractor cannot
// see into; this reads them from the table itself.
#include <cstdio>
#include <string>

#include "engine/params.h"

namespace {

// The label as a quoted PO string: line breaks become \n and split the string after them.
std::string po_string(const char *text)
{
    std::string quoted = "\"";
    for (const char *c = text; *c; ++c) {
        if (*c == '\n')
            quoted += "\\n";
        else if (*c == '"' || *c == '\\')
            quoted += std::string("\\") + *c;
        else
            quoted += *c;
    }
    return quoted + "\"";
}

} // namespace

int main()
{
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        if (parameter.label)
            std::printf("#: src/engine/params.h\nmsgid %s\nmsgstr \"\"\n\n", po_string(parameter.label).c_str());
    return 0;
}
