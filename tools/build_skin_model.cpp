// Builds the built-in skin model by counting the colours of labelled pictures.
//
//   build_skin_model OUTPUT.bin SET_DIR...
//
// Each SET_DIR holds images/NAME.<any picture type> and masks/NAME.png (255 = skin).  Every pixel
// whose mask is at least 128 is counted into the skin histogram, every other pixel into the
// non-skin one.  The output is the two 32 x 32 x 32 blocks of little-endian 32-bit counts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "engine/pixel.h"
#include "labelled_pictures.h"
#include "skin/skin_model.h"

namespace {

const char *const TOOL = "build_skin_model";

using Counts = std::vector<std::uint64_t>;

int cell_index(const guchar *pixel)
{
    const int rb = histogram_bin(pixel[0], HISTOGRAM_BINS);
    const int gb = histogram_bin(pixel[1], HISTOGRAM_BINS);
    const int bb = histogram_bin(pixel[2], HISTOGRAM_BINS);
    return (rb * HISTOGRAM_BINS + gb) * HISTOGRAM_BINS + bb;
}

// Counts one picture; false when it or its mask cannot be used.
bool count_pair(const std::string &set, const std::string &name, Counts &skin, Counts &non_skin)
{
    LabelledPicture pair;
    if (!read_labelled_picture(TOOL, set, name, pair))
        return false;
    const ImageView picture = image_view(pair.image.get());
    const ImageView labels = image_view(pair.mask.get());
    for (int y = 0; y < picture.height; ++y) {
        const guchar *row = picture.row(y);
        const guchar *label = labels.row(y);
        for (int x = 0; x < picture.width; ++x) {
            Counts &counts = is_skin_label(label[x * labels.channels]) ? skin : non_skin;
            ++counts[cell_index(row + x * picture.channels)];
        }
    }
    return true;
}

bool write_model(const char *path, const Counts &skin, const Counts &non_skin)
{
    std::vector<std::uint32_t> cells;
    for (const Counts *block : {&skin, &non_skin}) {
        std::uint64_t total = 0;
        for (std::uint64_t count : *block)
            total += count;
        if (total >= (std::uint64_t(1) << 32)) {
            std::fprintf(stderr, "build_skin_model: a histogram total reaches 2^32\n");
            return false;
        }
        cells.insert(cells.end(), block->begin(), block->end());
    }
    FILE *out = std::fopen(path, "wb");
    if (!out || std::fwrite(cells.data(), sizeof(std::uint32_t), cells.size(), out) != cells.size() ||
        std::fclose(out) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: build_skin_model OUTPUT.bin SET_DIR...\n");
        return 2;
    }
    Counts skin(HISTOGRAM_CELLS, 0);
    Counts non_skin(HISTOGRAM_CELLS, 0);
    int used = 0;
    int skipped = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string set = argv[i];
        for (const std::string &name : sorted_names(set + "/images")) {
            if (count_pair(set, name, skin, non_skin))
                ++used;
            else
                ++skipped;
        }
    }
    std::fprintf(stderr, "build_skin_model: %d pictures counted, %d skipped\n", used, skipped);
    return used > 0 && write_model(argv[1], skin, non_skin) ? 0 : 1;
}
