// Export Full Size without the window: the whole export (turn, retouch with painted masks, JPEG
// encoding, safe writing) against its retouch part alone, on a 12- and a 24-megapixel picture; and
// the longest pause of a GLib main loop ticking every 5 ms while a worker thread exports, as the
// window's loop runs beside an export.
//
//   build/release/bench/export_bench [--benchmark_filter=4000x3000]

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <string>
#include <thread>

#include "bench_picture.h"
#include "files/full_size_export.h"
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
    // Sets the top-left quarter of add, and the mirrored bottom-right quarter of remove, to 1.0;
    // everything else stays 0.5. For 640 x 480 that is x 0..319, y 0..239 in add and x 320..639, y
    // 240..479 in remove.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            probmap_set(add, x, y, 1.0);
            probmap_set(remove, width - 1 - x, height - 1 - y, 1.0);
        }
}

// The picture has the requested size, while the masks are always painted at 640 x 480. The
// ProbMaps are destroyed right after forced_mask_picture, so the job carries only what that call
// returned.
FullSizeExport export_of(int width, int height, const std::string &filename)
{
    FullSizeExport exported;
    PictureJob &job = exported.picture_job;
    job.picture = make_picture(width, height);
    ProbMap add;
    ProbMap remove;
    paint_masks(640, 480, add, remove);
    job.add_mask = forced_mask_picture(add);
    job.remove_mask = forced_mask_picture(remove);
    probmap_destroy(add);
    probmap_destroy(remove);
    job.output = filename;
    job.format.type = "jpeg";
    return exported;
}

// One fixed path in the temporary folder serves all three benchmarks; whole_export and
// main_loop_beside_export unlink it when they finish.
std::string output_name()
{
    return std::string(g_get_tmp_dir()) + "/lumivell-export-bench.jpg";
}

void whole_export(benchmark::State &state)
{
    const std::string filename = output_name();
    FullSizeExport job = export_of(int(state.range(0)), int(state.range(1)), filename);
    for (auto _ : state) {
        GError *error = nullptr;
        // The progress callback always returns true. Any end other than ExportEnd::written stops
        // the benchmark, with the export's message when it set one.
        if (export_full_size(job, [](double) { return true; }, &error).end != ExportEnd::written) {
            state.SkipWithError(error ? error->message : "the export failed");
            g_clear_error(&error);
            break;
        }
    }
    g_unlink(filename.c_str());
}

// Runs only the retouch, on the same picture and masks as whole_export, so the difference between
// the two is encoding and writing.
void retouch_part(benchmark::State &state)
{
    FullSizeExport job = export_of(int(state.range(0)), int(state.range(1)), output_name());
    FullRetouchRequest request;
    request.picture = job.picture_job.picture.get();
    request.add_mask = job.picture_job.add_mask.get();
    request.remove_mask = job.picture_job.remove_mask.get();
    for (auto _ : state) {
        const FullRetouchResult result = retouch_full_picture(request);
        if (!result.ok) {
            state.SkipWithError("the retouch failed");
            break;
        }
        benchmark::DoNotOptimize(result.retouched.get());
    }
}

// last and longest hold g_get_monotonic_time values and gaps, in microseconds.
struct Ticks {
    GMainLoop *loop = nullptr;
    gint64 last = 0;
    gint64 longest = 0;
};

// Keeps the largest gap between consecutive ticks. With a 5 ms timeout it stays near 5000 unless
// the loop stalls. Returning TRUE keeps the source.
gboolean tick(gpointer data)
{
    auto *ticks = static_cast<Ticks *>(data);
    const gint64 now = g_get_monotonic_time();
    ticks->longest = std::max(ticks->longest, now - ticks->last);
    ticks->last = now;
    return TRUE;
}

// Returning FALSE removes the idle source after it has quit the loop once.
gboolean stop_loop(gpointer data)
{
    g_main_loop_quit(static_cast<GMainLoop *>(data));
    return FALSE;
}

void main_loop_beside_export(benchmark::State &state)
{
    const std::string filename = output_name();
    FullSizeExport job = export_of(int(state.range(0)), int(state.range(1)), filename);
    gint64 longest = 0;
    for (auto _ : state) {
        // A fresh context each iteration. The ticker is attached before the worker starts, and
        // last is set when Ticks is made, so the first gap counts from setup.
        GMainContext *context = g_main_context_new();
        g_main_context_push_thread_default(context);
        Ticks ticks{g_main_loop_new(context, FALSE), g_get_monotonic_time(), 0};
        GSource *ticker = g_timeout_source_new(5);
        g_source_set_callback(ticker, tick, &ticks, nullptr);
        g_source_attach(ticker, context);
        // After the export, the worker attaches an idle source to the loop's context, which GLib
        // allows from another thread; the main thread's loop then quits itself.
        std::thread worker([&] {
            export_full_size(job, [](double) { return true; }, nullptr);
            GSource *stop = g_idle_source_new();
            g_source_set_callback(stop, stop_loop, ticks.loop, nullptr);
            g_source_attach(stop, context);
            g_source_unref(stop);
        });
        g_main_loop_run(ticks.loop);
        // The worker is joined only after the loop has quit, so the export has ended before ticks
        // is read and the sources are torn down.
        worker.join();
        longest = std::max(longest, ticks.longest);
        g_source_destroy(ticker);
        g_source_unref(ticker);
        g_main_loop_unref(ticks.loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    // Microseconds to milliseconds: a 12000 µs pause reads as 12.
    state.counters["longest_pause_ms"] = double(longest) / 1000;
    g_unlink(filename.c_str());
}

// The 12- and 24-megapixel sizes, three timed iterations each, on the wall clock.
void picture_sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"width", "height"})->Args({4000, 3000})->Args({6000, 4000});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(whole_export)->Apply(picture_sizes);
BENCHMARK(retouch_part)->Apply(picture_sizes);
BENCHMARK(main_loop_beside_export)->Apply(picture_sizes);

} // namespace

int main(int argc, char **argv)
{
    // start_metadata and stop_metadata bracket every benchmark run.
    start_metadata();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stop_metadata();
    return 0;
}
