// The window's Export Full Size without the window: the full picture turned as the working picture
// is turned, retouched at its full resolution with the masks painted on the working picture, and
// written as lumivell-retouch writes its outputs.  Callable from a worker thread.
#pragma once

#include <functional>
#include <string>

#include "retouch/full_retouch.h"
#include "files/metadata.h"
#include "core/probmap.h"
#include "skin/face_skin_model.h"

struct FullSizeExport {
    PixbufPtr picture;       // the full picture as loaded, not turned (a reference of the caller's)
    int quarter_turns = 0;   // clockwise, as the working picture is turned against it
    PixbufPtr add_mask;      // white forces skin, in the turned picture's frame at any size (it is
    PixbufPtr remove_mask;   //   scaled up nearest-neighbour); null for none
    ParameterValues values = full_resolution_defaults(); // the controls, speed-up 1
    // "Use Faces": the turned picture's own skin model, learnt from its faces on the exporting
    // thread; unset: the built-in model alone.
    std::function<FaceSkinModel(const GdkPixbuf *turned)> picture_skin;
    std::string filename;    // replaced when it exists
    RetouchedOutput output;  // width and height are filled in here
    Reporter reporter;       // told the failures of the turn, the faces and the retouch
};

enum class ExportEnd { written, cancelled, failed };

// The progress once the picture is retouched: the retouch reports every band up to here, while
// encoding and writing the file stay at it until they are done.
constexpr double EXPORT_RETOUCHED = 0.85;

// Runs the export.  `progress` gets 0 to 1; false cancels, and then no file is left and a file
// being replaced keeps its old contents.  While the file is encoded and written it is asked again
// with EXPORT_RETOUCHED for every piece the saver hands over, so that a cancel stops the encoding
// too.  Failures of the turn and the retouch go to the job's reporter, on the calling thread;
// failures to encode or write set `error` (a cancel sets none).
ExportEnd export_full_size(const FullSizeExport &job, const std::function<bool(double done)> &progress,
                           GError **error);

// The mask as a picture lumivell-retouch takes with --add-mask or --remove-mask: white where the
// map forces (1.0), black elsewhere.  Null when it forces nothing or cannot be allocated (reported).
PixbufPtr forced_mask_picture(const ProbMap &mask);

// The picture turned clockwise by quarter turns (a new reference to it for none); null after
// reporting when memory is short.
PixbufPtr turn_clockwise(const GdkPixbuf *picture, int quarter_turns);
