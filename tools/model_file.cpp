/*
 * Supplies the skin model a tool runs with: the built-in one without a path, or else one made from
 * a file holding exactly two histograms of 32-bit counts.
 */
#include "model_file.h"

#include <cstdio>

#include "skin/skin_model.h"

bool use_model(const char *tool, const char *path, std::vector<std::uint32_t> &counts, SkinModel &model)
{
    if (!path) {
        model = builtin_skin_model();
        return true;
    }
    // Little-endian counts, read as they stand: the model itself insists on such a platform.
    counts.assign(2 * HISTOGRAM_CELLS, 0);
    FILE *in = std::fopen(path, "rb");
    // The trailing fgetc must reach EOF, so a longer file is rejected just as a shorter one is.
    const bool complete = in && std::fread(counts.data(), sizeof(std::uint32_t), counts.size(), in) == counts.size() &&
                          std::fgetc(in) == EOF;
    if (in)
        std::fclose(in);
    if (!complete) {
        std::fprintf(stderr, "%s: %s: not a model file of %zu bytes\n", tool, path,
                     counts.size() * sizeof(std::uint32_t));
        return false;
    }
    model = make_skin_model(counts.data(), counts.data() + HISTOGRAM_CELLS);
    return true;
}
