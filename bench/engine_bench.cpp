// Speed and memory of the retouch: stage A, stage B and both on a preview-sized and on a full-sized
// picture, each set against a floor pass that only reads and rewrites every byte of the picture.
//
//   build/release/bench/engine_bench [--benchmark_filter=4000x3000]
//       [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
//
// After the runs a table gives each figure as a multiple of its picture's floor, and the peak
// resident memory of the process.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/params.h"
#include "bench_picture.h"
#include "engine/pipeline.h"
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
RetouchState &state_of(const Setting &setting)
{
    static std::map<std::string, std::unique_ptr<RetouchState>> states;
    std::unique_ptr<RetouchState> &state = states[setting.name];
    if (!state) {
        state = std::make_unique<RetouchState>();
        for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
            apply_parameter(*state, parameter.id, parameter.initial);
        apply_parameter(*state, ParameterId::smoothing, setting.smoothing);
        apply_parameter(*state, ParameterId::speed_up, setting.speed_up);
        if (!set_working_image(*state, make_picture(setting.width, setting.height)))
            std::fprintf(stderr, "cannot allocate the %s picture\n", setting.name);
        update_skin_selection(*state);
    }
    return *state;
}

void stage_a(benchmark::State &bench, const Setting *setting)
{
    RetouchState &state = state_of(*setting);
    for (auto _ : bench)
        update_skin_selection(state);
}

void stage_b(benchmark::State &bench, const Setting *setting)
{
    RetouchState &state = state_of(*setting);
    for (auto _ : bench)
        update_transformed_image(state);
}

void retouch(benchmark::State &bench, const Setting *setting)
{
    RetouchState &state = state_of(*setting);
    for (auto _ : bench) {
        update_skin_selection(state);
        update_transformed_image(state);
    }
}

// Reads and rewrites every byte of the picture (inverting it, twice per iteration so that the
// picture the stages see stays the same).
void floor_pass(benchmark::State &bench, const Setting *setting)
{
    RetouchState &state = state_of(*setting);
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
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
    }
    // CPU time per iteration, in the runs' unit (milliseconds): on a shared machine it counts
    // only this program's work, and everything here runs on one thread.
    std::map<std::string, double> times;
};

void print_ratios(const RatioReporter &reporter)
{
    std::printf("\n%-28s %12s %12s\n", "figure", "CPU ms", "x floor");
    for (const Setting &setting : SETTINGS) {
        const std::string floor_name = std::string("floor/") + setting.name;
        const auto floor = reporter.times.find(floor_name);
        if (floor == reporter.times.end())
            continue;
        // One floor iteration is two passes.
        const double floor_ms = floor->second / 2;
        std::printf("%-28s %12.3f %12.1f\n", (std::string("one pass/") + setting.name).c_str(), floor_ms, 1.0);
        for (const char *figure : {"stage_a/", "stage_b/", "retouch/"}) {
            const auto time = reporter.times.find(figure + std::string(setting.name));
            if (time != reporter.times.end())
                std::printf("%-28s %12.3f %12.1f\n", time->first.c_str(), time->second, time->second / floor_ms);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory of the process: %.1f MB\n", usage.ru_maxrss / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    init_skin_model();
    for (const Setting &setting : SETTINGS) {
        const std::string name = setting.name;
        benchmark::RegisterBenchmark(("floor/" + name).c_str(), floor_pass, &setting)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stage_a/" + name).c_str(), stage_a, &setting)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stage_b/" + name).c_str(), stage_b, &setting)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("retouch/" + name).c_str(), retouch, &setting)->Unit(benchmark::kMillisecond);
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
