#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>

#include "cli/messages.h"

int worker_count(const CommandLine &command_line, std::size_t jobs)
{
    const int wanted = command_line.jobs > 0 ? command_line.jobs : int(g_get_num_processors());
    return int(std::clamp<std::size_t>(std::size_t(wanted), 1, std::max<std::size_t>(jobs, 1)));
}

int run_batch(const std::vector<Job> &jobs, const CommandLine &command_line, const Masks &masks)
{
    const bool show_progress = !command_line.quiet && (command_line.progress || isatty(STDERR_FILENO));
    std::atomic<std::size_t> next{0};
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    auto work = [&] {
        // A detector is not shared between threads.
        FaceFinderPtr finder = command_line.faces ? open_face_finder() : nullptr;
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            if (!retouch_picture(jobs[i], command_line, masks, finder.get()))
                ++failures;
            const int done = ++finished;
            if (show_progress)
                print_progress(done, int(jobs.size()), jobs[i].input);
        }
    };
    // The image readers register themselves on first use; do that before the threads share them.
    g_slist_free(gdk_pixbuf_get_formats());
    std::vector<std::thread> workers;
    for (int i = 1; i < worker_count(command_line, jobs.size()); ++i)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
    return failures;
}
