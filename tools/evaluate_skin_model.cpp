// Measures the skin selection against labelled pictures.
//
//   evaluate_skin_model [--model FILE] [--faces [--cascade FILE] [--landmarks FILE | --no-landmarks]]
//                       [--method classic|natural] [--threads N] [--per-picture] [--errors DIR] SET_DIR
//
// Every picture of SET_DIR (images/NAME.*, masks/NAME.png, 255 = skin) becomes the working image
// at its own size, with neutral masks and the default threshold, and stage A runs on it as in the
// program.  The selection (weight 1.0) is compared with the mask pixel by pixel, and so are the
// per-pixel model alone (skin map at least the threshold, no smoothing) and two explicit colour
// rules as yardsticks.  --model takes the histograms from a file in the layout of
// data/skin_model.bin instead of the built-in ones, so candidate models need no rebuild.  --faces
// learns each picture's skin from its faces, as the program's "Use Faces" does, and keeps the
// features their landmarks outline out of the selection; --cascade takes another OpenCV cascade
// than the frontal face cascade the program uses, --landmarks another landmark model, and
// --no-landmarks leaves the landmarks out.  The selection is where stage A's weight is at least
// one half; with --method natural, where the natural method's soft selection is (its skin map's
// window follows the picture's size, and the selection fades out around the threshold).
// --per-picture lists every picture's figures, and with --faces where its errors lie: skin missed
// on the features kept out, false skin where hair may be around a head, and the rest.  --errors
// writes DIR/NAME.png for every picture: the picture in grey, its false skin red, its missed skin
// blue, with the faces' boxes and landmarks.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <glib.h>
#include <malloc.h>

#include "core/work_crew.h"
#include "reference/whole_picture.h"
#include "retouch/params.h"
#include "labelled_pictures.h"
#include "model_file.h"
#include "method_option.h"
#include "skin/face_detection.h"
#include "skin/face_features.h"
#include "skin/face_skin_model.h"
#include "skin/skin_model.h"

namespace {

const char *const TOOL = "evaluate_skin_model";

constexpr int SWEEP[] = {30, 40, 50, 60, 70};
constexpr int SWEEP_SIZE = int(std::size(SWEEP));

// The confusion tables kept for every picture.
enum Method {
    SELECTION,          // stage A's weight map at least 0.5, default threshold
    SELECTION_SWEEP,    // the radius-8 box mean at each SWEEP threshold
    PER_PIXEL_SWEEP = SELECTION_SWEEP + SWEEP_SIZE, // the skin map at each SWEEP threshold
    RGB_RULE = PER_PIXEL_SWEEP + SWEEP_SIZE,
    CBCR_BOX,
    METHODS
};

struct Confusion {
    std::uint64_t true_skin = 0;
    std::uint64_t false_skin = 0;
    std::uint64_t missed_skin = 0;
    std::uint64_t true_background = 0;

