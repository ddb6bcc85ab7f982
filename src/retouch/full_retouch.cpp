/*
 * Retouches one whole picture, held in memory or streamed in rows, by filling a BandRun for both
 * stages and handing it to run_bands. The masks become per-row marks for stage A, scaled one row
 * at a time so that no scaled mask is ever whole. Stage A's overlay alpha is rescaled to 0..255
 * and either stored in the result's plane or handed on row by row. On failure or cancellation the
 * retouched picture and the plane are dropped.
 */
#include "retouch/full_retouch.h"

#include <algorithm>
#include <atomic>

#include "retouch/bands.h"
#include "retouch/pipeline.h"
#include "core/report.h"
#include "skin/skin_model.h"

namespace {

// The user's marks of one row: each mask picture scaled to the picture nearest-neighbour, as a
// whole-picture scaling would give that row, and white there forces skin or non-skin.  A pixel
// that is more transparent than opaque marks nothing, whatever its colour.
struct MaskRows {
    const GdkPixbuf *add;
    const GdkPixbuf *remove;
    int width;
    int height;

    // 1 where row y of the scaled mask is white, into `marks` as `mark`; false when short of memory.
    bool mark_white(const GdkPixbuf *mask, int y, guint8 mark, guint8 *marks) const
    {
        // A fresh one-row pixbuf on each call, keeping the mask's alpha channel if it has one.
        PixbufPtr row(gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(mask), 8, width, 1));
        if (!row)
            return false;
        // The scale factors are the whole picture's, and the offset of -y shifts the scaled mask
        // so that its row y lands in this one-row destination.
        gdk_pixbuf_scale(mask, row.get(), 0, 0, width, 1, 0, -y, double(width) / gdk_pixbuf_get_width(mask),
                         double(height) / gdk_pixbuf_get_height(mask), GDK_INTERP_NEAREST);
        const ImageView view = image_view(row.get());
        const guchar *p = view.row(0);
        const bool has_alpha = view.channels == 4;
        // An alpha of 128 or more counts as marking. A pixel that is already marked is never
        // overwritten, so whichever mask is applied first wins.
        for (int x = 0; x < width; ++x, p += view.channels)
            if (p[0] == 255 && p[1] == 255 && p[2] == 255 && (!has_alpha || p[3] >= 128) && marks[x] == 0)
                marks[x] = mark;
        return true;
    }
};

// A streamed picture's size and channels, without pixels.
ImageView stream_view(const RowStream &stream)
{
    ImageView view;
    view.width = stream.width;
    view.height = stream.height;
    view.channels = stream.channels;
    return view;
}

} // namespace

FullRetouchResult retouch_full_picture(const FullRetouchRequest &request)
{
    const ReportingTo reporting(request.reporter);
    FullRetouchResult result;
    if (!request.picture && !request.stream) {
        report(ReportKind::error, "No picture to retouch.\n");
        return result;
    }
    if (request.progress && !request.progress(0.0)) {
        result.cancelled = true;
        return result;
    }
    // A stream has no pixels to check yet, so only the model itself is checked.
    const SkinModel &model = request.model ? *request.model : builtin_skin_model();
    if (!(request.stream ? skin_model_usable(model) : skin_map_accepts(request.picture, model)))
        return result;
    const ImageView picture = request.stream ? stream_view(*request.stream) : image_view(request.picture);
    // With a stream, the retouched rows leave through write_rows, so no result picture is
    // allocated.
    if (!request.stream) {
        result.retouched = new_image(picture.width, picture.height, picture.channels == 4);
        if (!result.retouched)
            return result;
    }
    if (request.want_selection)
        result.selection.resize(std::size_t(picture.width) * std::size_t(picture.height));

    const MaskRows masks{request.add_mask, request.remove_mask, picture.width, picture.height};
    // Atomic so that the row callbacks can clear it from whichever thread runs them. It is read
    // only after run_bands returns.
    std::atomic<bool> masks_ok{true};
    SelectionBands selection;
    selection.model = &model;
    if (masks.add || masks.remove)
        selection.marks_row = [&](int y, guint8 *marks) {
            std::fill_n(marks, picture.width, 0);
            // Where both masks are white, adding wins.
            if ((masks.add && !masks.mark_white(masks.add, y, FORCE_SKIN, marks)) ||
                (masks.remove && !masks.mark_white(masks.remove, y, FORCE_NON_SKIN, marks)))
                masks_ok = false;
        };
    // When rows are handed on, this single row buffer is reused for every row instead of filling
    // the plane.
    std::vector<guint8> plane_row(request.selection_rows ? std::size_t(picture.width) : 0);
    if (request.want_selection || request.selection_rows)
        selection.selected_row = [&](int y, const guint8 *alpha) {
            guint8 *plane = request.selection_rows
                                ? plane_row.data()
                                : result.selection.data() + std::size_t(y) * std::size_t(picture.width);
            for (int x = 0; x < picture.width; ++x)
                plane[x] = guint8((alpha[x] * 255 + SELECTED_ALPHA / 2) / SELECTED_ALPHA);
            if (request.selection_rows)
                request.selection_rows(y, plane);
        };
    BlendBands blend;
    // Stage B's transformed image is the result picture, and it stays empty with a stream. The
    // smoothed image is never requested here.
    if (result.retouched)
        blend.transformed = image_view(result.retouched.get());
    BandRun run;
    run.settings = retouch_settings(request.values);
    run.settings.natural_look = request.natural_look;
    run.settings.natural_unit = request.natural_unit;
    run.working = picture;
    run.stream = request.stream;
    run.selection = &selection;
    run.blend = &blend;
    run.threads = request.threads;
    run.progress = request.progress;
    const BandOutcome outcome = run_bands(run);
    // Reported after the run, on the calling thread, and at most once however many rows failed.
    if (!masks_ok)
        reportf(ReportKind::error, "Not enough memory for a %d x %d mask.\n", picture.width, picture.height);
    result.cancelled = outcome == BandOutcome::cancelled;
    // A mask failure fails the result even when both stages finished.
    result.ok = outcome == BandOutcome::done && masks_ok;
    if (!result.ok) {
        result.retouched.reset();
        result.selection.clear();
    }
    return result;
}

FullRetouchResult retouch_with_faces(FullRetouchRequest request, const FaceSkinModel *faces)
{
    // The combined model lives on this frame and is used only during the call below.
    const SkinModel model = skin_model_with(faces);
    request.model = &model;
    return retouch_full_picture(request);
}
