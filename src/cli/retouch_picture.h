// One picture through the retouch: read, both stages, write.
#pragma once

#include <string>

#include "cli/command_line.h"

// Retouches `input` with the command line's parameters and writes it to `output` (and the
// selection, when asked for).  Failures are printed on standard error, naming the file; false
// then, and no partial file is left.
bool retouch_picture(const std::string &input, const std::string &output,
                     const CommandLine &command_line);