    void add(bool selected, bool skin)
    {
        if (selected)
            ++(skin ? true_skin : false_skin);
        else
            ++(skin ? missed_skin : true_background);
    }
    Confusion &operator+=(const Confusion &other)
    {
        true_skin += other.true_skin;
        false_skin += other.false_skin;
        missed_skin += other.missed_skin;
        true_background += other.true_background;
        return *this;
    }
};

// Ratios whose denominator is 0 count as perfect: nothing selected on a picture without skin.
double ratio(std::uint64_t part, std::uint64_t whole)
{
    return whole == 0 ? 1.0 : double(part) / double(whole);
}
double precision(const Confusion &c) { return ratio(c.true_skin, c.true_skin + c.false_skin); }
double recall(const Confusion &c) { return ratio(c.true_skin, c.true_skin + c.missed_skin); }
double f1(const Confusion &c)
{
    return ratio(2 * c.true_skin, 2 * c.true_skin + c.false_skin + c.missed_skin);
}
double iou(const Confusion &c)
{
    return ratio(c.true_skin, c.true_skin + c.false_skin + c.missed_skin);
}

using Tables = std::array<Confusion, METHODS>;

// The uniform-daylight rule of explicit RGB skin classifiers.
bool rgb_rule(int r, int g, int b)
{
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    return r > 95 && g > 40 && b > 20 && spread > 15 && std::abs(r - g) > 15 && r > g && r > b;
}

// The CbCr box on full-range BT.601 chroma, without rounding.
bool cbcr_box(int r, int g, int b)
{
    const double cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
    const double cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
    return cb >= 77 && cb <= 127 && cr >= 133 && cr <= 173;
}

double threshold_of(int percent)
{
    ParameterValues values = full_resolution_defaults();
    values[std::size_t(ParameterId::threshold)] = percent;
    return retouch_settings(values).skin_threshold;
}

// Where a picture's errors lie when its faces' features are known.
enum Region {
    ON_FEATURES, // kept out, however little
    IN_HAIR,     // where hair may be around a head
    ELSEWHERE,
    REGIONS
};

Region region_of(float keep, float hair)
{
    return keep < 1.0f ? ON_FEATURES : hair > 0.0f ? IN_HAIR : ELSEWHERE;
}

struct PictureResult {
    bool used = false;
    Tables tables;
    std::array<Confusion, REGIONS> regions; // of the selection
    int faces_used = 0;
    int landmarked = 0; // faces with landmarks
    double face_seconds = 0; // finding the faces and learning their skin
};

// The picture in grey with its false skin red and its missed skin blue, and its faces outlined.
bool write_errors(const std::string &path, const ImageView &image, const ImageView &labels,
                  const std::vector<bool> &selection, const FaceSkinModel &faces)
{
    PixbufPtr shown(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, image.width, image.height));
    if (!shown)
        return false;
    const ImageView out = image_view(shown.get());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const guchar *pixel = image.row(y) + std::size_t(x) * image.channels;
            guchar *to = out.row(y) + std::size_t(x) * out.channels;
            const int grey = (pixel[0] + pixel[1] + pixel[2]) / 6 + 64;
            const bool selected = selection[std::size_t(x) + std::size_t(y) * std::size_t(image.width)];
            const bool skin = is_skin_label(labels.row(y)[std::size_t(x) * labels.channels]);
            to[0] = guchar(selected && !skin ? 255 : grey);
            to[1] = guchar(selected != skin ? grey / 2 : grey);
            to[2] = guchar(skin && !selected ? 255 : grey);
        }
    draw_face_outlines(shown.get(), faces.faces, 1.0, 0, 0);
    draw_landmarks(shown.get(), faces.landmarks, 1.0, 0, 0);
    return save_png(TOOL, shown.get(), path);
}

// Runs stage A on one labelled picture and fills its tables; false when it cannot be used.  With
// a face finder the picture's skin is learnt from its faces where it has usable ones.
bool evaluate_picture(const std::string &set, const std::string &name, const SkinModel &histograms,
                      FaceFinder *finder, bool natural, const std::string &errors, PictureResult &result)
{
    Tables &tables = result.tables;
    LabelledPicture picture;
    if (!read_labelled_picture(TOOL, set, name, picture))
        return false;
    const ImageView labels = image_view(picture.mask.get());
    ReferencePreview state;
    if (!set_working_image(state, std::move(picture.image)))
        return false;
    state.settings = retouch_settings(full_resolution_defaults());
    state.threads = 1; // the pictures are shared out among the threads instead
    if (natural)
        state.settings.method = RetouchMethod::natural;
    SkinModel model = histograms;
    FaceSkinModel faces;
    if (finder) {
        const auto start = std::chrono::steady_clock::now();
        faces = learn_picture_skin(*finder, state.working_image.get(), model);
        result.face_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.faces_used = int(faces.faces.size());
        result.landmarked = int(faces.landmarks.size());
        model.faces = &faces;
    }
    if (!update_skin_selection(state, model))
        return false;

    // Stage A thresholds its box mean in place, so the sweep repeats that step on its own copy.
    ProbMap smoothed;
    if (!probmap_init(smoothed, state.working_width, state.working_height))
        return false;
    probmap_box_mean(state.skin_map, smoothed, SKIN_MAP_RADIUS);
    std::array<double, SWEEP_SIZE> thresholds;
    for (int t = 0; t < SWEEP_SIZE; ++t)
        thresholds[t] = threshold_of(SWEEP[t]);

    const ImageView image = image_view(state.working_image.get());
    std::vector<float> keep(std::size_t(image.width)), hair(std::size_t(image.width));
    std::vector<bool> chosen(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const guchar *pixel = image.row(y);
        const guchar *label = labels.row(y);
        feature_keep_out_row(faces.features, y, image.width, keep.data());
        hair_row(faces.features, y, image.width, hair.data());
        for (int x = 0; x < image.width; ++x, pixel += image.channels, label += labels.channels) {
            const bool skin = is_skin_label(label[0]);
            const std::size_t cell = std::size_t(x) + std::size_t(y) * std::size_t(image.width);
            const bool selected = state.weight_map.values[cell] >= 0.5;
            chosen[cell] = selected;
            tables[SELECTION].add(selected, skin);
            result.regions[region_of(keep[std::size_t(x)], hair[std::size_t(x)])].add(selected, skin);
            for (int t = 0; t < SWEEP_SIZE; ++t) {
                tables[SELECTION_SWEEP + t].add(smoothed.values[cell] >= thresholds[t], skin);
                tables[PER_PIXEL_SWEEP + t].add(state.skin_map.values[cell] >= thresholds[t], skin);
            }
            tables[RGB_RULE].add(rgb_rule(pixel[0], pixel[1], pixel[2]), skin);
            tables[CBCR_BOX].add(cbcr_box(pixel[0], pixel[1], pixel[2]), skin);
        }
    }
    if (!errors.empty())
        write_errors(errors + "/" + name + ".png", image, labels, chosen, faces);
    return true;
}

