// Candidate skin models for the developer tools: a file in the layout of data/skin_model.bin
// stands in for the built-in histograms, so a model can be judged without rebuilding the program.
#pragma once

#include <cstdint>
#include <vector>

#include "skin/skin_model.h"

// Reads the file into `counts` and makes `model` of it; `counts` must outlive every use of the
// model.  Without a path the model is the built-in one.  False, after a message, when the file is
// not a model file.
bool use_model(const char *tool, const char *path, std::vector<std::uint32_t> &counts, SkinModel &model);
