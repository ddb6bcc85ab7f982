// The handlers a user feels, after a 4000 x 3000 photograph has been loaded (the loader picks the
// working size for a 640 x 480 canvas buffer): each is timed from the handler's start to the
// recomposed canvas buffer.  The handlers need no shown window: without one, the redraw they queue
// and the labels they set are skipped, and everything else runs as in the program.
#include <algorithm>
#include <string>

#include <sched.h>

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "bench_picture.h"
#include "view/editor_state.h"
#include "view/exact_preview.h"
#include "view/loading.h"
#include "view/view_commands.h"

namespace {

// The editor with a photograph of the given size loaded through the program's loader, once per
// size in a row.
void load_photograph(int width = 4000, int height = 3000)
{
    static int loaded_width = 0;
    static int loaded_height = 0;
    if (loaded_width == width && loaded_height == height)
        return;
    if (loaded_width == 0)
        init_editor_state();
    loaded_width = width;
    loaded_height = height;
    gchar *folder = g_dir_make_tmp("lumivell-bench-XXXXXX", nullptr);
    const std::string path = std::string(folder) + "/photo.bmp";
    gdk_pixbuf_save(make_picture(width, height).get(), path.c_str(), "bmp", nullptr, nullptr);
    load_image_into_editor(path);
    g_remove(path.c_str());
    g_rmdir(folder);
    g_free(folder);
}

struct Control {
    GtkAdjustment *adjustment;
    explicit Control(double value)
        : adjustment(GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(value, 0, 100, 1, 10, 0))))
    {
    }
    ~Control() { g_object_unref(adjustment); }
};

void set_view(benchmark::State &state, int show_transformed)
{
    load_photograph();
    editor.show_transformed = show_transformed;
    editor.show_skin_selection = 0;
    update_skin_selection();
    update_transformed_image();
    state.counters["working_pixels"] = double(editor.retouch.working_width) * editor.retouch.working_height;
}

// Alternates the control between two values, so each call is a real change.
void change_parameter(benchmark::State &state, void (*handler)(GtkAdjustment *, gpointer), double a, double b)
{
    Control control(a);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        gtk_adjustment_set_value(control.adjustment, flip ? a : b); // not connected: no handler runs
        flip = !flip;
        state.ResumeTiming();
        handler(control.adjustment, nullptr);
    }
}

void BM_ThresholdChange(benchmark::State &state)
{
    set_view(state, int(state.range(0)));
    change_parameter(state, on_threshold_value_changed, 40, 60);
}
BENCHMARK(BM_ThresholdChange)->ArgName("transformed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The default smoothing of 10 is radius 0 at this speed-up; 60 and 100 are radii 1 and 2.
void BM_SmoothingChangeTransformed(benchmark::State &state)
{
    set_view(state, 1);
    change_parameter(state, on_smoothing_value_changed, 60, 100);
}
BENCHMARK(BM_SmoothingChangeTransformed)->Unit(benchmark::kMillisecond);

// The editor on the natural method while it lives; the benchmarks after it find the classic one.
struct NaturalMethod {
    NaturalMethod() { editor_parameter(ParameterId::method) = double(RetouchMethod::natural); }
    ~NaturalMethod() { editor_parameter(ParameterId::method) = double(RetouchMethod::classic); }
};

// The natural method: a threshold change runs both stages, a texture change stage B.
void BM_NaturalChange(benchmark::State &state, void (*handler)(GtkAdjustment *, gpointer), double a, double b)
{
    const NaturalMethod natural;
    set_view(state, 1);
    change_parameter(state, handler, a, b);
}
BENCHMARK_CAPTURE(BM_NaturalChange, threshold, on_threshold_value_changed, 40, 60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NaturalChange, texture, on_texture_value_changed, 40, 80)->Unit(benchmark::kMillisecond);

// One step in, then one step out: the first step grows the buffer, later ones reuse it.
void BM_ZoomStep(benchmark::State &state)
{
    set_view(state, int(state.range(0)));
    editor.zoom_factor = 1.0;
    bool in = true;
    for (auto _ : state) {
        if (in)
            on_zoom_in_button_clicked(nullptr, nullptr);
        else
            on_zoom_out_button_clicked(nullptr, nullptr);
        in = !in;
    }
    state.counters["buffer_pixels"] = double(editor.display_width) * editor.display_height;
}
BENCHMARK(BM_ZoomStep)->ArgName("transformed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Preview Speed Up lowered to 1 on a 24-megapixel photograph with the retouch shown: the working
// copy becomes the whole picture and both stages run on it.  Between the runs it goes back to 16,
// where with "painted" a box of the add mask is set, so that the masks are carried over.
void BM_SpeedUpToOne(benchmark::State &state)
{
    load_photograph(6000, 4000);
    editor.show_transformed = 1;
    editor.show_skin_selection = 0;
    Control control(16);
    for (auto _ : state) {
        state.PauseTiming();
        gtk_adjustment_set_value(control.adjustment, 16);
        on_speed_up_value_changed(control.adjustment, nullptr);
        ProbMap &add = editor.retouch.add_mask;
        for (int y = add.height / 4; state.range(0) && y < add.height / 2; ++y)
            std::fill(probmap_row(add, y) + add.width / 4, probmap_row(add, y) + add.width / 2, 1.0);
        gtk_adjustment_set_value(control.adjustment, 1);
        state.ResumeTiming();
        on_speed_up_value_changed(control.adjustment, nullptr);
    }
    state.counters["working_pixels"] = double(editor.retouch.working_width) * editor.retouch.working_height;
}
BENCHMARK(BM_SpeedUpToOne)
    ->ArgName("painted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(2);

// Keeps this thread, and every thread it starts from now on, to the first two of its cores; the
// work crews take as many threads as there are cores to run on.  False when it has fewer.
bool keep_to_two_cores(cpu_set_t &before)
{
    if (sched_getaffinity(0, sizeof before, &before) != 0 || CPU_COUNT(&before) < 2)
        return false;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu)
        if (CPU_ISSET(cpu, &before))
            CPU_SET(cpu, &two);
    return sched_setaffinity(0, sizeof two, &two) == 0;
}

// Show Transformed's exact picture of a 24-megapixel photograph on two cores: from a threshold
// change (the handler, which asks for it) to its arrival on the main loop, the full-size retouch
// beside it on the preview's worker.  The worker is started anew, on the two cores.
void BM_ExactPreviewArrives(benchmark::State &state)
{
    stop_exact_preview();
    cpu_set_t before;
    if (!keep_to_two_cores(before)) {
        state.SkipWithError("fewer than two cores to run on");
        return;
    }
    load_photograph(6000, 4000);
    editor.show_transformed = 1;
    editor.show_skin_selection = 0;
    Control control(40);
    bool flip = false;
    for (auto _ : state) {
        gtk_adjustment_set_value(control.adjustment, flip ? 40 : 60); // not connected: no handler runs
        flip = !flip;
        on_threshold_value_changed(control.adjustment, nullptr);
        while (!exact_preview_current())
            g_main_context_iteration(nullptr, TRUE);
    }
    state.counters["full_pixels"] = double(editor.full_width) * editor.full_height;
    stop_exact_preview();
    sched_setaffinity(0, sizeof before, &before);
}
BENCHMARK(BM_ExactPreviewArrives)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
