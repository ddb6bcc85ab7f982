/*
 * Runs the whole retouch on one picture with no interactive state kept afterwards. The request's
 * values are applied to a fresh RetouchState and the picture becomes its working image. White
 * areas of the optional masks then force skin in or out, and the skin selection and the
 * transformed image are computed in turn. Progress goes out at 0, 0.5 and 1, and a false answer
 * from the callback stops the run with `cancelled` set. Any failure returns with `ok` still false.
 */
#include "engine/full_retouch.h"

#include "engine/pipeline.h"
#include "engine/report.h"
#include "skin/skin_model.h"

namespace {

// 1.0 where the mask is white, scaled to the map's size by nearest neighbour; elsewhere the
// map keeps its neutral 0.5.
bool mark_white(const GdkPixbuf *mask, ProbMap &map)
{
    // Nearest neighbour makes every scaled pixel a copy of a mask pixel, so the exact-255 test
    // below sees only the mask's own colours and no blended edges.
    PixbufPtr scaled(gdk_pixbuf_scale_simple(mask, map.width, map.height, GDK_INTERP_NEAREST));
    if (!scaled) {
        reportf(ReportKind::error, "Not enough memory for a %d x %d mask.\n", map.width, map.height);
        return false;
    }
    const ImageView view = image_view(scaled.get());
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const guchar *p = view.row(y) + x * view.channels;
            // Only pure white counts; any alpha byte is ignored.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                probmap_set(map, x, y, 1.0);
        }
    return true;
}

std::vector<guint8> selection_plane(const ProbMap &weight_map)
{
    std::vector<guint8> plane(weight_map.size());
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = weight_map.values[i] == 1.0 ? 255 : 0;
    return plane;
}

} // namespace

FullRetouchResult retouch_full_picture(const FullRetouchRequest &request)
{
    FullRetouchResult result;
    // With no callback the run always goes on.
    auto go_on = [&](double done) {
        result.cancelled = request.progress && !request.progress(done);
        return !result.cancelled;
    };
    if (!request.picture) {
        report(ReportKind::error, "No picture to retouch.\n");
        return result;
    }
    if (!go_on(0.0))
        return result;
    RetouchState state;
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        apply_parameter(state, parameter.id, request.values[std::size_t(parameter.id)]);
    // The stages only read the working image, so the picture itself serves as one.
    PixbufPtr working(GDK_PIXBUF(g_object_ref(const_cast<GdkPixbuf *>(request.picture))));
    // Allocation refills both masks with 0.5, so the masks must be marked after this call or the
    // marks would be wiped.
    if (!set_working_image(state, std::move(working)))
        return result;
    if ((request.add_mask && !mark_white(request.add_mask, state.add_mask)) ||
        (request.remove_mask && !mark_white(request.remove_mask, state.remove_mask)))
        return result;
    const SkinModel &model = request.model ? *request.model : builtin_skin_model();
    // The short-circuit order puts the cancellation check between selection and transformation.
    if (!update_skin_selection(state, model) || !go_on(0.5) || !update_transformed_image(state))
        return result;
    if (request.want_selection)
        result.selection = selection_plane(state.weight_map);
    result.retouched = std::move(state.transformed_image);
    // The work is done, so the callback's answer here is ignored.
    if (request.progress)
        request.progress(1.0);
    result.ok = true;
    return result;
}