struct Options {
    std::string errors; // a folder for the pictures of the errors, or empty
    bool natural = false;
    bool faces = false;
    std::string cascade = LUMIVELL_FACE_CASCADE;
    std::string landmarks = LUMIVELL_LANDMARK_MODEL;
};

std::vector<PictureResult> evaluate_set(const std::string &set, const std::vector<std::string> &names,
                                        const SkinModel &model, int threads, const Options &options)
{
    std::vector<PictureResult> results(names.size());
    WorkCrew crew(threads);
    // Each member keeps its own finder: a finder's searches write scratch data into it.
    std::vector<FaceFinderPtr> finders(std::size_t(crew.size()));
    crew.run(int(names.size()), [&](int i, int member) {
        FaceFinderPtr &finder = finders[std::size_t(member)];
        if (options.faces && !finder)
            finder = open_face_finder(options.cascade, options.landmarks);
        PictureResult &result = results[std::size_t(i)];
        result.used = evaluate_picture(set, names[std::size_t(i)], model, finder.get(), options.natural,
                                       options.errors, result);
    });
    return results;
}

// The sweep index of a threshold in per cent, or -1.
int sweep_index(double percent)
{
    for (int t = 0; t < SWEEP_SIZE; ++t)
        if (SWEEP[t] == percent)
            return t;
    return -1;
}

void print_summary(const std::vector<PictureResult> &results)
{
    Tables pooled;
    std::array<double, METHODS> f1_sum{};
    int used = 0;
    for (const PictureResult &result : results) {
        if (!result.used)
            continue;
        ++used;
        for (int m = 0; m < METHODS; ++m) {
            pooled[m] += result.tables[m];
            f1_sum[m] += f1(result.tables[m]);
        }
    }
    const double default_threshold = retouch_parameter(ParameterId::threshold).initial;
    const int per_pixel = PER_PIXEL_SWEEP + std::max(0, sweep_index(default_threshold));
    const struct {
        const char *name;
        int method;
    } rows[] = {{"selection (stage A)", SELECTION},
                {"per-pixel model", per_pixel},
                {"RGB rule", RGB_RULE},
                {"CbCr box", CBCR_BOX}};
    std::printf("%d pictures evaluated, %zu skipped; threshold %g\n", used, results.size() - used,
                default_threshold);
    int with_faces = 0, faces = 0, landmarked = 0;
    double face_seconds = 0;
    for (const PictureResult &result : results) {
        with_faces += result.faces_used > 0;
        faces += result.faces_used;
        landmarked += result.landmarked;
        face_seconds += result.face_seconds;
    }
    if (face_seconds > 0)
        std::printf("faces: %d used in %d pictures, %d with landmarks; finding them and learning their skin %.1f ms "
                    "per picture\n",
                    faces, with_faces, landmarked, used ? 1000 * face_seconds / used : 0.0);
    std::printf("\n");
    std::printf("%-22s %9s %7s %7s %7s %9s\n", "", "precision", "recall", "F1", "IoU", "mean F1");
    for (const auto &row : rows) {
        const Confusion &c = pooled[row.method];
        std::printf("%-22s %9.4f %7.4f %7.4f %7.4f %9.4f\n", row.name, precision(c), recall(c), f1(c),
                    iou(c), used ? f1_sum[row.method] / used : 0.0);
    }
    std::printf("\n%-22s", "F1 at threshold");
    for (int t : SWEEP)
        std::printf(" %7d", t);
    std::printf("\n");
    for (const auto &[name, first] : {std::pair{"selection (stage A)", int(SELECTION_SWEEP)},
                                      std::pair{"per-pixel model", int(PER_PIXEL_SWEEP)}}) {
        std::printf("%-22s", name);
        for (int t = 0; t < SWEEP_SIZE; ++t)
            std::printf(" %7.4f", f1(pooled[first + t]));
        std::printf("\n");
    }
}

