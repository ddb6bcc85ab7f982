// lumivell-retouch on a batch of 16 photographs of 4000 x 3000 (JPEG, quality 92), with -j 1 and
// with -j 2: pictures per second and the peak resident memory of the run.  For the per-picture
// time, one picture's decoding, retouch and encoding in this process.
//
//   build/release/bench/batch_bench
//
// The batch runs the built program, as a user runs it; each run is timed by the wall clock, and
// its peak memory is the child's own maximum resident size.  On a shared machine the wall clock
// also counts other programs' work: the child's processor seconds per picture show the work
// itself.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "bench_picture.h"
#include "retouch/full_retouch.h"
#include "files/save_image.h"

namespace {

constexpr int PICTURES = 16;
constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000;

struct Batch {
    std::string folder;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// The photographs, written once into a scratch folder.
Batch make_batch()
{
    Batch batch;
    gchar *folder = g_dir_make_tmp("lumivell-batch-XXXXXX", nullptr);
    batch.folder = folder ? folder : "";
    g_free(folder);
    PixbufPtr picture = make_picture(WIDTH, HEIGHT);
    FileData jpeg;
    GError *error = nullptr;
    if (!picture || !encode_image(picture.get(), "jpeg", {{"quality", "92"}}, jpeg, &error)) {
        std::fprintf(stderr, "cannot make the photographs: %s\n", error ? error->message : "no memory");
        return batch;
    }
    for (int i = 0; i < PICTURES; ++i) {
        const std::string name = batch.folder + "/photo" + std::to_string(i);
        batch.inputs.push_back(name + ".jpg");
        batch.outputs.push_back(name + "-retouched.jpg");
        g_file_set_contents(batch.inputs.back().c_str(), jpeg.bytes.get(), gssize(jpeg.size), nullptr);
    }
    return batch;
}

const Batch &batch()
{
    static const Batch made = make_batch();
    return made;
}

// Runs lumivell-retouch over the batch; false when it did not exit with 0.
bool run_command(int jobs, rusage &usage)
{
    std::vector<std::string> arguments = {LUMIVELL_RETOUCH, "-j", std::to_string(jobs), "--overwrite",
                                          "--quiet"};
    arguments.insert(arguments.end(), batch().inputs.begin(), batch().inputs.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    GPid child = 0;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                       &child, nullptr))
        return false;
    int status = 0;
    wait4(child, &status, 0, &usage);
    g_spawn_close_pid(child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void batch_command(benchmark::State &state)
{
    const int jobs = int(state.range(0));
    double seconds = 0;
    double cpu_seconds = 0;
    long peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rusage usage{};
        if (!run_command(jobs, usage)) {
            state.SkipWithError("lumivell-retouch failed");
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds += took.count();
        cpu_seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        peak = std::max(peak, usage.ru_maxrss);
        state.SetIterationTime(took.count());
    }
    const double pictures = PICTURES * double(state.iterations());
    if (seconds > 0) {
        state.counters["pictures_per_s"] = pictures / seconds;
        state.counters["ms_per_picture"] = 1000 * seconds / pictures;
        state.counters["cpu_ms_per_picture"] = 1000 * cpu_seconds / pictures;
    }
    state.counters["peak_MB"] = peak / 1024.0;
}

// One photograph read, retouched at full resolution with the default parameters, and encoded:
// what each picture of the batch costs at the least.
void one_picture_in_process(benchmark::State &state)
{
    for (auto _ : state) {
        PixbufPtr picture(gdk_pixbuf_new_from_file(batch().inputs.front().c_str(), nullptr));
        FullRetouchRequest request;
        request.picture = picture.get();
        const FullRetouchResult retouched = picture ? retouch_full_picture(request) : FullRetouchResult{};
        if (!retouched.ok) {
            state.SkipWithError("cannot read the photograph");
            break;
        }
        FileData jpeg;
        encode_image(retouched.retouched.get(), "jpeg", {{"quality", "92"}}, jpeg, nullptr);
        benchmark::DoNotOptimize(jpeg.size);
    }
}

void remove_batch()
{
    for (const std::vector<std::string> *files : {&batch().inputs, &batch().outputs})
        for (const std::string &file : *files)
            g_unlink(file.c_str());
    g_rmdir(batch().folder.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("one_picture_in_process", one_picture_in_process)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("batch_command/jobs", batch_command)
        ->Arg(1)
        ->Arg(2)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_batch();
    return 0;
}
