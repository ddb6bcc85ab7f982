// Speed and memory of the retouch: stage A, stage B and both on a preview-sized and on a full-sized
// picture, and the full-resolution routine that streams the picture in bands, with the classic
// method and with the natural one; each on one thread, on two and on every core, and set against a
// floor pass that only reads and rewrites every byte of the picture.
//
//   build/release/bench/engine_bench [--benchmark_filter=4000x3000]
//       [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
//
// Every figure is measured in wall-clock time and in the processor time of the whole process (all
// its threads): on a shared machine the wall clock also counts other programs' work.  After the
// runs a table gives each figure as a multiple of its picture's floor, and the peak resident
// memory of the process.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "reference/whole_picture.h"
#include "retouch/params.h"
#include "bench_picture.h"
#include "retouch/full_retouch.h"
#include "retouch/pipeline.h"
#include "skin/skin_model.h"

namespace {

struct Setting {
    const char *name;
    int width;
    int height;
    int smoothing;
    double speed_up;
};

const Setting SETTINGS[] = {
    {"640x480", 640, 480, 10, 4.0},
    {"4000x3000", 4000, 3000, 10, 1.0},
};

// The retouch state of a setting, made on first use so that a filtered run allocates only what
// it measures.
ReferencePreview &state_of(const Setting &setting)
{
    static std::map<std::string, std::unique_ptr<ReferencePreview>> states;
    std::unique_ptr<ReferencePreview> &state = states[setting.name];
    if (!state) {
        state = std::make_unique<ReferencePreview>();
        ParameterValues values{};
        for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
            values[std::size_t(parameter.id)] = parameter.initial;
        values[std::size_t(ParameterId::smoothing)] = setting.smoothing;
        values[std::size_t(ParameterId::speed_up)] = setting.speed_up;
        state->settings = retouch_settings(values);
        if (!set_working_image(*state, make_picture(setting.width, setting.height)))
            std::fprintf(stderr, "cannot allocate the %s picture\n", setting.name);
        update_skin_selection(*state, builtin_skin_model());
    }
    return *state;
}

// The figures' thread counts: one, two (as on the 2-core machine the speed is judged on), and every
// core (0).
const int THREAD_COUNTS[] = {1, 2, 0};

void stage_a(benchmark::State &bench, const Setting *setting, int threads)
{
    ReferencePreview &state = state_of(*setting);
    state.threads = threads;
    for (auto _ : bench)
        update_skin_selection(state, builtin_skin_model());
}

void stage_b(benchmark::State &bench, const Setting *setting, int threads)
{
    ReferencePreview &state = state_of(*setting);
    state.threads = threads;
    for (auto _ : bench)
        update_transformed_image(state);
}

void retouch(benchmark::State &bench, const Setting *setting, int threads)
{
    ReferencePreview &state = state_of(*setting);
    state.threads = threads;
    for (auto _ : bench) {
        update_skin_selection(state, builtin_skin_model());
        update_transformed_image(state);
    }
}

// The full-resolution routine on the same picture and settings: both stages streamed in bands,
// into a new retouched picture, with the classic method or the natural one.
void full_retouch_with(benchmark::State &bench, const Setting *setting, int threads, RetouchMethod method)
{
    ReferencePreview &state = state_of(*setting);
    FullRetouchRequest request;
    request.picture = state.working_image.get();
    request.values[std::size_t(ParameterId::smoothing)] = setting->smoothing;
    request.values[std::size_t(ParameterId::speed_up)] = setting->speed_up;
    request.values[std::size_t(ParameterId::method)] = double(method);
    request.threads = threads;
    for (auto _ : bench)
        benchmark::DoNotOptimize(retouch_full_picture(request).ok);
}

void full_retouch(benchmark::State &bench, const Setting *setting, int threads)
{
    full_retouch_with(bench, setting, threads, RetouchMethod::classic);
}

void full_natural(benchmark::State &bench, const Setting *setting, int threads)
{
    full_retouch_with(bench, setting, threads, RetouchMethod::natural);
}

using Figure = void (*)(benchmark::State &, const Setting *, int);
const std::pair<const char *, Figure> FIGURES[] = {{"stage_a/", stage_a},
                                                   {"stage_b/", stage_b},
                                                   {"retouch/", retouch},
                                                   {"full_retouch/", full_retouch},
                                                   {"full_natural/", full_natural}};

// Reads and rewrites every byte of the picture (inverting it, twice per iteration so that the
// picture the stages see stays the same).
void floor_pass(benchmark::State &bench, const Setting *setting)
{
    ReferencePreview &state = state_of(*setting);
    const ImageView view = image_view(state.working_image.get());
    const std::size_t row_bytes = std::size_t(view.width) * view.channels;
    for (auto _ : bench)
        for (int pass = 0; pass < 2; ++pass)
            for (int y = 0; y < view.height; ++y) {
                guchar *row = view.row(y);
                for (std::size_t i = 0; i < row_bytes; ++i)
                    row[i] = guchar(255 - row[i]);
                benchmark::ClobberMemory();
            }
    bench.counters["passes"] = 2;
}

std::string threads_suffix(int threads)
{
    return threads > 0 ? "/threads:" + std::to_string(threads) : "/threads:all";
}

// Collects each run's time per iteration while the console shows the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median of each figure stands for it.
        for (const Run &run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                times[run.run_name.function_name] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
    }
    struct Time {
        double cpu;  // processor time of the whole process per iteration, in milliseconds
        double wall; // wall-clock time per iteration, in milliseconds
    };
    std::map<std::string, Time> times;
};

void print_ratios(const RatioReporter &reporter)
{
    std::printf("\n%-36s %10s %10s %10s\n", "figure", "CPU ms", "wall ms", "x floor");
    for (const Setting &setting : SETTINGS) {
        const std::string floor_name = std::string("floor/") + setting.name;
        const auto floor = reporter.times.find(floor_name);
        if (floor == reporter.times.end())
            continue;
        // One floor iteration is two passes.
        const double floor_ms = floor->second.cpu / 2;
        std::printf("%-36s %10.3f %10.3f %10.1f\n", (std::string("one pass/") + setting.name).c_str(), floor_ms,
                    floor->second.wall / 2, 1.0);
        for (const auto &[figure, run] : FIGURES)
            for (int threads : THREAD_COUNTS) {
                const auto time = reporter.times.find(figure + std::string(setting.name) + threads_suffix(threads));
                if (time != reporter.times.end())
                    std::printf("%-36s %10.3f %10.3f %10.1f\n", time->first.c_str(), time->second.cpu,
                                time->second.wall, time->second.cpu / floor_ms);
            }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory of the process: %.1f MB\n", usage.ru_maxrss / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    for (const Setting &setting : SETTINGS) {
        const std::string name = setting.name;
        benchmark::RegisterBenchmark(("floor/" + name).c_str(), floor_pass, &setting)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
        for (int threads : THREAD_COUNTS)
            for (auto [figure, run] : FIGURES)
                benchmark::RegisterBenchmark((figure + name + threads_suffix(threads)).c_str(), run, &setting, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->MeasureProcessCPUTime()
                    ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratios(reporter);
    return 0;
}
