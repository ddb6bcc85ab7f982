// The options of lumivell-retouch, parsed with GLib's option parser.  The retouch parameters'
// names, ranges, defaults and help come from RETOUCH_PARAMETERS.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "files/metadata.h"
#include "retouch/params.h"
#include "files/read_picture.h"

constexpr int DEFAULT_QUALITY = DEFAULT_JPEG_QUALITY;
constexpr int DEFAULT_MAX_MEGAPIXELS_OPTION = int(DEFAULT_MAX_MEGAPIXELS);

struct CommandLine {
    std::vector<std::string> inputs;
    std::string output;    // a pattern, or with one input the output's name
    std::string selection; // a pattern, or empty for no selection pictures
    std::string add_mask;
    std::string remove_mask;
    ParameterValues parameters{}; // indexed by ParameterId
    bool speed_up_given = false;
    bool overwrite = false;
    bool preview = false;
    bool faces = false; // learn each picture's skin from its faces
    bool strip = false;
    bool progress = false;
    bool quiet = false;
    int quality = DEFAULT_QUALITY;
    int jobs = 0;    // 0: one per core
    int threads = 0; // per picture; 0: the cores shared among the jobs
    int max_megapixels = DEFAULT_MAX_MEGAPIXELS_OPTION; // 0: no limit
};

enum class ParseOutcome { run, finished, usage_error };

// Fills the command line from argv.  --version prints and gives `finished` (--help prints and
// exits inside the parser); a bad option or value prints one line on standard error and gives
// `usage_error`.
ParseOutcome parse_command_line(int argc, char **argv, CommandLine &command_line);
