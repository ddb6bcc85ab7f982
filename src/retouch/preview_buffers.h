// The pictures and masks of a preview, owned together at the working size: the window's editor
// state holds one, and so do tests and tools that run the stages outside the window.  The
// settings are not here: the stages take them apart (retouch_settings).
#pragma once

#include "core/pixel.h"
#include "core/probmap.h"
#include "retouch/pipeline.h"

struct PreviewBuffers {
    PixbufPtr working_image;     // RGB or RGBA, the picture being retouched
    PixbufPtr smoothed_image;    // RGB, the selectively smoothed working image
    PixbufPtr transformed_image; // RGB, the retouched picture
    PixbufPtr skin_overlay;      // RGBA, selected pixels SELECTION_COLOUR at alpha 127
    ProbMap add_mask;            // 1.0 forces skin, 0.5 is neutral
    ProbMap remove_mask;         // 1.0 forces non-skin unless add_mask is 1.0 there
    int working_width = 640;
    int working_height = 480;
    int threads = 0; // that fill the buffers and run the stages on them; 0: one per core
};

// Re-creates the overlay (transparent white), the smoothed and transformed images (not cleared)
// and both masks (0.5) at the working size.  Reports and returns false when an allocation fails;
// the buffers then hold no images or masks but stay safe to release.
bool allocate_retouch_buffers(PreviewBuffers &state);
// The same, but the masks become the given ones when both have the working size.
bool allocate_retouch_buffers(PreviewBuffers &state, ProbMap add_mask, ProbMap remove_mask);

// Makes `image` the working image, takes its size as the working size and allocates the buffers.
bool set_working_image(PreviewBuffers &state, PixbufPtr image);

// True when every image and mask is present at the working size.
bool retouch_buffers_ready(const PreviewBuffers &state);

// What the stages take: views of the buffers.
PreviewPictures preview_pictures(PreviewBuffers &state);
