// Speed of "Use Faces": finding the faces and learning the picture's skin from them, once per
// working picture (640 x 480) and once per 12-megapixel picture of lumivell-retouch, placing the
// landmarks of one face and outlining its features, stage A with and without the learnt model,
// as every threshold or mask change runs it, and opening a face finder.  The picture is the bundled sample
// photograph scaled to each size.
//
//   build/release/bench/faces_bench [--benchmark_filter=640x480]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "reference/whole_picture.h"
#include "retouch/pipeline.h"
#include "skin/dlib_faces.h"
#include "skin/face_detection.h"
#include "skin/face_features.h"
#include "skin/face_skin_model.h"
#include "skin/skin_model.h"

namespace {

struct Size {
    const char *name;
    int width;
    int height;
};

const Size SIZES[] = {{"640x480", 640, 480}, {"4000x3000", 4000, 3000}};

// The sample photograph at a size, made on first use.
const GdkPixbuf *picture_of(const Size &size)
{
    static std::map<std::string, PixbufPtr> pictures;
    PixbufPtr &picture = pictures[size.name];
    if (!picture) {
        PixbufPtr sample(gdk_pixbuf_new_from_file(LUMIVELL_SAMPLE_PICTURE, nullptr));
        if (sample)
            picture.reset(
                gdk_pixbuf_scale_simple(sample.get(), size.width, size.height, GDK_INTERP_BILINEAR));
        if (!picture)
            std::fprintf(stderr, "cannot read %s\n", LUMIVELL_SAMPLE_PICTURE);
    }
    return picture.get();
}

// The picture and a detector, or null after marking the benchmark failed.
FaceFinderPtr ready(benchmark::State &bench, const GdkPixbuf *picture)
{
    FaceFinderPtr finder = picture ? open_face_finder() : nullptr;
    if (!finder)
        bench.SkipWithError("no picture or no detector");
    return finder;
}

void find_and_learn(benchmark::State &bench, const Size *size)
{
    const GdkPixbuf *picture = picture_of(*size);
    FaceFinderPtr finder = ready(bench, picture);
    std::size_t faces = 0;
    for (auto _ : bench)
        faces = learn_picture_skin(*finder, picture, builtin_skin_model()).faces.size();
    bench.counters["faces"] = double(faces);
}

void learn_only(benchmark::State &bench, const Size *size)
{
    const GdkPixbuf *picture = picture_of(*size);
    FaceFinderPtr finder = ready(bench, picture);
    const ImageView view = finder ? image_view(picture) : ImageView{};
    const std::vector<FaceBox> faces = finder ? find_faces(*finder, view) : std::vector<FaceBox>{};
    for (auto _ : bench)
        benchmark::DoNotOptimize(learn_face_skin_model(view, faces, builtin_skin_model()));
}

// Placing the 68 landmarks of one face, in the grey copy the search makes, as every face found
// costs; the face is the one dlib's detector finds in it.
void place_one_face(benchmark::State &bench, const Size *size)
{
    const GdkPixbuf *picture = picture_of(*size);
    DlibFacesPtr faces = picture ? open_dlib_faces(LUMIVELL_LANDMARK_MODEL) : nullptr;
    if (!faces || !places_landmarks(*faces)) {
        bench.SkipWithError("no picture or no landmark model");
        return;
    }
    // The picture's green channel stands in for its grey copy.
    const ImageView view = image_view(picture);
    std::vector<unsigned char> grey(std::size_t(view.width) * view.height);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            grey[std::size_t(y) * view.width + x] = view.row(y)[std::size_t(x) * view.channels + 1];
    const GreyView grey_view{grey.data(), view.width, view.height, std::size_t(view.width)};
    const std::vector<PixelBox> boxes = hog_faces(*faces, grey_view);
    if (boxes.empty()) {
        bench.SkipWithError("no face found");
        return;
    }
    for (auto _ : bench)
        benchmark::DoNotOptimize(place_landmarks(*faces, grey_view, boxes[0]));
}

// The features of the faces found, outlined on their grids, once per working picture.
void outline_features(benchmark::State &bench, const Size *size)
{
    const GdkPixbuf *picture = picture_of(*size);
    FaceFinderPtr finder = ready(bench, picture);
    if (!finder)
        return;
    const ImageView view = image_view(picture);
    std::vector<FaceLandmarks> landmarks;
    for (const FoundFace &face : find_faces_and_landmarks(*finder, view))
        if (face.has_landmarks)
            landmarks.push_back(face.landmarks);
    for (auto _ : bench)
        benchmark::DoNotOptimize(face_features(landmarks, view.width, view.height));
    bench.counters["faces"] = double(landmarks.size());
}

// Opening a face finder, as every job of lumivell-retouch, every export and the GIMP filter do,
// after the first one of the process has read the landmark model, which every finder shares.
void open_finder(benchmark::State &bench)
{
    FaceFinderPtr first = open_face_finder();
    if (!first) {
        bench.SkipWithError("no detector");
        return;
    }
    for (auto _ : bench)
        benchmark::DoNotOptimize(open_face_finder());
}

// Stage A as a threshold or mask change runs it, with and without the picture's own model.
void stage_a(benchmark::State &bench, const Size *size, bool faces)
{
    const GdkPixbuf *picture = picture_of(*size);
    FaceFinderPtr finder = ready(bench, picture);
    ReferencePreview state;
    if (!finder || !set_working_image(state, PixbufPtr(gdk_pixbuf_copy(picture))))
        return;
    const FaceSkinModel learnt = learn_picture_skin(*finder, picture, builtin_skin_model());
    SkinModel model = builtin_skin_model();
    model.faces = faces ? &learnt : nullptr;
    for (auto _ : bench)
        update_skin_selection(state, model);
    bench.counters["faces"] = double(learnt.faces.size());
}

} // namespace

int main(int argc, char **argv)
{
    for (const Size &size : SIZES) {
        const std::string name = size.name;
        benchmark::RegisterBenchmark(("find_and_learn/" + name).c_str(), find_and_learn, &size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("learn_only/" + name).c_str(), learn_only, &size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("place_landmarks/one_face/" + name).c_str(), place_one_face, &size)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("outline_features/" + name).c_str(), outline_features, &size)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("stage_a/plain/" + name).c_str(), stage_a, &size, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stage_a/faces/" + name).c_str(), stage_a, &size, true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("open_face_finder/after_the_first", open_finder)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
