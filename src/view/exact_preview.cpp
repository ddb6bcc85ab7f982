#include "view/exact_preview.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/report.h"
#include "files/full_size_export.h"
#include "retouch/full_retouch.h"
#include "retouch/preview.h"
#include "skin/face_detection.h"
#include "skin/skin_model.h"
#include "view/editor_state.h"

namespace {

// Everything one exact picture is made from, copied on the main loop's thread: the window may
// change while the worker works.
struct ExactRequest {
    std::uint64_t version = 0;
    FullSizeInputs inputs;
};

using Reports = std::vector<std::pair<ReportKind, std::string>>;

struct ExactResult {
    std::uint64_t version = 0;
    PixbufPtr picture; // null when it could not be made
    Reports reports;
};

// What the last requests were made from, kept between them: turning a large picture and finding
// its faces take long, and neither changes while only the controls or the masks do.  The
// references keep the pictures alive, so an address is never taken for another picture.
struct ExactCache {
    PixbufPtr picture;
    int quarter_turns = -1;
    PixbufPtr turned;
    std::string face_cascade;
    FaceFinderPtr finder; // opened for face_cascade once: opening one reads its files and warns
    PixbufPtr faces_of;   // the turned picture the faces were learnt from
    FaceSkinModel faces;
};

void collect_report(void *reports, ReportKind kind, const std::string &text)
{
    static_cast<Reports *>(reports)->emplace_back(kind, text);
}

const GdkPixbuf *turned_picture(const FullSizeInputs &request, ExactCache &cache)
{
    if (cache.picture != request.picture || cache.quarter_turns != request.quarter_turns || !cache.turned) {
        cache.turned = turned_clockwise(request.picture.get(), request.quarter_turns);
        cache.picture.reset(GDK_PIXBUF(g_object_ref(request.picture.get())));
        cache.quarter_turns = request.quarter_turns;
    }
    return cache.turned.get();
}

// The turned picture's own skin, learnt as the export learns it, with a detector of this thread's
// own (OpenCV's cascade is not safe to share between threads).
const FaceSkinModel *picture_skin(const FullSizeInputs &request, ExactCache &cache)
{
    if (request.face_cascade.empty())
        return nullptr;
    if (cache.faces_of != cache.turned || cache.face_cascade != request.face_cascade) {
        if (!cache.finder || cache.face_cascade != request.face_cascade)
            cache.finder = open_face_finder(request.face_cascade);
        cache.faces = picture_faces(cache.finder.get(), cache.turned.get());
        cache.faces_of.reset(GDK_PIXBUF(g_object_ref(cache.turned.get())));
        cache.face_cascade = request.face_cascade;
    }
    return &cache.faces;
}

// The exact picture, as export_full_size retouches it before it encodes.  `go_on` false cancels.
ExactResult make_exact_picture(const ExactRequest &request, ExactCache &cache,
                               const std::function<bool(double)> &go_on)
{
    ExactResult result;
    result.version = request.version;
    const ReportingTo reporting({collect_report, &result.reports});
    const FullSizeInputs &inputs = request.inputs;
    // Turning and finding faces take seconds on a large picture: a newer request or Quit need not
    // wait for them.
    const GdkPixbuf *turned = turned_picture(inputs, cache);
    if (!turned || !go_on(0))
        return result;
    const FaceSkinModel *faces = picture_skin(inputs, cache);
    if (!go_on(0))
        return result;
    FullRetouchRequest retouch;
    retouch.picture = turned;
    retouch.values = inputs.values;
    retouch.add_mask = inputs.add_mask.get();
    retouch.remove_mask = inputs.remove_mask.get();
    retouch.progress = go_on;
    FullRetouchResult retouched = retouch_with_faces(retouch, faces);
    if (retouched.ok)
        result.picture = std::move(retouched.retouched);
    return result;
}

std::optional<ExactRequest> request_in_force()
{
    if (!picture_loaded())
        return std::nullopt;
    return ExactRequest{editor.retouch_version, full_size_inputs()};
}

// Takes the result when it is still the one the inputs in force need; its reports are told only
// then.
void take_result(ExactResult result)
{
    if (result.version != editor.retouch_version)
        return;
    for (const auto &[kind, text] : result.reports)
        report(kind, text);
    if (!result.picture)
        return;
    editor.exact_picture = std::move(result.picture);
    editor.exact_version = result.version;
}

gboolean show_arrived_picture(gpointer);

} // namespace

