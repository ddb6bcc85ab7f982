#include "app/export_command.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/message_dialog.h"
#include "app/save_chooser.h"
#include "core/file_types.h"
#include "core/i18n.h"
#include "files/full_size_export.h"
#include "view/editor_state.h"
#include "view/exact_preview.h"
#include "view/picture_state.h"

// One export: what the worker is given, what it hands back, and the dialog that shows it.
struct ExportJob {
    FullSizeExport work; // filled on the GUI thread, then the worker's alone
    std::thread worker;
    std::atomic<bool> cancel{false};
    std::atomic<double> done{0};

    // Written by the worker before it posts its end, read on the GUI thread after the join.
    std::vector<std::pair<ReportKind, std::string>> reports;
    ExportEnd end = ExportEnd::failed;
    bool flattens = false; // the picture's transparency goes into a type that keeps none
    unsigned work_changes = 0; // the editor's changes when the export was described
    std::string failure; // an encoding or writing error's message

    GtkWidget *dialog = nullptr;
    GtkWidget *label = nullptr;
    GtkWidget *bar = nullptr;
    guint pulsing = 0; // the timeout that moves the bar while the file is encoded and written
};

namespace {

using JobPtr = std::shared_ptr<ExportJob>;

constexpr guint PULSE_MILLISECONDS = 100;

// The export's reports wait for the GUI thread: no GTK off it.
void collect_report(void *job, ReportKind kind, const std::string &text)
{
    static_cast<ExportJob *>(job)->reports.emplace_back(kind, text);
}

// Hands a callback of the GUI thread its own reference to the job.
void post_to_gui_thread(GSourceFunc callback, const JobPtr &job)
{
    g_idle_add(callback, new JobPtr(job));
}

JobPtr take_posted_job(gpointer data)
{
    auto *posted = static_cast<JobPtr *>(data);
    JobPtr job = std::move(*posted);
    delete posted;
    return job;
}

gboolean pulse_bar(gpointer)
{
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(editor.export_job->bar));
    return TRUE;
}

// The retouch moves the bar band by band; encoding a large picture (seconds for a PNG) reports
// nothing, so the bar pulses meanwhile.
gboolean show_progress(gpointer data)
{
    const JobPtr job = take_posted_job(data);
    if (job != editor.export_job)
        return FALSE;
    if (job->done < EXPORT_RETOUCHED)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(job->bar), job->done);
    else if (!job->pulsing && job->done < 1)
        job->pulsing = g_timeout_add(PULSE_MILLISECONDS, pulse_bar, nullptr);
    return FALSE;
}

// Joins the worker, which has ended or is about to, and puts the window back as it was.
void end_export(ExportJob &job)
{
    if (job.pulsing)
        g_source_remove(job.pulsing);
    job.worker.join();
    gtk_widget_destroy(job.dialog);
    editor.export_job.reset();
}

// The size written: the full picture with the quarter turns it was exported with.
void show_exported_file(const ExportJob &job)
{
    const PictureJob &picture = job.work.picture_job;
    int width = gdk_pixbuf_get_width(picture.picture.get());
    int height = gdk_pixbuf_get_height(picture.picture.get());
    if (picture.quarter_turns % 2)
        std::swap(width, height);
    show_written_file(RetouchedCopy::full_size, picture.output, width, height, job.flattens);
}

void tell_outcome(ExportJob &job)
{
    for (const auto &[kind, text] : job.reports)
        report(kind, text);
    if (job.end == ExportEnd::written) {
        // Strokes painted or controls changed while it ran are not in the file.
        if (editor.work_changes == job.work_changes)
            set_unsaved_work(false);
        show_exported_file(job);
    }
    if (job.end != ExportEnd::failed || job.failure.empty())
        return;
    gchar *text = g_strdup_printf(_("Failed to export file: %s: %s\n"), job.work.picture_job.output.c_str(),
                                  job.failure.c_str());
    show_message_dialog(GTK_MESSAGE_ERROR, text);
    g_free(text);
}

gboolean finish_export(gpointer data)
{
    const JobPtr job = take_posted_job(data);
    // Quitting may have ended it already.
    if (job != editor.export_job)
        return FALSE;
    end_export(*job);
    tell_outcome(*job);
    return FALSE;
}

void run_worker(JobPtr job)
{
    int shown_percent = -1;
    auto progress = [&](double done) {
        job->done = done;
        if (int(done * 100) != shown_percent) {
            shown_percent = int(done * 100);
            post_to_gui_thread(show_progress, job);
        }
        return !job->cancel;
    };
    GError *error = nullptr;
    try {
        const ExportOutcome outcome = export_full_size(job->work, progress, &error);
        job->end = outcome.end;
        job->flattens = outcome.flattened;
    } catch (const std::exception &problem) {
        job->end = ExportEnd::failed;
        job->failure = problem.what();
    }
    if (error) {
        job->failure = error->message;
        g_error_free(error);
    }
    post_to_gui_thread(finish_export, job);
}

