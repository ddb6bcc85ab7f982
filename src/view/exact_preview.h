// Show Transformed's exact picture: the opened picture retouched at its full size with the
// controls, the painted masks, the turns and "Use Faces", as Export Full Size retouches it, made
// by retouch_full_picture on a worker thread beside the main loop.  Until it arrives the working
// copy's retouch stands in for it; a newer request cancels an older one.
#pragma once

#include <string>

#include "core/pixel.h"
#include "retouch/params.h"

// The controls' values in the full-size meaning, as Export Full Size takes them: speed-up 1, and
// the distortion the control shows (the window's start bound of 22.0 belongs to the preview alone).
ParameterValues full_size_values();

// What the full-size retouch of the opened picture is made from, for Export Full Size and the
// exact picture alike, copied on the main loop's thread: the window may change while a worker
// retouches.
struct FullSizeInputs {
    PixbufPtr picture; // the full picture as loaded, not turned (a reference); null: none loaded
    int quarter_turns = 0;
    PixbufPtr add_mask; // white forces skin, in the turned picture's frame; null: none painted
    PixbufPtr remove_mask;
    ParameterValues values = full_resolution_defaults(); // full_size_values()
    // "Use Faces" with the detector's data file, when the window found it (it has said so
    // otherwise); empty: colour alone.
    std::string face_cascade;
};

// The inputs in force; a null picture when no picture is loaded.
FullSizeInputs full_size_inputs();

// True when the exact picture in the editor was made for the retouch inputs in force.
bool exact_preview_current();

// Asks the worker for the exact picture of the inputs in force, unless it is current or asked
// for already.  When it arrives the canvas is drawn again.
void request_exact_preview();

// The exact picture of the inputs in force, waited for when the worker has not delivered it (and
// asked for first when it was not); null when no picture is loaded, or after reporting when it
// cannot be made.
const GdkPixbuf *exact_preview_now();

// What Save writes: the exact picture reduced to the working size as the working copy is reduced,
// with the picture's alpha; null after reporting.
PixbufPtr exact_preview_at_working_size();

// Cancels the worker's work and waits for it to stop; the next request starts it again.
void stop_exact_preview();
