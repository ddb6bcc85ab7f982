// Small images, maps and an injected skin model for the tests of the retouch and of picture files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/pixel.h"
#include "core/probmap.h"
#include "skin/skin_model.h"

// An 8-bit image whose rows carry `padding` bytes after their samples; the padding is filled
// with 0xAB so that a write into it, or a read from it, shows.
inline PixbufPtr padded_image(int width, int height, bool has_alpha, int padding)
{
    const int rowstride = width * (has_alpha ? 4 : 3) + padding;
    auto *data = static_cast<guchar *>(g_malloc(std::size_t(rowstride) * std::size_t(height)));
    std::memset(data, 0xAB, std::size_t(rowstride) * std::size_t(height));
    return PixbufPtr(gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, has_alpha, 8, width, height,
                                              rowstride, [](guchar *pixels, gpointer) { g_free(pixels); },
                                              nullptr));
}

// Every sample of every pixel (alpha included) random within base +- spread, clipped to 0..255:
// a small spread gives close colours (small distances), a large one strong edges.
inline void fill_noise(GdkPixbuf *image, unsigned seed, int base = 128, int spread = 128)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> offset(-spread, spread);
    auto sample = [&] { return std::clamp(base + offset(random), 0, 255); };
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
            const int r = sample(), g = sample(), b = sample(), a = sample();
            set_pixel_rgba(image, x, y, r, g, b, a);
        }
}

// The bytes of an image's pixels, without the row padding, and without alpha when asked.
inline std::vector<int> image_samples(const GdkPixbuf *image, bool with_alpha = true)
{
    std::vector<int> samples;
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
            const Rgba p = get_pixel(image, x, y);
            samples.insert(samples.end(), {p.r, p.g, p.b});
            if (with_alpha && gdk_pixbuf_get_has_alpha(image))
                samples.push_back(p.a);
        }
    return samples;
}

inline std::vector<int> rgb_samples(const GdkPixbuf *image)
{
    return image_samples(image, false);
}

// True when every padding byte still holds 0xAB.
inline bool padding_untouched(const GdkPixbuf *image)
{
    const int used = gdk_pixbuf_get_width(image) * gdk_pixbuf_get_n_channels(image);
    const int rowstride = gdk_pixbuf_get_rowstride(image);
    const guchar *pixels = gdk_pixbuf_get_pixels(image);
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y)
        for (int i = used; i < rowstride; ++i)
            if (pixels[std::size_t(y) * rowstride + i] != 0xAB)
                return false;
    return true;
}

inline ProbMap map_of(int width, int height, const std::vector<double> &values)
{
    ProbMap map;
    probmap_init(map, width, height);
    std::copy(values.begin(), values.end(), map.values);
    return map;
}

// Histogram cell of a colour.
constexpr int colour_cell(int r, int g, int b)
{
    return (r / 8 * HISTOGRAM_BINS + g / 8) * HISTOGRAM_BINS + b / 8;
}

// A skin model over counts the test gives, which it keeps.
struct TestSkinModel {
    std::vector<std::uint32_t> skin;
    std::vector<std::uint32_t> non_skin;
    SkinModel model;

    TestSkinModel(std::vector<std::uint32_t> skin_counts, std::vector<std::uint32_t> non_skin_counts)
        : skin(std::move(skin_counts)), non_skin(std::move(non_skin_counts))
    {
        skin.resize(HISTOGRAM_CELLS);
        non_skin.resize(HISTOGRAM_CELLS);
        model = make_skin_model(skin.data(), non_skin.data());
    }
    TestSkinModel(const TestSkinModel &) = delete;
    TestSkinModel &operator=(const TestSkinModel &) = delete;
};

// Random counts in every cell, with some cells empty in one histogram or in both.
inline std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> random_histograms(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint32_t> skin(HISTOGRAM_CELLS), non_skin(HISTOGRAM_CELLS);
    for (int i = 0; i < HISTOGRAM_CELLS; ++i) {
        skin[i] = random() % 4 == 0 ? 0 : random() % 5000;
        non_skin[i] = random() % 4 == 0 ? 0 : random() % 50000;
    }
    return {std::move(skin), std::move(non_skin)};
}