void request_cancel(ExportJob &job)
{
    job.cancel = true;
    gtk_label_set_text(GTK_LABEL(job.label), _("Cancelling the export..."));
    gtk_dialog_set_response_sensitive(GTK_DIALOG(job.dialog), GTK_RESPONSE_CANCEL, FALSE);
}

// Every answer of the progress dialog, closing it included, cancels; the dialog goes when the
// worker has ended.
void on_export_dialog_response(GtkDialog *, gint, gpointer)
{
    if (editor.export_job)
        request_cancel(*editor.export_job);
}

void open_progress_dialog(ExportJob &job)
{
    job.dialog = gtk_dialog_new_with_buttons(_("Export Full Size"), editor.main_window,
                                             GTK_DIALOG_DESTROY_WITH_PARENT, "gtk-cancel",
                                             GTK_RESPONSE_CANCEL, nullptr);
    gchar *shown_name = g_filename_display_basename(job.work.picture_job.output.c_str());
    gchar *text = g_strdup_printf(_("Exporting %s at full size..."), shown_name);
    job.label = gtk_label_new(text);
    g_free(text);
    g_free(shown_name);
    job.bar = gtk_progress_bar_new();
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(job.dialog));
    gtk_box_set_spacing(GTK_BOX(content), 6);
    gtk_container_set_border_width(GTK_CONTAINER(job.dialog), 6);
    gtk_box_pack_start(GTK_BOX(content), job.label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), job.bar, FALSE, FALSE, 0);
    g_signal_connect(job.dialog, "response", G_CALLBACK(on_export_dialog_response), nullptr);
    gtk_widget_show_all(job.dialog);
}

// Everything the worker needs, copied now: the window may change while it works.
void describe_export(const std::string &filename, FullSizeExport &work)
{
    PictureJob &job = work.picture_job;
    FullSizeInputs inputs = full_size_inputs();
    job.picture = std::move(inputs.picture);
    job.quarter_turns = inputs.quarter_turns;
    job.add_mask = std::move(inputs.add_mask);
    job.remove_mask = std::move(inputs.remove_mask);
    job.retouch.values = inputs.values;
    work.face_cascade = std::move(inputs.face_cascade);
    job.output = filename;
    job.format.type = save_type_for_file(filename.c_str());
    job.format.metadata.icc_profile = editor.full_image_profile;
    job.format.metadata.exif_source = editor.full_image_file;
    // The pixels are written as the window shows them, turns included.
    job.format.metadata.upright = true;
}

void start_export(const std::string &filename)
{
    auto job = std::make_shared<ExportJob>();
    describe_export(filename, job->work);
    job->work_changes = editor.work_changes;
    job->work.picture_job.retouch.reporter = {collect_report, job.get()};
    open_progress_dialog(*job);
    editor.export_job = job;
    try {
        job->worker = std::thread(run_worker, job);
    } catch (const std::system_error &problem) {
        gtk_widget_destroy(job->dialog);
        editor.export_job.reset();
        job->failure = problem.what();
        tell_outcome(*job);
    }
}

} // namespace

void run_export_dialog()
{
    if (refuse_while_exporting() || !picture_loaded())
        return;
    const std::string filename = choose_save_name(_("Export Full Size"), RetouchedCopy::full_size);
    if (!filename.empty())
        start_export(filename);
}

bool refuse_while_exporting()
{
    if (!editor.export_job)
        return false;
    show_message_dialog(GTK_MESSAGE_WARNING,
                        _("An export is running. Wait until it has finished, or cancel it, and try again."));
    return true;
}

bool confirm_quit_while_exporting()
{
    if (!editor.export_job)
        return true;
    GtkWidget *question =
        gtk_message_dialog_new(editor.main_window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                               _("An export is running. Cancel it and quit?"));
    gtk_dialog_add_buttons(GTK_DIALOG(question), _("Go On Exporting"), GTK_RESPONSE_CANCEL, "gtk-quit",
                           GTK_RESPONSE_ACCEPT, nullptr);
    const bool quit = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(question);
    // It may have finished while the question was up.
    if (quit && editor.export_job) {
        const JobPtr job = editor.export_job;
        job->cancel = true;
        end_export(*job);
    }
    return quit;
}

void on_export_item_activate(GtkMenuItem *, gpointer)
{
    run_export_dialog();
}

void on_export_button_clicked(GtkToolButton *, gpointer)
{
    run_export_dialog();
}
