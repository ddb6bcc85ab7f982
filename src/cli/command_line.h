// The options of lumivell-retouch, parsed with GLib's option parser.  The retouch parameters'
// names, ranges, defaults and help come from RETOUCH_PARAMETERS.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/params.h"

constexpr int PARAMETER_COUNT = int(std::size(RETOUCH_PARAMETERS));

struct CommandLine {
    std::vector<std::string> inputs;
    std::string output;
    std::string selection;
    std::array<double, PARAMETER_COUNT> parameters{}; // indexed by ParameterId
};

enum class ParseOutcome { run, finished, usage_error };

// The parameter's default on the command line: the window's initial value, except that the
// command line retouches at full resolution (speed-up 1).
double option_default(const RetouchParameter &parameter);

// Fills the command line from argv.  --version prints and gives `finished` (--help prints and
// exits inside the parser); a bad option or value prints one line on standard error and gives
// `usage_error`.
ParseOutcome parse_command_line(int argc, char **argv, CommandLine &command_line);
