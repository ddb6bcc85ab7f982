// Export Full Size without the window: the whole export (turn, retouch with painted masks, JPEG
// encoding, safe writing) against its retouch part alone, on a 12- and a 24-megapixel picture.
//
//   build/release/bench/export_bench [--benchmark_filter=4000x3000]

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>

#include <string>

#include "bench_picture.h"
#include "engine/full_size_export.h"
#include "skin/skin_model.h"

namespace {

// The masks as the window holds them for a 640 x 480 canvas: a quarter of the working picture
// forced to skin, another quarter forced away from it.
void paint_masks(int width, int height, ProbMap &add, ProbMap &remove)
{
    probmap_init(add, width, height);
    probmap_init(remove, width, height);
    probmap_fill(add, 0.5);
    probmap_fill(remove, 0.5);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            probmap_set(add, x, y, 1.0);
            probmap_set(remove, width - 1 - x, height - 1 - y, 1.0);
        }
}

FullSizeExport export_of(int width, int height, const std::string &filename)
{
    FullSizeExport job;
    job.picture = make_picture(width, height);
    ProbMap add;
    ProbMap remove;
    paint_masks(640, 480, add, remove);
    job.add_mask = forced_mask_picture(add);
    job.remove_mask = forced_mask_picture(remove);
    probmap_destroy(add);
    probmap_destroy(remove);
    job.filename = filename;
    job.output.type = "jpeg";
    return job;
}

std::string output_name()
{
    return std::string(g_get_tmp_dir()) + "/lumivell-export-bench.jpg";
}

void whole_export(benchmark::State &state)
{
    const std::string filename = output_name();
    const FullSizeExport job = export_of(int(state.range(0)), int(state.range(1)), filename);
    for (auto _ : state) {
        GError *error = nullptr;
        if (export_full_size(job, [](double) { return true; }, &error) != ExportEnd::written) {
            state.SkipWithError(error ? error->message : "the export failed");
            g_clear_error(&error);
            break;
        }
    }
    g_unlink(filename.c_str());
}

void retouch_part(benchmark::State &state)
{
    const FullSizeExport job = export_of(int(state.range(0)), int(state.range(1)), output_name());
    FullRetouchRequest request;
    request.picture = job.picture.get();
    request.add_mask = job.add_mask.get();
    request.remove_mask = job.remove_mask.get();
    for (auto _ : state) {
        const FullRetouchResult result = retouch_full_picture(request);
        if (!result.ok) {
            state.SkipWithError("the retouch failed");
            break;
        }
        benchmark::DoNotOptimize(result.retouched.get());
    }
}

void picture_sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"width", "height"})->Args({4000, 3000})->Args({6000, 4000});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(whole_export)->Apply(picture_sizes);
BENCHMARK(retouch_part)->Apply(picture_sizes);

} // namespace

int main(int argc, char **argv)
{
    init_skin_model();
    start_metadata();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stop_metadata();
    return 0;
}
