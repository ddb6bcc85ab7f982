// Speed of "Use Faces": finding the faces and learning the picture's skin from them, once per
// working picture (640 x 480) and once per 12-megapixel picture of lumivell-retouch, and stage A
// with and without the learnt model, as every threshold or mask change runs it.  The picture is the bundled sample
// photograph scaled to each size.
//
//   build/release/bench/faces_bench [--benchmark_filter=640x480]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "reference/whole_picture.h"
#include "skin/face_detection.h"
#include "skin/face_skin_model.h"
#include "retouch/pipeline.h"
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
            picture.reset(gdk_pixbuf_scale_simple(sample.get(), size.width, size.height, GDK_INTERP_BILINEAR));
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
        benchmark::RegisterBenchmark(("learn_only/" + name).c_str(), learn_only, &size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stage_a/plain/" + name).c_str(), stage_a, &size, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stage_a/faces/" + name).c_str(), stage_a, &size, true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
