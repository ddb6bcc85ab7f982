// The tools' --method option.
#pragma once

// Whether a tool's --method value asks for the natural method; false with a message when it is
// neither classic nor natural.
bool natural_method_named(const char *tool, const char *method, bool &natural);
