// Writes the window's parameter and switch labels and their tooltips, as catalogue template
// entries to standard output.  They are declared once, with the command-line options, in records
// the string extractor cannot see into; this reads them from the records themselves.
#include <cstdio>
#include <string>

#include "retouch/params.h"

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

void print_entry(const char *label)
{
    std::printf("#: src/retouch/params.h\nmsgid %s\nmsgstr \"\"\n\n", po_string(label).c_str());
}

} // namespace

int main()
{
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS) {
        if (parameter.label)
            print_entry(parameter.label);
        if (parameter.tooltip)
            print_entry(parameter.tooltip);
    }
    print_entry(USE_FACES.label);
    print_entry(USE_FACES.tooltip);
    return 0;
}
