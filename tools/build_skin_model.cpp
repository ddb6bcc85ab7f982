// Builds the built-in skin model from labelled colours.
//
//   build_skin_model [OPTION...] OUTPUT.bin SET_DIR...
//
// Each SET_DIR holds images/NAME.<any picture type> and masks/NAME.png (255 = skin).  Every pixel
// whose mask is at least 128 is counted into the skin histogram, every other pixel into the
// non-skin one.  Optional sources take a fixed share of a histogram: the UCI list of labelled
// colours, and pictures without people whose every pixel is non-skin.  Each histogram can then
// be spread over brighter and darker versions of its colours, blurred in colour space and mixed
// with a uniform distribution.  The output is the two 32 x 32 x 32 blocks of little-endian
// 32-bit counts, each scaled to a total of 2^30.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <glib.h>

#include "core/pixel.h"
#include "labelled_pictures.h"
#include "skin_histograms.h"

namespace {

const char *const TOOL = "build_skin_model";

struct Sources {
    Histogram skin = empty_histogram();
    Histogram non_skin = empty_histogram();
    int used = 0;
    int skipped = 0;
};

// Counts one labelled picture; false when it or its mask cannot be used.
bool count_pair(const std::string &set, const std::string &name, Sources &sources)
{
    LabelledPicture pair;
    if (!read_labelled_picture(TOOL, set, name, pair))
        return false;
    const ImageView picture = image_view(pair.image.get());
    const ImageView labels = image_view(pair.mask.get());
    for (int y = 0; y < picture.height; ++y) {
        const guchar *pixel = picture.row(y);
        const guchar *label = labels.row(y);
        for (int x = 0; x < picture.width; ++x, pixel += picture.channels, label += labels.channels) {
            Histogram &counts = is_skin_label(label[0]) ? sources.skin : sources.non_skin;
            counts[colour_cell(pixel[0], pixel[1], pixel[2])] += 1;
        }
    }
    return true;
}

void count_labelled_set(const std::string &set, Sources &sources)
{
    for (const std::string &name : sorted_names(set + "/images"))
        ++(count_pair(set, name, sources) ? sources.used : sources.skipped);
}

// Every pixel of the picture counts as non-skin.
void count_picture_without_skin(const std::string &path, Sources &sources)
{
    PixbufPtr image = read_picture(TOOL, path);
    if (!image || !is_8bit_rgb_or_rgba(image.get())) {
        ++sources.skipped;
        return;
    }
    const ImageView picture = image_view(image.get());
    for (int y = 0; y < picture.height; ++y) {
        const guchar *pixel = picture.row(y);
        for (int x = 0; x < picture.width; ++x, pixel += picture.channels)
            sources.non_skin[colour_cell(pixel[0], pixel[1], pixel[2])] += 1;
    }
    ++sources.used;
}

// A picture, or every picture in a folder.
void count_pictures_without_skin(const std::string &path, Sources &sources)
{
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        count_picture_without_skin(path, sources);
        return;
    }
    for (const std::string &name : sorted_names(path))
        count_picture_without_skin(path + "/" + name, sources);
}

// The UCI "Skin Segmentation" list: one colour a line as "B G R label", label 1 = skin, 2 = not.
bool count_uci_colours(const char *path, Sources &sources)
{
    FILE *in = std::fopen(path, "r");
    if (!in) {
        std::perror(path);
        return false;
    }
    int b, g, r, label;
    int line = 0;
    bool valid = true;
    while (valid && std::fscanf(in, "%d %d %d %d", &b, &g, &r, &label) == 4) {
        ++line;
        valid = b >= 0 && b <= 255 && g >= 0 && g <= 255 && r >= 0 && r <= 255 && (label == 1 || label == 2);
        if (valid)
            (label == 1 ? sources.skin : sources.non_skin)[colour_cell(r, g, b)] += 1;
    }
    valid = valid && std::feof(in);
    std::fclose(in);
    if (!valid)
        std::fprintf(stderr, "%s: %s: line %d is not \"B G R label\"\n", TOOL, path, line + 1);
    return valid;
}

// What is done to one histogram once its sources are mixed.
struct Shaping {
    double brightness = 1.0; // spread over brightness factors up to this
    double sigma = 0.0;      // Gaussian blur in bins
    double uniform = 0.0;    // share of a uniform distribution
};

// The labelled sets and the UCI colours share the histogram, then the pictures without people
// take their share of the result.
Histogram blend(const Histogram &sets, const Histogram &uci, const Histogram &pictures, double uci_share,
                double pictures_share, const Shaping &shaping)
{
    Histogram labelled = empty_histogram();
    add_share(labelled, sets, 1 - uci_share);
    add_share(labelled, uci, uci_share);
    Histogram mixed = empty_histogram();
    add_share(mixed, labelled, 1 - pictures_share);
    add_share(mixed, pictures, pictures_share);
    mixed = smoothed(spread_brightness(mixed, shaping.brightness), shaping.sigma);
    mix_uniform(mixed, shaping.uniform);
    return mixed;
}