// The one thread that makes exact pictures, one request at a time; a new request replaces the one
// waiting and stops the one at work at its next band.
struct ExactPreviewWorker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done; // a result is finished
    std::optional<ExactRequest> waiting;
    std::optional<ExactResult> finished; // for the main loop, which an idle call tells
    std::uint64_t finished_version = 0;  // of the last result handed over, taken or not
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> newest{0};
    ExactCache cache; // the worker's alone
    std::thread thread;

    ExactPreviewWorker() : thread([this] { work(); }) {}

    ~ExactPreviewWorker()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }

    void submit(ExactRequest request)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            newest = request.version;
            waiting = std::move(request);
        }
        wake.notify_one();
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || waiting; });
            if (stopping)
                return;
            ExactRequest request = std::move(*waiting);
            waiting.reset();
            lock.unlock();
            auto go_on = [this, version = request.version](double) { return !stopping && newest == version; };
            ExactResult result = make_exact_picture(request, cache, go_on);
            request = ExactRequest();
            lock.lock();
            if (stopping || newest != result.version)
                continue;
            finished_version = result.version;
            finished = std::move(result);
            done.notify_all();
            g_idle_add(show_arrived_picture, nullptr);
        }
    }

    // The result for `version`, which was submitted last: only the main loop's thread submits, so
    // the worker finishes it.  None when the main loop has taken it already.
    std::optional<ExactResult> wait_for(std::uint64_t version)
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return finished_version >= version; });
        std::optional<ExactResult> result;
        if (finished && finished->version == version)
            result.swap(finished);
        return result;
    }
};

namespace {

gboolean show_arrived_picture(gpointer)
{
    ExactPreviewWorker *worker = editor.exact_worker.get();
    if (!worker)
        return FALSE;
    std::optional<ExactResult> result;
    {
        const std::lock_guard<std::mutex> lock(worker->mutex);
        result.swap(worker->finished);
    }
    if (!result)
        return FALSE;
    take_result(std::move(*result));
    if (exact_preview_current() && editor.show_transformed && editor.canvas) {
        editor.display_stale = true;
        gtk_widget_queue_draw(editor.canvas);
    }
    return FALSE;
}

} // namespace

ParameterValues full_size_values()
{
    ParameterValues values = editor.parameters;
    values[std::size_t(ParameterId::speed_up)] = full_resolution_defaults()[std::size_t(ParameterId::speed_up)];
    double &distortion = values[std::size_t(ParameterId::distortion)];
    if (distortion == window_start_values()[std::size_t(ParameterId::distortion)])
        distortion = retouch_parameter(ParameterId::distortion).initial;
    return values;
}

FullSizeInputs full_size_inputs()
{
    FullSizeInputs inputs;
    if (!picture_loaded())
        return inputs;
    inputs.picture.reset(GDK_PIXBUF(g_object_ref(editor.full_image.get())));
    inputs.quarter_turns = editor.quarter_turns;
    inputs.add_mask = forced_mask_picture(editor.retouch.add_mask);
    inputs.remove_mask = forced_mask_picture(editor.retouch.remove_mask);
    inputs.values = full_size_values();
    if (editor.use_faces && editor.face_finder)
        inputs.face_cascade = editor.face_cascade;
    return inputs;
}

bool exact_preview_current()
{
    return editor.exact_picture && editor.exact_version == editor.retouch_version;
}

void request_exact_preview()
{
    if (exact_preview_current() || editor.requested_version == editor.retouch_version)
        return;
    std::optional<ExactRequest> request = request_in_force();
    if (!request)
        return;
    if (!editor.exact_worker) {
        editor.exact_worker = std::make_shared<ExactPreviewWorker>();
        // Before the libraries' own objects go at exit, the worker stops.
        static const bool stopped_at_exit = std::atexit(stop_exact_preview) == 0;
        (void)stopped_at_exit;
    }
    editor.requested_version = editor.retouch_version;
    editor.exact_worker->submit(std::move(*request));
}

const GdkPixbuf *exact_preview_now()
{
    if (!exact_preview_current()) {
        // The worker makes it, with the turn and the faces it keeps, whether it was asked already
        // or not.
        request_exact_preview();
        if (!editor.exact_worker || editor.requested_version != editor.retouch_version)
            return nullptr; // no picture loaded
        if (std::optional<ExactResult> result = editor.exact_worker->wait_for(editor.retouch_version))
            take_result(std::move(*result));
    }
    return exact_preview_current() ? editor.exact_picture.get() : nullptr;
}

PixbufPtr exact_preview_at_working_size()
{
    const GdkPixbuf *exact = exact_preview_now();
    return exact ? scale_to_size(exact, {editor.retouch.working_width, editor.retouch.working_height}) : nullptr;
}

void stop_exact_preview()
{
    editor.exact_worker.reset();
    editor.requested_version = 0;
}
