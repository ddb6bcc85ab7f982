#include "files/full_size_export.h"

#include <algorithm>

#include <gio/gio.h>

#include "core/report.h"

namespace {

// Most of the time goes into the retouch; encoding and writing share the rest.
constexpr double RETOUCHED = EXPORT_RETOUCHED;
constexpr double ENCODED = 0.95;

} // namespace

PixbufPtr forced_mask_picture(const ProbMap &mask)
{
    if (!mask.values || !std::count(mask.values, mask.values + mask.size(), 1.0))
        return nullptr;
    PixbufPtr picture = new_image(mask.width, mask.height, false);
    if (!picture)
        return nullptr;
    const ImageView view = image_view(picture.get());
    for (int y = 0; y < view.height; ++y) {
        const double *values = probmap_row(mask, y);
        guchar *p = view.row(y);
        for (int x = 0; x < view.width; ++x, p += 3)
            p[0] = p[1] = p[2] = values[x] == 1.0 ? 255 : 0;
    }
    return picture;
}

PixbufPtr turn_clockwise(const GdkPixbuf *picture, int quarter_turns)
{
    static constexpr GdkPixbufRotation TURNS[] = {GDK_PIXBUF_ROTATE_NONE, GDK_PIXBUF_ROTATE_CLOCKWISE,
                                                  GDK_PIXBUF_ROTATE_UPSIDEDOWN,
                                                  GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE};
    const int turns = ((quarter_turns % 4) + 4) % 4;
    if (turns == 0)
        return PixbufPtr(GDK_PIXBUF(g_object_ref(const_cast<GdkPixbuf *>(picture))));
    PixbufPtr turned(gdk_pixbuf_rotate_simple(picture, TURNS[turns]));
    if (!turned)
        reportf(ReportKind::error, "Not enough memory to turn the %d x %d picture.\n",
                gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture));
    return turned;
}

ExportEnd export_full_size(const FullSizeExport &job, const std::function<bool(double done)> &progress,
                           GError **error)
{
    const ReportingTo reporting(job.reporter);
    PixbufPtr turned = turn_clockwise(job.picture.get(), job.quarter_turns);
    if (!turned)
        return ExportEnd::failed;
    const FaceSkinModel faces = job.picture_skin ? job.picture_skin(turned.get()) : FaceSkinModel{};
    const SkinModel model = skin_model_with(&faces);
    FullRetouchRequest request;
    request.picture = turned.get();
    request.model = &model;
    request.values = job.values;
    request.add_mask = job.add_mask.get();
    request.remove_mask = job.remove_mask.get();
    request.progress = [&](double done) { return progress(done * RETOUCHED); };
    const FullRetouchResult result = retouch_full_picture(request);
    if (result.cancelled || !progress(RETOUCHED))
        return ExportEnd::cancelled;
    if (!result.ok)
        return ExportEnd::failed;
    turned.reset();

    RetouchedOutput output = job.output;
    output.metadata.width = gdk_pixbuf_get_width(result.retouched.get());
    output.metadata.height = gdk_pixbuf_get_height(result.retouched.get());
    // Encoding a large PNG takes seconds: every piece the saver hands over asks again, and a
    // cancel stops the saver there.  The file, unfinished, then leaves nothing behind.
    bool cancelled = false;
    std::vector<std::string> notes;
    auto cancel = [&](GError **write_error) {
        cancelled = true;
        g_set_error_literal(write_error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
        return false;
    };
    const OutputFile file = {job.filename, [&](FileWriter &writer, GError **write_error) {
                                 const ByteSink into_file = writer.sink();
                                 const ByteSink unless_cancelled = [&](const char *bytes, gsize size,
                                                                       GError **sink_error) {
                                     return progress(RETOUCHED) ? into_file(bytes, size, sink_error)
                                                                : cancel(sink_error);
                                 };
                                 EncodeStep failed_step;
                                 if (!write_retouched_picture(result.retouched.get(), output, unless_cancelled,
                                                              failed_step, notes, write_error))
                                     return false;
                                 return progress(ENCODED) || cancel(write_error);
                             }};
    std::string failed_file;
    if (!write_files_together({file}, true, failed_file, error)) {
        if (!cancelled)
            return ExportEnd::failed;
        g_clear_error(error);
        return ExportEnd::cancelled;
    }
    for (const std::string &note : notes)
        reportf(ReportKind::warning, "%s: %s\n", output.metadata.exif_source.c_str(), note.c_str());
    progress(1.0);
    return ExportEnd::written;
}
