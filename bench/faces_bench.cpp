// Speed of "Use Faces": finding the faces and learning the picture's skin from them, once per
// working picture (640 x 480) and once per 12-megapixel picture of lumivell-retouch, and the
// combined skin map that every stage A run then computes.  The picture is the bundled sample
// photograph scaled to each size.
//
//   build/release/bench/faces_bench [--benchmark_filter=640x480]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "skin/face_detection.h"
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
            picture.reset(gdk_pixbuf_scale_simple(sample.get(), size.width, size.height, GDK_INTERP_BILINEAR));
        if (!picture)
            std::fprintf(stderr, "cannot read %s\n", LUMIVELL_SAMPLE_PICTURE);
    }
    return picture.get();
}

void find_and_learn(benchmark::State &bench, const Size *size)
{
    const GdkPixbuf *picture = picture_of(*size);
    FaceFinderPtr finder = open_face_finder();
    if (!picture || !finder) {
        bench.SkipWithError("no picture or no detector");
        return;
    }
    const ImageView view = image_view(picture);
    std::size_t faces = 0;
    for (auto _ : bench)
        faces = learn_face_skin_model(view, find_faces(*finder, view)).faces.size();
    bench.counters["faces"] = double(faces);
}

void learn_only(benchmark::State &bench, const Size *size)
{
    const GdkPixbuf *picture = picture_of(*size);
    FaceFinderPtr finder = open_face_finder();
    if (!picture || !finder) {
        bench.SkipWithError("no picture or no detector");
        return;
    }
    const ImageView view = image_view(picture);
    const std::vector<FaceBox> faces = find_faces(*finder, view);
    for (auto _ : bench)
        benchmark::DoNotOptimize(learn_face_skin_model(view, faces));
}

// The per-pixel work that "Use Faces" adds to every stage A run, beside the plain classification.
void skin_map(benchmark::State &bench, const Size *size, bool faces)
{
    const GdkPixbuf *picture = picture_of(*size);
    FaceFinderPtr finder = open_face_finder();
    ProbMap map;
    if (!picture || !finder || !probmap_init(map, size->width, size->height)) {
        bench.SkipWithError("no picture, detector or map");
        return;
    }
    const ImageView view = image_view(picture);
    const FaceSkinModel model = learn_face_skin_model(view, find_faces(*finder, view));
    for (auto _ : bench) {
        SkinMapTable table = new_skin_map_table();
        for (int y = 0; y < view.height; ++y)
            if (faces)
                compute_face_skin_map_row(map, view, y, model);
            else
                compute_skin_map_row(map, view, y, table);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char **argv)
{
    init_skin_model();
    for (const Size &size : SIZES) {
        const std::string name = size.name;
        benchmark::RegisterBenchmark(("find_and_learn/" + name).c_str(), find_and_learn, &size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("learn_only/" + name).c_str(), learn_only, &size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("skin_map/plain/" + name).c_str(), skin_map, &size, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("skin_map/faces/" + name).c_str(), skin_map, &size, true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
