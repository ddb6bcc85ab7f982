// Both retouch stages in horizontal bands, on several threads, with little memory.
//
// Stage A's box mean sums doubles, whose rounding depends on every row the sums have passed: one
// thread, the caller's, carries its column sums down the picture row by row, and each row is then
// finished on its own (alone on several threads, stage A keeps the column sums of a few bands' rows
// and every thread finishes ready bands).  Every column and every row so sees the same operations
// in the same order as in one pass over the whole picture.  Stage B sums whole numbers, which are
// exact however they are grouped: it works in blocks of rows, each on whichever thread is free as
// soon as stage A has selected the rows the block reaches, starting its sums afresh at the block's
// first row.  So the bytes do not depend on the band height or the number of threads.  Between the
// stages only the selection rows that stage B's windows still reach are kept.
//
// Fully transparent pixels of an RGBA working picture show nothing, and the colour stored under
// them takes no part: stage A never selects them and takes each window's mean skin value over the
// visible pixels alone; stage B leaves them out of the smoothing's means and copies them.  Partly
// transparent pixels take part as if they were opaque.  An RGBA output gets the working alpha.
#pragma once

#include <functional>

#include "core/pixel.h"
#include "retouch/params.h"

struct SkinModel;

// Stage A: which pixels are skin.
struct SelectionBands {
    const SkinModel *model = nullptr;
    // The user's marks of row y: FORCE_SKIN or FORCE_NON_SKIN per pixel, 0 elsewhere.  Null: none.
    std::function<void(int y, guint8 *marks)> marks_row;
    // When set, receives the skin map (width * height values, row by row).
    double *skin_map = nullptr;
    // When set, receives each row of the selection as overlay alpha: SELECTED_ALPHA or 0, and
    // between them near the features of faces the model keeps out (skin/face_skin_model.h).
    std::function<void(int y, const guint8 *alpha)> selected_row;
};


// Stage B: the retouched picture.
struct BlendBands {
    ImageView overlay;  // without stage A, the selection is this image's alpha (RGBA)
    ImageView smoothed; // when its pixels are set, receives the smoothed picture
    ImageView transformed;
    // The natural method's marks when stage B runs alone, as SelectionBands::marks_row; with
    // stage A, stage A's are taken.
    std::function<void(int y, guint8 *marks)> marks_row;
};

// A picture that arrives and leaves in rows, so that neither it nor the retouched picture is ever
// whole in memory: the engine keeps a ring of the working rows its windows still reach and a ring of
// retouched rows not yet written.  Reading and writing run on threads of their own beside the
// band workers; with one thread they take turns with the calling thread instead.
struct RowStream {
    int width = 0;
    int height = 0;
    int channels = 3; // of the working picture: RGB or RGBA
    // Reads row y of the working picture into `row` (width * channels bytes), for y = 0, 1, ...
    // in order.  False stops the run as failed.
    std::function<bool(int y, guchar *row)> read_row;
    // Writes the whole retouched picture, with the working picture's channels, taking its rows in
    // order from next_row(), which waits for each and returns null once the run stops.  Called
    // once; false stops the run as failed.
    std::function<bool(const std::function<const guchar *()> &next_row)> write_rows;
};

struct BandRun {
    RetouchSettings settings;
    // 8-bit RGB or RGBA.  With a stream, the stream's size and channels, without pixels.
    ImageView working;
    const RowStream *stream = nullptr; // both stages, the retouched picture leaving in rows
    const SelectionBands *selection = nullptr;
    const BlendBands *blend = nullptr;
    int threads = 0;                           // 0: one per core
    int band_rows = 0;                         // 0: chosen for the width
    std::function<bool(double done)> progress; // between bands, on the calling thread; false stops
};

enum class BandOutcome { done, failed, cancelled };

// Runs stage A, stage B, or both (stage B then takes the selection straight from stage A).  All
// images have the working picture's size.  Fails, after reporting, when scratch memory is short;
// fails without a report when the stream's reading or writing fails.
BandOutcome run_bands(const BandRun &run);