bool write_model(const char *path, const Histogram &skin, const Histogram &non_skin)
{
    std::vector<std::uint32_t> cells = model_counts(skin);
    const std::vector<std::uint32_t> non_skin_cells = model_counts(non_skin);
    cells.insert(cells.end(), non_skin_cells.begin(), non_skin_cells.end());
    // The built-in data is little-endian, as the model's own check of the platform demands.
    FILE *out = std::fopen(path, "wb");
    const bool written = out && std::fwrite(cells.data(), sizeof(std::uint32_t), cells.size(), out) == cells.size();
    if (!out || std::fclose(out) != 0 || !written) {
        std::perror(path);
        return false;
    }
    return true;
}

bool in_unit_range(double value)
{
    return value >= 0.0 && value <= 1.0;
}

bool valid_shaping(const Shaping &shaping)
{
    return shaping.brightness >= 1.0 && shaping.sigma >= 0.0 && in_unit_range(shaping.uniform);
}

} // namespace

int main(int argc, char **argv)
{
    double uci_share = 0.0;
    double pictures_share = 0.0;
    Shaping skin_shaping;
    Shaping non_skin_shaping;
    gchar *uci = nullptr;
    gchar **picture_folders = nullptr;
    const GOptionEntry entries[] = {
        {"uci", 0, 0, G_OPTION_ARG_FILENAME, &uci, "also use the labelled colours of FILE (lines \"B G R label\")", "FILE"},
        {"uci-share", 0, 0, G_OPTION_ARG_DOUBLE, &uci_share, "share of each histogram taken from them (default 0)", "F"},
        {"no-skin", 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &picture_folders, "a picture without people, or a folder of them: every pixel non-skin (repeatable)", "PATH"},
        {"no-skin-share", 0, 0, G_OPTION_ARG_DOUBLE, &pictures_share, "share of the non-skin histogram taken from them (default 0)", "F"},
        {"skin-brightness", 0, 0, G_OPTION_ARG_DOUBLE, &skin_shaping.brightness, "spread the skin histogram over brightness factors 1/K to K (default 1: none)", "K"},
        {"non-skin-brightness", 0, 0, G_OPTION_ARG_DOUBLE, &non_skin_shaping.brightness, "spread the non-skin histogram likewise (default 1)", "K"},
        {"skin-sigma", 0, 0, G_OPTION_ARG_DOUBLE, &skin_shaping.sigma, "blur the skin histogram with a Gaussian of S bins (default 0)", "S"},
        {"non-skin-sigma", 0, 0, G_OPTION_ARG_DOUBLE, &non_skin_shaping.sigma, "blur the non-skin histogram likewise (default 0)", "S"},
        {"skin-uniform", 0, 0, G_OPTION_ARG_DOUBLE, &skin_shaping.uniform, "share of a uniform distribution mixed into the skin histogram (default 0)", "F"},
        {"non-skin-uniform", 0, 0, G_OPTION_ARG_DOUBLE, &non_skin_shaping.uniform, "the same for the non-skin histogram (default 0)", "F"},
        {}};
    GOptionContext *context = g_option_context_new("OUTPUT.bin SET_DIR... - build the skin model's histograms");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError *error = nullptr;
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    const bool shares_valid = in_unit_range(uci_share) && in_unit_range(pictures_share) &&
                              valid_shaping(skin_shaping) &&
                              valid_shaping(non_skin_shaping);
    if (!parsed || argc < 3 || !shares_valid) {
        std::fprintf(stderr, "%s: %s\n", TOOL,
                     !parsed ? error->message
                     : argc < 3 ? "give OUTPUT.bin and at least one SET_DIR"
                                : "shares and uniform mixes lie between 0 and 1, sigmas are not negative, brightness factors at least 1");
        if (error)
            g_error_free(error);
        g_free(uci);
        g_strfreev(picture_folders);
        return 2;
    }

    Sources sets;
    for (int i = 2; i < argc; ++i)
        count_labelled_set(argv[i], sets);
    Sources uci_colours;
    const bool uci_read = !uci || count_uci_colours(uci, uci_colours);
    Sources pictures;
    for (gchar **folder = picture_folders; folder && *folder; ++folder)
        count_pictures_without_skin(*folder, pictures);
    g_free(uci);
    g_strfreev(picture_folders);
    std::fprintf(stderr, "%s: %d labelled pictures counted, %d pictures without people, %d skipped\n", TOOL,
                 sets.used, pictures.used, sets.skipped + pictures.skipped);
    if (sets.used == 0 || !uci_read)
        return 1;

    const Histogram skin = blend(sets.skin, uci_colours.skin, empty_histogram(), uci_share, 0.0, skin_shaping);
    const Histogram non_skin = blend(sets.non_skin, uci_colours.non_skin, pictures.non_skin, uci_share,
                                     pictures_share, non_skin_shaping);
    return write_model(argv[1], skin, non_skin) ? 0 : 1;
}
