/*
 * Reference versions of the whole-picture stages, each working on one whole map or picture. The
 * map helpers copy byte channels into and out of probability maps, take plain or masked box means,
 * and threshold. The skin map, the selective smoothing and the blend run row by row over whole
 * pictures. select_whole_picture runs stage A through the band engine and copies its selection
 * into a map, while the ReferencePreview functions run the pipeline's stages on a preview's
 * buffers and then rebuild the skin and weight maps. Many functions return early, leaving their
 * outputs untouched, when a picture is not 8-bit RGB or RGBA or a map does not cover it.
 */
#include "reference/whole_picture.h"

#include <algorithm>
#include <cmath>

#include "core/report.h"
#include "retouch/bands.h"
#include "retouch/blend.h"
#include "retouch/pipeline.h"
#include "skin/skin_classification.h"

void probmap_box_mean(const ProbMap &source, ProbMap &destination, int radius)
{
    // The destination must already have the source's size; nothing is allocated here, so a
    // mismatched destination is left as it was.
    if (!probmap_covers(destination, source.width, source.height))
        return;
    // box_mean_rows hands over every row's means in one reused scratch row, so they are copied out
    // before the next row overwrites them.
    box_mean_rows(source, radius, [&](int y, const double *means) {
        std::copy_n(means, source.width, probmap_row(destination, y));
    });
}

void probmap_masked_box_mean(const ProbMap &source, ProbMap &destination, int radius, const ProbMap &mask)
{
    const int w = source.width;
    if (!probmap_covers(destination, w, source.height) || !probmap_covers(mask, w, source.height))
        return;
    // Turns false as soon as any masked-in source value is negative, and is passed on to
    // mean_of_sums.
    bool non_negative = true;
    // Called by sliding_window_sums to add (sign +1) or take away (sign -1) the cells x0 <= x < x1
    // of row y: column[2x] sums the masked-in values and column[2x+1] counts them, while cells
    // whose mask is zero or negative add nothing.
    auto add_row = [&](int y, int sign, int x0, int x1, double *column) {
        const double *values = probmap_row(source, y);
        const double *marks = probmap_row(mask, y);
        column += std::size_t(x0) * 2;
        for (int x = x0; x < x1; ++x, column += 2)
            if (marks[x] > 0.0) {
                non_negative = non_negative && values[x] >= 0.0;
                column[0] += sign * values[x];
                column[1] += sign;
            }
    };
    // A window with no masked-in cell has a count of 0 and gives 0.0 rather than dividing by zero.
    auto emit_row = [&](int y, const double *sums) {
        double *out = probmap_row(destination, y);
        for (int x = 0; x < w; ++x, sums += 2)
            out[x] = sums[1] > 0.0 ? mean_of_sums(sums[0], sums[1], non_negative) : 0.0;
    };
    sliding_window_sums<double, 2>(w, source.height, radius, add_row, emit_row);
}

namespace {

// Whether the image's channel can be walked row by row; reports the sample size when not.
bool channel_walkable(const GdkPixbuf *image, int channel)
{
    if (!is_8bit_rgb_or_rgba(image)) {
        reportf(ReportKind::warning, "WARNING %d bits per channel\n", gdk_pixbuf_get_bits_per_sample(image));
        return false;
    }
    // A channel the pixels do not have would address the next pixel, or past the last row.
    return channel >= 0 && channel < gdk_pixbuf_get_n_channels(image);
}

} // namespace

bool probmap_from_channel(const GdkPixbuf *image, ProbMap &map, int channel)
{
    if (!channel_walkable(image, channel))
        return false;
    const ImageView view = image_view(image);
    // Unlike most functions here, this one sizes the map itself, to the image's width and height.
    if (!probmap_init(map, view.width, view.height))
        return false;
    for (int y = 0; y < view.height; ++y) {
        // Starting at the channel's byte and stepping by view.channels reads one sample per pixel;
        // channel 1 of RGBA reads bytes 1, 5, 9 and so on.
        const guchar *sample = view.row(y) + channel;
        double *out = probmap_row(map, y);
        for (int x = 0; x < view.width; ++x, sample += view.channels)
            out[x] = *sample;
    }
    return true;
}