// Per picture its figures, and its errors in shares of its skin: missed skin and false skin on the
// features, where hair may be and elsewhere.
void print_per_picture(const std::vector<std::string> &names, const std::vector<PictureResult> &results)
{
    std::printf("\n%-40s %7s %9s %7s %9s %9s %5s   %-17s %-17s %-17s\n", "picture", "F1", "precision", "recall",
                "selected", "RGB F1", "faces", "features miss/+", "hair miss/+", "elsewhere miss/+");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!results[i].used)
            continue;
        const Confusion &c = results[i].tables[SELECTION];
        const std::uint64_t selected = c.true_skin + c.false_skin;
        const std::uint64_t skin = c.true_skin + c.missed_skin;
        std::printf("%-40s %7.4f %9.4f %7.4f %9.4f %9.4f %5d", names[i].c_str(), f1(c), precision(c), recall(c),
                    ratio(selected, selected + c.missed_skin + c.true_background), f1(results[i].tables[RGB_RULE]),
                    results[i].faces_used);
        for (const Confusion &r : results[i].regions)
            std::printf("   %7.4f %7.4f  ", ratio(r.missed_skin, skin), ratio(r.false_skin, skin));
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    gchar *model = nullptr;
    gint threads = processor_cores();
    gboolean per_picture = FALSE;
    gboolean use_faces = FALSE;
    gchar *cascade = nullptr;
    gchar *landmarks = nullptr;
    gboolean no_landmarks = FALSE;
    gchar *errors = nullptr;
    gchar *method = nullptr;
    const GOptionEntry entries[] = {
        {"method", 0, 0, G_OPTION_ARG_STRING, &method, "the selection of classic (the default) or natural", "M"},
        {"faces", 0, 0, G_OPTION_ARG_NONE, &use_faces, "learn each picture's skin from its faces", nullptr},
        {"cascade", 0, 0, G_OPTION_ARG_FILENAME, &cascade, "another OpenCV cascade for --faces", "FILE"},
        {"landmarks", 0, 0, G_OPTION_ARG_FILENAME, &landmarks, "another dlib landmark model for --faces", "FILE"},
        {"no-landmarks", 0, 0, G_OPTION_ARG_NONE, &no_landmarks, "faces without landmarks", nullptr},
        {"model", 0, 0, G_OPTION_ARG_FILENAME, &model, "use the histograms of FILE, not the built-in ones", "FILE"},
        {"threads", 0, 0, G_OPTION_ARG_INT, &threads, "pictures evaluated at once (default: the cores)", "N"},
        {"per-picture", 0, 0, G_OPTION_ARG_NONE, &per_picture, "also list the figures of every picture", nullptr},
        {"errors", 0, 0, G_OPTION_ARG_FILENAME, &errors, "draw every picture's errors into DIR", "DIR"},
        {}};
    GOptionContext *context = g_option_context_new("SET_DIR - measure the skin selection on labelled pictures");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError *error = nullptr;
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    if (!parsed || argc != 2 || threads < 1) {
        std::fprintf(stderr, "%s: %s\n", TOOL, parsed ? "give one SET_DIR and at least one thread" : error->message);
        if (error)
            g_error_free(error);
        g_free(model);
        return 2;
    }

    // Every picture allocates maps of several megabytes; keeping them on the heap instead of
    // fresh pages from the system each time makes a run several times faster.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);

    std::vector<std::uint32_t> model_counts;
    SkinModel skin_model;
    const bool ready = use_model(TOOL, model, model_counts, skin_model);
    g_free(model);
    if (!ready)
        return 1;
    Options options;
    options.faces = use_faces;
    if (cascade)
        options.cascade = cascade;
    if (landmarks)
        options.landmarks = landmarks;
    if (no_landmarks)
        options.landmarks.clear();
    if (errors)
        options.errors = errors;
    g_free(cascade);
    g_free(landmarks);
    g_free(errors);
    const bool named = natural_method_named(TOOL, method, options.natural);
    g_free(method);
    if (!named)
        return 2;
    const std::string set = argv[1];
    const std::vector<std::string> names = sorted_names(set + "/images");
    const std::vector<PictureResult> results = evaluate_set(set, names, skin_model, threads, options);
    print_summary(results);
    if (per_picture)
        print_per_picture(names, results);
    const bool any = std::any_of(results.begin(), results.end(), [](const PictureResult &r) { return r.used; });
    return any ? 0 : 1;
}
