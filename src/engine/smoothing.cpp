/*
 * Computes box means over maps with running sums, optionally counting only the cells a mask marks.
 * It uses them to smooth an image's R, G and B: each channel is copied into a map, averaged over
 * the masked window and written back. Column sums slide down the rows and window sums slide along
 * each row, so the cost per cell does not grow with the radius.
 */
#include "engine/smoothing.h"

#include <algorithm>
#include <vector>

#include "engine/pixel.h"

namespace {

// Running window sums: column sums over the rows of the window slide down the image, and each
// row's window sums slide along the column sums.  Only cells where `mask` is positive (every cell
// without a mask) count.  When every counted value so far is non-negative, a mean cannot be
// negative; a tiny negative residue of the running sums is then taken as the 0 it stands for.
void windowed_mean(const ProbMap &source, ProbMap &destination, int radius, const ProbMap *mask)
{
    const int w = source.width;
    const int h = source.height;
    // column_sum[x] is the sum of the counted values of column x over the rows now in the window;
    // column_count[x] is how many were counted.
    std::vector<double> column_sum(std::size_t(w), 0.0);
    std::vector<double> column_count(std::size_t(w), 0.0);
    // Once any negative value has been counted, clamping stays off for the rest of the map.
    bool all_non_negative = true;

    auto slide_row = [&](int y, double sign) {
        const double *values = source.values + std::size_t(y) * w;
        const double *marks = mask ? mask->values + std::size_t(y) * w : nullptr;
        for (int x = 0; x < w; ++x) {
            // Written as a negated test so that a NaN mark is skipped as well.
            if (marks && !(marks[x] > 0.0))
                continue;
            all_non_negative = all_non_negative && values[x] >= 0.0;
            column_sum[x] += sign * values[x];
            column_count[x] += sign;
        }
    };

    // Primes the columns with the window of row 0; for radius 2 and h 10 that is rows 0, 1 and 2.
    for (int y = 0; y <= std::min(radius, h - 1); ++y)
        slide_row(y, +1.0);
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            // Row y-1-radius leaves and row y+radius enters; with radius 2, at y = 3 row 0 leaves
            // and row 5 enters.
            if (y - 1 - radius >= 0)
                slide_row(y - 1 - radius, -1.0);
            if (y + radius < h)
                slide_row(y + radius, +1.0);
        }
        double sum = 0.0;
        double count = 0.0;
        // The same priming along the row, for the window around x = 0.
        for (int x = 0; x <= std::min(radius, w - 1); ++x) {
            sum += column_sum[x];
            count += column_count[x];
        }
        // Reads use the source's width as stride and writes use the destination's, so the two maps
        // must have the same size.
        double *out = destination.values + std::size_t(y) * destination.width;
        for (int x = 0; x < w; ++x) {
            if (x > 0) {
                if (x - 1 - radius >= 0) {
                    sum -= column_sum[x - 1 - radius];
                    count -= column_count[x - 1 - radius];
                }
                if (x + radius < w) {
                    sum += column_sum[x + radius];
                    count += column_count[x + radius];
                }
            }
            // A window holding no counted cell gives 0.0.
            double mean = count > 0.0 ? sum / count : 0.0;
            // Adding and removing the same values can leave a residue such as -1e-17, which is set
            // back to 0.
            if (all_non_negative && mean < 0.0)
                mean = 0.0;
            out[x] = mean;
        }
    }
}

} // namespace

void probmap_box_mean(const ProbMap &source, ProbMap &destination, int radius)
{
    windowed_mean(source, destination, radius, nullptr);
}

void probmap_masked_box_mean(const ProbMap &source, ProbMap &destination, int radius,
                             const ProbMap &mask)
{
    windowed_mean(source, destination, radius, &mask);
}

// The map holds raw byte values 0 to 255, not probabilities.
bool probmap_from_channel(const GdkPixbuf *image, ProbMap &map, int channel)
{
    const int w = gdk_pixbuf_get_width(image);
    const int h = gdk_pixbuf_get_height(image);
    if (!probmap_init(map, w, h))
        return false;
    const guchar *pixels = gdk_pixbuf_get_pixels(image);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            probmap_set(map, x, y, pixels[pixel_offset(image, x, y) + channel]);
    return true;
}

void probmap_to_channel(const ProbMap &map, GdkPixbuf *image, int channel)
{
    const int w = gdk_pixbuf_get_width(image);
    const int h = gdk_pixbuf_get_height(image);
    guchar *pixels = gdk_pixbuf_get_pixels(image);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const double value = probmap_get(map, x, y);
            // Truncates, so 127.9 gives 127; negatives and NaN give 0.
            pixels[pixel_offset(image, x, y) + channel] =
                guchar(value > 255.0 ? 255 : value > 0.0 ? int(value) : 0);
        }
}

void smooth_image_selectively(const GdkPixbuf *source, GdkPixbuf *destination, int radius,
                              const ProbMap &mask)
{
    // The size comes from the destination while the channel maps come from the source, so both
    // images must be the same size.
    const int w = gdk_pixbuf_get_width(destination);
    const int h = gdk_pixbuf_get_height(destination);
    // Only R, G and B are smoothed; an alpha channel is left untouched.
    for (int channel = 0; channel < 3; ++channel) {
        ProbMap channel_map;
        ProbMap result;
        // If a later channel fails, the earlier channels have already been written to the
        // destination.
        if (!probmap_from_channel(source, channel_map, channel) || !probmap_init(result, w, h))
            return;
        probmap_masked_box_mean(channel_map, result, radius, mask);
        probmap_to_channel(result, destination, channel);
    }
}
