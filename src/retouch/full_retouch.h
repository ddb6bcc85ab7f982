// The whole retouch of one picture at its full resolution, for every front end that retouches a
// picture as a whole: lumivell-retouch, the window's Export Full Size, the GIMP plug-in.
//
// Fully transparent pixels take no part: they are never skin, their colour enters no mean, and it
// is written back unchanged.  Partly transparent pixels take part as if they were opaque.
//
// Callable from a worker thread.  Failures go to the request's reporter (core/report.h), on the
// calling thread only; without one, to the calling thread's reporter.
#pragma once

#include <functional>
#include <vector>

#include "core/pixel.h"
#include "core/report.h"
#include "retouch/bands.h"
#include "retouch/params.h"

struct FaceSkinModel;
struct SkinModel;

struct FullRetouchRequest {
    const GdkPixbuf *picture = nullptr;                  // 8-bit RGB or RGBA, already upright; not changed
    ParameterValues values = full_resolution_defaults(); // as the controls show them
    const GdkPixbuf *add_mask = nullptr;                 // any size; white pixels force skin.  Both masks are
    const GdkPixbuf *remove_mask = nullptr;              //   scaled to the picture nearest-neighbour; a
                                                         //   pixel under half opaque marks nothing
    const SkinModel *model = nullptr;                    // null: the built-in model; may carry faces
    int threads = 0;                                     // 0: every core; 1: the calling thread only
    bool want_selection = false;                         // also return the selection plane
    // Instead: each row of the selection plane, as `selection` would hold it, handed on in order as
    // stage A finishes it, on the calling thread.
    std::function<void(int y, const guint8 *row)> selection_rows;
    std::function<bool(double done)> progress; // 0 to 1, from the working thread; false cancels
    Reporter reporter;                         // where failures are told; unset: the thread's
    // Instead of `picture`: the picture read and the retouched one written in rows while the
    // retouch goes on (the result then holds no picture).  Its reading and writing report nothing;
    // a failure of theirs makes the result fail without a report.
    const RowStream *stream = nullptr;
    NaturalLook natural_look; // the natural method's scales
    // The working pixels of one unit of the natural method's scales, when the picture is part of a
    // larger one whose size sets them; 0: the picture's own size sets them.
    double natural_unit = 0;
};

struct FullRetouchResult {
    bool ok = false; // false: the failure was reported, or the work was cancelled
    bool cancelled = false;
    PixbufPtr retouched;           // 8-bit, the picture's size and layout with its alpha; null with a stream
    std::vector<guint8> selection; // width * height, 255 selected, 0 not, between near features kept out
                                   // (when asked for)
};

FullRetouchResult retouch_full_picture(const FullRetouchRequest &request);

// The request's picture retouched with the built-in skin model, combined with the picture's own
// skin where `faces` holds it (learnt by picture_faces in skin/face_detection.h): how every front
// end retouches under "Use Faces".  The request's model is not used.
FullRetouchResult retouch_with_faces(FullRetouchRequest request, const FaceSkinModel *faces);
