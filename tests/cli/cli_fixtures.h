// The engine's result computed in the test, the format of a file, and lumivell-retouch run as a
// user runs it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "retouch/pipeline.h"
#include "support/pictures.h"
#include "support/png_bytes.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

// The format GdkPixbuf finds in the file's data ("png", "jpeg", ...), or "" for none.
std::string format_of(const std::string &file);

struct Retouch {
    double threshold = 50;
    double smoothing = 10;
    double distortion = 5;
    double speed_up = 1;
    bool faces = false; // the skin learnt from the picture's faces, as --faces does
};
// The engine's own result for the picture, computed in this process, with the picture's alpha.
PixbufPtr retouch_directly(const GdkPixbuf *picture, const Retouch &settings,
                           ProbMap *weights = nullptr);

// Runs the built lumivell-retouch with these arguments (no shell in between).
RunResult run_retouch(const std::vector<std::string> &arguments);
