#include "gimp/soften.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/i18n.h"
#include "gimp/drawable_pixels.h"
#include "gimp/retouch.h"

namespace {

// The share of the progress bar the retouch takes; writing back takes the rest.
constexpr double RETOUCH_SHARE = 0.9;
// How often the bar moves while the retouch runs, in milliseconds.
constexpr int PROGRESS_INTERVAL = 100;

// Only this thread talks to GIMP: the retouch runs on a worker, and this thread moves the bar
// while it waits.
FullRetouchResult retouch_showing_progress(const GdkPixbuf *picture, const SoftenSettings &settings,
                                           const FaceSkinModel *faces, Reporter reporter)
{
    std::mutex lock;
    std::condition_variable finished_changed;
    bool finished = false;
    std::atomic<double> done = 0;
    FullRetouchRequest request = retouch_request(picture, settings);
    request.progress = [&](double share) {
        done = share;
        return true;
    };
    // The worker reports while this thread only waits for it.
    request.reporter = reporter;
    FullRetouchResult retouched;
    std::thread worker([&] {
        FullRetouchResult result = retouch_with_faces(request, faces);
        std::lock_guard guard(lock);
        retouched = std::move(result);
        finished = true;
        finished_changed.notify_one();
    });
    std::unique_lock guard(lock);
    while (!finished_changed.wait_for(guard, std::chrono::milliseconds(PROGRESS_INTERVAL), [&] { return finished; }))
        gimp_progress_update(done * RETOUCH_SHARE);
    guard.unlock();
    worker.join();
    return retouched;
}

} // namespace

CollectedReports::CollectedReports() : reporting_(Reporter{collect, this}) {}

Reporter CollectedReports::reporter()
{
    return {collect, this};
}

void CollectedReports::collect(void *reports, ReportKind, const std::string &text)
{
    std::string &collected = static_cast<CollectedReports *>(reports)->text_;
    collected += text;
    if (!text.empty() && text.back() != '\n')
        collected += '\n';
}

SoftenOutcome soften_drawable(gint32 drawable, const SoftenSettings &settings, DrawableFaces &faces)
{
    Area selected;
    // False when the selection misses the drawable: nothing to change.
    if (!gimp_drawable_mask_intersect(drawable, &selected.x, &selected.y, &selected.width, &selected.height))
        return {true, ""};
    CollectedReports reports;
    gimp_progress_init(_("Softening skin"));
    PixbufPtr picture = read_pixels(drawable, drawable_area(drawable));
    FullRetouchResult retouched;
    if (picture) {
        if (settings.use_faces)
            learn_drawable_faces(faces, picture.get());
        retouched = retouch_showing_progress(picture.get(), settings, settings_faces(settings, faces),
                                             reports.reporter());
    }
    if (!retouched.ok)
        return {false, reports.text()};
    write_retouch(drawable, picture.get(), retouched.retouched.get(), selected,
                  [](double written) { gimp_progress_update(RETOUCH_SHARE + (1 - RETOUCH_SHARE) * written); });
    gimp_progress_end();
    return {true, reports.text()};
}
