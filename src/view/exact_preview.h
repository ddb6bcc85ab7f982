// Show Transformed's exact picture: the opened picture retouched at its full size with the
// controls, the painted masks, the turns and "Use Faces", as Export Full Size retouches it, made
// by retouch_full_picture on a worker thread beside the main loop.  Until it arrives the working
// copy's retouch stands in for it; a newer request cancels an older one.
#pragma once

#include "core/pixel.h"
#include "retouch/params.h"

// The controls' values in the full-size meaning, as Export Full Size takes them: speed-up 1, and
// the distortion the control shows (the window's start bound of 22.0 belongs to the preview alone).
ParameterValues full_size_values();

// True when the exact picture in the editor was made for the retouch inputs in force.
bool exact_preview_current();

// Asks the worker for the exact picture of the inputs in force, unless it is current or asked
// for already.  When it arrives the canvas is drawn again.
void request_exact_preview();

// The exact picture of the inputs in force, made here and now when the worker has not delivered
// it; null after reporting when it cannot be made.
const GdkPixbuf *exact_preview_now();

// What Save writes: the exact picture reduced to the working size as the working copy is reduced,
// with the picture's alpha; null after reporting.
PixbufPtr exact_preview_at_working_size();

// Cancels the worker's work and waits for it to stop; the next request starts it again.
void stop_exact_preview();
