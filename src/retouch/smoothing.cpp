#include "retouch/smoothing.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "core/report.h"

namespace {

// Doubles in their order as whole numbers: -0.0 and 0.0 both become 0.
std::int64_t order_key(double value)
{
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits >= 0 ? bits : std::numeric_limits<std::int64_t>::min() - bits;
}

double from_order_key(std::int64_t key)
{
    return std::bit_cast<double>(key >= 0 ? key : std::numeric_limits<std::int64_t>::min() - key);
}

} // namespace

double least_sum_reaching(double threshold, double count)
{
    auto reaches = [&](double sum) { return sum / count >= threshold; };
    constexpr double INFINITE = std::numeric_limits<double>::infinity();
    if (reaches(-INFINITE))
        return -INFINITE;
    if (!reaches(INFINITE))
        return std::numeric_limits<double>::quiet_NaN();
    std::int64_t low = order_key(-INFINITE); // does not reach
    std::int64_t high = order_key(INFINITE); // reaches
    // The keys span more than an int64_t holds: their distance is taken without sign.
    auto distance = [](std::int64_t a, std::int64_t b) { return std::uint64_t(b) - std::uint64_t(a); };
    while (distance(low, high) > 1) {
        const auto middle = std::int64_t(std::uint64_t(low) + distance(low, high) / 2);
        if (reaches(from_order_key(middle)))
            high = middle;
        else
            low = middle;
    }
    return from_order_key(high);
}

void probmap_box_mean(const ProbMap &source, ProbMap &destination, int radius)
{
    probmap_check_covers(destination, source.width, source.height);
    box_mean_rows(source, radius, [&](int y, const double *means) {
        std::copy_n(means, source.width, probmap_row(destination, y));
    });
}

void probmap_masked_box_mean(const ProbMap &source, ProbMap &destination, int radius,
                             const ProbMap &mask)
{
    const int w = source.width;
    probmap_check_covers(destination, w, source.height);
    probmap_check_covers(mask, w, source.height);
    bool non_negative = true;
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
    if (!probmap_init(map, view.width, view.height))
        return false;
    for (int y = 0; y < view.height; ++y) {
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
    probmap_check_covers(map, view.width, view.height);
    for (int y = 0; y < view.height; ++y) {
        guchar *sample = view.row(y) + channel;
        const double *values = probmap_row(map, y);
        for (int x = 0; x < view.width; ++x, sample += view.channels) {
            const double value = values[x];
            *sample = guchar(value > 255.0 ? 255 : value > 0.0 ? int(value) : 0);
        }
    }
}

void smooth_image_selectively(const GdkPixbuf *source, GdkPixbuf *destination, int radius,
                              const ProbMap &mask)
{
    if (!is_8bit_rgb_or_rgba(source) || !is_8bit_rgb_or_rgba(destination)) {
        reportf(ReportKind::warning, "WARNING %d bits per channel\n", gdk_pixbuf_get_bits_per_sample(source));
        return;
    }
    const ImageView from = image_view(source);
    const ImageView to = image_view(destination);
    if (from.width < to.width || from.height < to.height) {
        reportf(ReportKind::error, "Out of bounds error\nx = %d\ny = %d\n", to.width - 1, to.height - 1);
        return;
    }
    probmap_check_covers(mask, to.width, to.height);
    smooth_rows_selectively(from, to, radius, mask.values, std::size_t(mask.width), [](int) {});
}
