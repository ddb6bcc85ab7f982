#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "cli/messages.h"
#include "core/work_crew.h"

namespace {

// What one picture in flight holds, per pixel of the photograph: the decoded picture, the retouched
// one and the encoded output (the stages themselves keep only bands; --preview retouches the
// whole picture too, and reduces it afterwards).  A picture streamed from its file into its output
// keeps only rings of rows and the encoded file.  Measured with /usr/bin/time -v: a 12-megapixel
// BMP written as BMP peaks at 152 MB (12.7 bytes a pixel), a streamed 100-megapixel JPEG at
// 120 MB on six threads.
constexpr double BYTES_PER_PIXEL = 13;
constexpr double STREAMED_BYTES_PER_PIXEL = 1;
// A picture's share of the rest.
constexpr double BYTES_PER_JOB = 20e6;

double picture_memory(double pixels, const Job &job, const CommandLine &command_line)
{
    const double per_pixel = picture_streams(job, command_line) ? STREAMED_BYTES_PER_PIXEL : BYTES_PER_PIXEL;
    return BYTES_PER_JOB + pixels * per_pixel;
}

// The kernel's estimate of the memory that can be had without swapping; 0 when unknown.
double available_memory()
{
    std::FILE *meminfo = std::fopen("/proc/meminfo", "r");
    if (!meminfo)
        return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, meminfo))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1)
            break;
    std::fclose(meminfo);
    return double(kilobytes) * 1024;
}

// The memory of the largest picture the batch will retouch, from the headers alone.
double largest_picture_memory(const std::vector<Job> &jobs, const CommandLine &command_line)
{
    double largest = 0;
    for (const Job &job : jobs) {
        int width = 0;
        int height = 0;
        if (gdk_pixbuf_get_file_info(job.input.c_str(), &width, &height) &&
            !over_megapixel_limit(width, height, command_line.max_megapixels))
            largest = std::max(largest, picture_memory(double(width) * double(height), job, command_line));
    }
    return largest;
}

// Fewer workers than asked for when their pictures would not fit in the memory available.
int workers_that_fit(int workers, const std::vector<Job> &jobs, const CommandLine &command_line)
{
    const double available = available_memory();
    if (workers == 1 || available <= 0)
        return workers;
    const double each = largest_picture_memory(jobs, command_line);
    const int fitting = std::max(1, int(available / each));
    if (fitting >= workers)
        return workers;
    if (!command_line.quiet)
        print_error(text_printf("retouching at most %d pictures at once instead of %d: each may need %.0f MB "
                                "and %.0f MB are available",
                                fitting, workers, each / 1e6, available / 1e6));
    return fitting;
}

} // namespace

int worker_count(const CommandLine &command_line, std::size_t jobs)
{
    const int wanted = command_line.jobs > 0 ? command_line.jobs : processor_cores();
    return int(std::clamp<std::size_t>(std::size_t(wanted), 1, std::max<std::size_t>(jobs, 1)));
}

int threads_per_picture(const CommandLine &command_line, int workers)
{
    if (command_line.threads > 0)
        return command_line.threads;
    return std::max(1, processor_cores() / std::max(1, workers));
}

int run_batch(const std::vector<Job> &jobs, const CommandLine &command_line, const Masks &masks)
{
    const bool show_progress = !command_line.quiet && (command_line.progress || isatty(STDERR_FILENO));
    std::atomic<std::size_t> next{0};
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    const int worker_threads =
        workers_that_fit(worker_count(command_line, jobs.size()), jobs, command_line);
    const int threads = threads_per_picture(command_line, worker_threads);
    auto work = [&] {
        const ReportingTo reporting(reporter_for(nullptr));
        // A detector is not shared between threads.
        FaceFinderPtr finder = command_line.faces ? open_face_finder() : nullptr;
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            if (!retouch_picture(jobs[i], command_line, masks, finder.get(), threads))
                ++failures;
            const int done = ++finished;
            if (show_progress)
                print_progress(done, int(jobs.size()), jobs[i].input);
        }
    };
    // The image readers register themselves on first use; do that before the threads share them.
    g_slist_free(gdk_pixbuf_get_formats());
    std::vector<std::thread> workers;
    for (int i = 1; i < worker_threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
    return failures;
}
