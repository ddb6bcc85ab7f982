#include "retouch/pipeline.h"

#include "core/report.h"
#include "retouch/bands.h"
#include "skin/skin_model.h"

namespace {

bool has_size(const GdkPixbuf *image, int width, int height)
{
    return image && gdk_pixbuf_get_width(image) == width && gdk_pixbuf_get_height(image) == height;
}

bool has_size(const ProbMap *map, int width, int height)
{
    return map && map->values && map->width == width && map->height == height;
}

bool is_8bit_rgba(const GdkPixbuf *image)
{
    return is_8bit_rgb_or_rgba(image) && gdk_pixbuf_get_n_channels(image) == 4;
}

// Writes SELECTION_COLOUR at the selection's alpha (up to 127), or transparent black, into one
// overlay pixel.
void paint_overlay_pixel(guchar *pixel, int channels, guint8 alpha)
{
    pixel[0] = alpha ? SELECTION_COLOUR.r : 0;
    pixel[1] = alpha ? SELECTION_COLOUR.g : 0;
    pixel[2] = alpha ? SELECTION_COLOUR.b : 0;
    if (channels == 4)
        pixel[3] = alpha;
}

// One stage over the whole working picture on the band engine: stage A with `selection`, stage B
// with `blend`.
bool run_stage(const RetouchSettings &settings, const GdkPixbuf *working, const SelectionBands *selection,
               const BlendBands *blend, int threads)
{
    BandRun run;
    run.settings = settings;
    run.working = image_view(working);
    run.selection = selection;
    run.blend = blend;
    run.threads = threads;
    return run_bands(run) == BandOutcome::done;
}

// The user's marks of a row from the preview's masks: 1.0 in the add mask forces skin, else 1.0
// in the remove mask forces non-skin.
std::function<void(int y, guint8 *marks)> marks_of(const PreviewPictures &pictures, int width)
{
    return [&pictures, width](int y, guint8 *marks) {
        const double *add = probmap_row(*pictures.add_mask, y);
        const double *remove = probmap_row(*pictures.remove_mask, y);
        for (int x = 0; x < width; ++x)
            marks[x] = add[x] == 1.0 ? FORCE_SKIN : remove[x] == 1.0 ? FORCE_NON_SKIN : 0;
    };
}

} // namespace

// Stage A on the band engine: each row of the selection goes into the overlay as soon as it is known.
bool update_skin_selection(const RetouchSettings &settings, const SkinModel &model,
                           const PreviewPictures &pictures, int threads)
{
    if (!pictures.working)
        return false;
    const int w = gdk_pixbuf_get_width(pictures.working);
    const int h = gdk_pixbuf_get_height(pictures.working);
    if (!has_size(pictures.overlay, w, h) || !has_size(pictures.add_mask, w, h) ||
        !has_size(pictures.remove_mask, w, h) || !is_8bit_rgb_or_rgba(pictures.overlay) ||
        !skin_map_accepts(pictures.working, model))
        return false;
    const ImageView overlay = image_view(pictures.overlay);
    SelectionBands selection;
    selection.model = &model;
    selection.marks_row = marks_of(pictures, w);
    selection.selected_row = [&](int y, const guint8 *alpha) {
        guchar *pixel = overlay.row(y);
        for (int x = 0; x < w; ++x, pixel += overlay.channels)
            paint_overlay_pixel(pixel, overlay.channels, alpha[x]);
    };
    return run_stage(settings, pictures.working, &selection, nullptr, threads);
}

bool blend_pictures_walkable(std::initializer_list<const GdkPixbuf *> pictures, int width, int height)
{
    for (const GdkPixbuf *image : pictures) {
        if (!image)
            return false;
        if (!is_8bit_rgb_or_rgba(image)) {
            reportf(ReportKind::warning, "WARNING %d bits per channel\n",
                    gdk_pixbuf_get_bits_per_sample(image));
            return false;
        }
        if (gdk_pixbuf_get_width(image) < width || gdk_pixbuf_get_height(image) < height) {
            reportf(ReportKind::error, "Out of bounds error\nx = %d\ny = %d\n", width - 1, height - 1);
            return false;
        }
    }
    return true;
}

// Stage B on the band engine, taking the selection from the overlay's alpha.
bool update_transformed_image(const RetouchSettings &settings, const PreviewPictures &pictures, int threads)
{
    if (!pictures.working)
        return false;
    const int w = gdk_pixbuf_get_width(pictures.working);
    const int h = gdk_pixbuf_get_height(pictures.working);
    if (!has_size(pictures.overlay, w, h) || !has_size(pictures.smoothed, w, h) ||
        !has_size(pictures.transformed, w, h) || !blend_pictures_walkable({pictures.working, pictures.smoothed, pictures.transformed}, w, h) ||
        !is_8bit_rgba(pictures.overlay))
        return false;
    BlendBands blend;
    blend.overlay = image_view(pictures.overlay);
    blend.smoothed = image_view(pictures.smoothed);
    blend.transformed = image_view(pictures.transformed);
    // The natural method's soft weights are made here, and the marks win over them.
    if (has_size(pictures.add_mask, w, h) && has_size(pictures.remove_mask, w, h))
        blend.marks_row = marks_of(pictures, w);
    return run_stage(settings, pictures.working, nullptr, &blend, threads);
}
