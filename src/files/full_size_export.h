// The window's Export Full Size without the window: its picture turned as the working picture is
// turned, retouched at its full resolution with the masks painted on the working picture, and
// written as lumivell-retouch writes its outputs, in rows where the type allows.  A picture job
// (picture_job.h) run on a worker thread.
#pragma once

#include <functional>
#include <string>

#include "files/picture_job.h"

struct FullSizeExport {
    // The window's picture as loaded, its quarter turns, masks (scaled up nearest-neighbour),
    // values (speed-up 1), output file, type and metadata, and reporter, which is told the
    // failures of the turn, the faces and the retouch, and what the writing leaves out; the
    // export reads nothing else of it.
    PictureJob picture_job;
    // "Use Faces": the face detector's data file, opened on the exporting thread (OpenCV's
    // cascade is not safe to share between threads); empty: the built-in model alone.
    std::string face_cascade;
    // Retouched as its rows are written, never whole in memory, where the type takes its rows;
    // otherwise the picture is retouched whole first.
    bool in_rows = true;
};

enum class ExportEnd { written, cancelled, failed };

struct ExportOutcome {
    ExportEnd end = ExportEnd::failed;
    bool flattened = false; // written flattened over white: the type keeps no transparency
};

// The progress once the picture is retouched, as picture_job.h describes it.
constexpr double EXPORT_RETOUCHED = JOB_RETOUCHED;

// Runs the export.  `progress` gets 0 to 1; false cancels, and then no file is left and a file
// being replaced keeps its old contents.  A picture retouched whole asks again with
// EXPORT_RETOUCHED for every piece the encoder hands over, so that a cancel stops the encoding
// too.  Failures of the turn and the retouch go to the job's reporter, on the calling thread;
// failures to encode or write set `error` (a cancel sets none).
// A job of its own is made from the one described, completed (faces, progress, rows, notes) and run.
ExportOutcome export_full_size(const FullSizeExport &job, const std::function<bool(double done)> &progress,
                               GError **error);
