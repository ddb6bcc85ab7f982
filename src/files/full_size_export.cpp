/*
 * Turns a FullSizeExport into a picture job of its own and runs it. The described job's pictures
 * get fresh references, and the export adds the face finder, the progress callback, the choice of
 * rows and a note collector before handing the job to run_picture_job. Notes gathered while
 * writing are reported as warnings only once the file has been written, and the job's end is
 * mapped onto an ExportEnd.
 */
#include "files/full_size_export.h"

#include "core/report.h"
#include "skin/face_detection.h"

namespace {

// The job the export describes (what FullSizeExport names of it), with its own references to the
// pictures, for one run.
PictureJob job_described(const PictureJob &described)
{
    // Only the described fields are copied; faces, replace, progress, streams and note are left
    // for export_full_size to fill in.
    PictureJob job;
    job.picture = another_reference(described.picture);
    job.quarter_turns = described.quarter_turns;
    job.add_mask = another_reference(described.add_mask);
    job.remove_mask = another_reference(described.remove_mask);
    job.retouch = described.retouch;
    job.output = described.output;
    job.format = described.format;
    return job;
}

} // namespace

ExportOutcome export_full_size(const FullSizeExport &job, const std::function<bool(double done)> &progress,
                               GError **error)
{
    const ReportingTo reporting(job.picture_job.retouch.reporter);
    // An empty cascade path opens no finder, so picture.faces stays null.
    const FaceFinderPtr finder = job.face_cascade.empty() ? nullptr : open_face_finder(job.face_cascade);
    PictureJob picture = job_described(job.picture_job);
    picture.faces = finder.get();
    picture.replace = true;
    picture.retouch.progress = progress;
    picture.streams = job.in_rows;
    // What the writing leaves out is said once the file is written.
    std::vector<std::string> notes;
    // The lambda holds `notes` by reference, so it must not outlive this call.
    picture.note = [&](const std::string &note) { notes.push_back(note); };
    const PictureJobResult result = run_picture_job(picture, error);
    switch (result.end) {
    case JobEnd::written:
        for (const std::string &note : notes)
            reportf(ReportKind::warning, "%s: %s\n", picture.format.metadata.exif_source.c_str(),
                    note.c_str());
        // Reached only for a written file; the callback's return value is not looked at here.
        progress(1.0);
        return {ExportEnd::written, result.flattened};
    case JobEnd::cancelled:
        return {ExportEnd::cancelled};
    // Every end other than written or cancelled counts as failed.
    default:
        return {ExportEnd::failed};
    }
}