void probmap_to_channel(const ProbMap &map, GdkPixbuf *image, int channel)
{
    if (!channel_walkable(image, channel))
        return;
    const ImageView view = image_view(image);
    if (!probmap_covers(map, view.width, view.height))
        return;
    for (int y = 0; y < view.height; ++y) {
        guchar *sample = view.row(y) + channel;
        const double *values = probmap_row(map, y);
        for (int x = 0; x < view.width; ++x, sample += view.channels) {
            // Values are clamped and truncated: 300.0 gives 255, 12.9 gives 12, while -3.0 and NaN
            // give 0 because both comparisons fail.
            const double value = values[x];
            *sample = guchar(value > 255.0 ? 255 : value > 0.0 ? int(value) : 0);
        }
    }
}

void smooth_image_selectively(const GdkPixbuf *source, GdkPixbuf *destination, int radius,
                              const ProbMap &mask)
{
    if (!is_8bit_rgb_or_rgba(source) || !is_8bit_rgb_or_rgba(destination)) {
        // The warning reports the source's sample size even when it is the destination that fails
        // the check.
        reportf(ReportKind::warning, "WARNING %d bits per channel\n", gdk_pixbuf_get_bits_per_sample(source));
        return;
    }
    const ImageView from = image_view(source);
    const ImageView to = image_view(destination);
    // Sums are taken over the destination's width and height but read from the source's rows, so
    // the source must be at least that large.
    if (from.width < to.width || from.height < to.height) {
        reportf(ReportKind::error, "Out of bounds error\nx = %d\ny = %d\n", to.width - 1, to.height - 1);
        return;
    }
    if (!probmap_covers(mask, to.width, to.height))
        return;
    // The mask's width serves as its row stride, and the empty callback means nothing extra runs
    // after each row.
    smooth_rows_selectively(from, to, radius, mask.values, std::size_t(mask.width), [](int) {});
}

void probmap_threshold(ProbMap &map, double threshold)
{
    // With threshold 0.5, both 0.5 and 0.7 become 1.0 and 0.49 becomes 0.0; NaN becomes 0.0
    // because the comparison fails.
    std::for_each(map.values, map.values + map.size(),
                  [threshold](double &v) { v = v >= threshold ? 1.0 : 0.0; });
}

void compute_skin_map(ProbMap &map, const GdkPixbuf *image, const SkinModel &model)
{
    if (!skin_map_accepts(image, model))
        return;
    const ImageView view = image_view(image);
    // The map must already have the picture's size; it is not allocated here.
    if (!probmap_covers(map, view.width, view.height))
        return;
    for (int y = 0; y < view.height; ++y)
        classify_skin_row(model, view.row(y), view.channels, view.width, probmap_row(map, y));
}

double colour_distance(Rgba p, Rgba q)
{
    const double dr = p.r - q.r;
    const double dg = p.g - q.g;
    const double db = p.b - q.b;
    // Euclidean distance over R, G and B only, with alpha ignored; (0,0,0) to (3,4,0) gives 5.
    return std::sqrt(dr * dr + dg * dg + db * db);
}

void blend_row(const guchar *working, int working_channels, const guchar *smoothed, int smoothed_channels,
               guchar *transformed, int transformed_channels, int width, const double *weights, double bound)
{
    // The bound is converted once per row, not once per pixel.
    const BlendBound limit = blend_bound(bound);
    const guchar *p1 = working;
    const guchar *p2 = smoothed;
    guchar *out = transformed;
    for (int x = 0; x < width;
         ++x, p1 += working_channels, p2 += smoothed_channels, out += transformed_channels) {
        // A weight that is zero, negative or NaN fails this negated test and copies the working
        // pixel's R, G and B, leaving the output's alpha byte as it was.
        if (!(weights[x] / WEIGHT_SCALE > 0.0)) {
            out[0] = p1[0];
            out[1] = p1[1];
            out[2] = p1[2];
            continue;
        }
        blend_pixel(p1, p2, out, weights[x], limit);
        // Blended pixels of a four-channel output are made fully opaque.
        if (transformed_channels == 4)
            out[3] = 255;
    }
}

