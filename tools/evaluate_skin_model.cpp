// Measures the skin selection against labelled pictures.
//
//   evaluate_skin_model [--model FILE] [--faces [--cascade FILE] [--landmarks FILE | --no-landmarks]]
//                       [--method classic|natural] [--threads N] [--per-picture] SET_DIR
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
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <malloc.h>

#include "reference/whole_picture.h"
#include "retouch/params.h"
#include "labelled_pictures.h"
#include "model_file.h"
#include "natural_selection.h"
#include "skin/face_detection.h"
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

struct PictureResult {
    bool used = false;
    Tables tables;
    int faces_used = 0;
    int landmarked = 0; // faces with landmarks
    double face_seconds = 0; // finding the faces and learning their skin
};

// Runs stage A on one labelled picture and fills its tables; false when it cannot be used.  With
// a face finder the picture's skin is learnt from its faces where it has usable ones.
bool evaluate_picture(const std::string &set, const std::string &name, const SkinModel &histograms,
                      FaceFinder *finder, bool natural, PictureResult &result)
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
    update_skin_selection(state, model);
    const std::vector<guint8> soft = natural ? natural_selection(state.working_image.get(), model) : std::vector<guint8>{};
    if (natural && soft.empty())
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
    for (int y = 0; y < image.height; ++y) {
        const guchar *pixel = image.row(y);
        const guchar *label = labels.row(y);
        for (int x = 0; x < image.width; ++x, pixel += image.channels, label += labels.channels) {
            const bool skin = is_skin_label(label[0]);
            const std::size_t cell = std::size_t(x) + std::size_t(y) * std::size_t(image.width);
            tables[SELECTION].add(natural ? soft[cell] >= 128 : state.weight_map.values[cell] >= 0.5, skin);
            for (int t = 0; t < SWEEP_SIZE; ++t) {
                tables[SELECTION_SWEEP + t].add(smoothed.values[cell] >= thresholds[t], skin);
                tables[PER_PIXEL_SWEEP + t].add(state.skin_map.values[cell] >= thresholds[t], skin);
            }
            tables[RGB_RULE].add(rgb_rule(pixel[0], pixel[1], pixel[2]), skin);
            tables[CBCR_BOX].add(cbcr_box(pixel[0], pixel[1], pixel[2]), skin);
        }
    }
    return true;
}

struct FaceOptions {
    bool use = false;
    std::string cascade = LUMIVELL_FACE_CASCADE;
    std::string landmarks = LUMIVELL_LANDMARK_MODEL;
};

std::vector<PictureResult> evaluate_set(const std::string &set, const std::vector<std::string> &names,
                                        const SkinModel &model, int threads, const FaceOptions &faces, bool natural)
{
    std::vector<PictureResult> results(names.size());
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        FaceFinderPtr finder = faces.use ? open_face_finder(faces.cascade, faces.landmarks) : nullptr;
        for (std::size_t i = next++; i < names.size(); i = next++)
            results[i].used = evaluate_picture(set, names[i], model, finder.get(), natural, results[i]);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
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

void print_per_picture(const std::vector<std::string> &names, const std::vector<PictureResult> &results)
{
    std::printf("\n%-40s %7s %9s %7s %9s %9s %5s\n", "picture", "F1", "precision", "recall", "selected", "RGB F1",
                "faces");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!results[i].used)
            continue;
        const Confusion &c = results[i].tables[SELECTION];
        const std::uint64_t selected = c.true_skin + c.false_skin;
        std::printf("%-40s %7.4f %9.4f %7.4f %9.4f %9.4f %5d\n", names[i].c_str(), f1(c), precision(c), recall(c),
                    ratio(selected, selected + c.missed_skin + c.true_background), f1(results[i].tables[RGB_RULE]),
                    results[i].faces_used);
    }
}

} // namespace

int main(int argc, char **argv)
{
    gchar *model = nullptr;
    gint threads = int(std::max(1u, std::thread::hardware_concurrency()));
    gboolean per_picture = FALSE;
    gboolean use_faces = FALSE;
    gchar *cascade = nullptr;
    gchar *landmarks = nullptr;
    gboolean no_landmarks = FALSE;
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
    FaceOptions faces;
    faces.use = use_faces;
    if (cascade)
        faces.cascade = cascade;
    if (landmarks)
        faces.landmarks = landmarks;
    if (no_landmarks)
        faces.landmarks.clear();
    g_free(cascade);
    g_free(landmarks);
    bool natural = false;
    const bool named = natural_method_named(TOOL, method, natural);
    g_free(method);
    if (!named)
        return 2;
    const std::string set = argv[1];
    const std::vector<std::string> names = sorted_names(set + "/images");
    const std::vector<PictureResult> results = evaluate_set(set, names, skin_model, threads, faces, natural);
    print_summary(results);
    if (per_picture)
        print_per_picture(names, results);
    const bool any = std::any_of(results.begin(), results.end(), [](const PictureResult &r) { return r.used; });
    return any ? 0 : 1;
}
