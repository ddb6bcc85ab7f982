#include "files/full_size_export.h"

#include "core/report.h"
#include "skin/face_detection.h"

ExportEnd export_full_size(FullSizeExport &job, const std::function<bool(double done)> &progress,
                           GError **error)
{
    const ReportingTo reporting(job.picture_job.retouch.reporter);
    const FaceFinderPtr finder = job.face_cascade.empty() ? nullptr : open_face_finder(job.face_cascade);
    PictureJob &picture = job.picture_job;
    picture.faces = finder.get();
    picture.replace = true;
    picture.retouch.progress = progress;
    if (job.in_rows)
        picture.streams = true;
    // What the writing leaves out is said once the file is written.
    std::vector<std::string> notes;
    picture.note = [&](const std::string &note) { notes.push_back(note); };
    const PictureJobResult result = run_picture_job(picture, error);
    switch (result.end) {
    case JobEnd::written:
        for (const std::string &note : notes)
            reportf(ReportKind::warning, "%s: %s\n", picture.format.metadata.exif_source.c_str(),
                    note.c_str());
        progress(1.0);
        return ExportEnd::written;
    case JobEnd::cancelled:
        return ExportEnd::cancelled;
    default:
        return ExportEnd::failed;
    }
}