void blend_transformed_image(const GdkPixbuf *working, const GdkPixbuf *smoothed, GdkPixbuf *transformed,
                             const ProbMap &blend_weights, double bound)
{
    const int w = blend_weights.width;
    const int h = blend_weights.height;
    // The weights' size sets the area to blend; a map without values, or pictures that
    // blend_pictures_walkable rejects for that size, leave transformed untouched.
    if (!blend_weights.values || !blend_pictures_walkable({working, smoothed, transformed}, w, h))
        return;
    const ImageView from = image_view(working);
    const ImageView towards = image_view(smoothed);
    const ImageView into = image_view(transformed);
    for (int y = 0; y < h; ++y)
        blend_row(from.row(y), from.channels, towards.row(y), towards.channels, into.row(y), into.channels, w,
                  probmap_row(blend_weights, y), bound);
}

bool select_whole_picture(const GdkPixbuf *picture, const SkinModel &model, const RetouchSettings &settings,
                          int threads, ProbMap &skin_map, ProbMap &selection)
{
    if (!skin_map_accepts(picture, model))
        return false;
    const ImageView view = image_view(picture);
    // Both maps are sized here to the picture.
    if (!probmap_init(skin_map, view.width, view.height) || !probmap_init(selection, view.width, view.height))
        return false;
    SelectionBands bands;
    bands.model = &model;
    // The band engine is handed skin_map's storage to fill.
    bands.skin_map = skin_map.values;
    // Each selected row arrives as alpha bytes; dividing by SELECTED_ALPHA maps SELECTED_ALPHA to
    // 1.0 and 0 to 0.0.
    bands.selected_row = [&](int y, const guint8 *alpha) {
        double *row = probmap_row(selection, y);
        for (int x = 0; x < view.width; ++x)
            row[x] = alpha[x] / double(SELECTED_ALPHA);
    };
    BandRun run;
    run.settings = settings;
    run.working = view;
    run.selection = &bands;
    run.threads = threads;
    // Only a run that ends as BandOutcome::done counts as success.
    return run_bands(run) == BandOutcome::done;
}

void set_smoothing(ReferencePreview &state, double smoothing, double speed_up)
{
    // Starting from the full-resolution defaults and changing only smoothing and speed-up lets
    // retouch_settings derive the scaled radius and footprint; only those three fields are copied
    // back, so the state's other settings stay as they were.
    ParameterValues values = full_resolution_defaults();
    values[std::size_t(ParameterId::smoothing)] = smoothing;
    values[std::size_t(ParameterId::speed_up)] = speed_up;
    const RetouchSettings scaled = retouch_settings(values);
    state.settings.smoothing = scaled.smoothing;
    state.settings.smoothing_radius = scaled.smoothing_radius;
    state.settings.footprint = scaled.footprint;
}

bool update_skin_selection(ReferencePreview &state, const SkinModel &model)
{
    // The pipeline's stage runs first on the preview's buffers, and the maps are rebuilt only
    // after it succeeds.
    if (!update_skin_selection(state.settings, model, preview_pictures(state), state.threads))
        return false;
    const int w = state.working_width;
    const int h = state.working_height;
    if (!probmap_init(state.skin_map, w, h) || !probmap_init(state.weight_map, w, h))
        return false;
    compute_skin_map(state.skin_map, state.working_image.get(), model);
    // As in the band engine, a fully transparent pixel is never skin, whatever colour it hides.
    const ImageView working = image_view(state.working_image.get());
    // Only a picture with an alpha channel can hold such pixels; a three-channel working image
    // keeps its map as computed.
    if (working.channels == 4)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (working.row(y)[std::size_t(x) * 4 + 3] == 0)
                    probmap_row(state.skin_map, y)[x] = 0.0;
    // The weight map is read from the skin overlay's alpha byte and scaled so that SELECTED_ALPHA
    // gives 1.0.
    const ImageView overlay = image_view(state.skin_overlay.get());
    for (int y = 0; y < h; ++y) {
        double *weights = probmap_row(state.weight_map, y);
        const guchar *pixel = overlay.row(y);
        for (int x = 0; x < w; ++x, pixel += overlay.channels)
            weights[x] = pixel[3] / double(SELECTED_ALPHA);
    }
    return true;
}

bool update_transformed_image(ReferencePreview &state)
{
    // Runs the pipeline's transformed-image stage with the state's settings and threads; neither
    // map of the state changes.
    return update_transformed_image(state.settings, preview_pictures(state), state.threads);
}
