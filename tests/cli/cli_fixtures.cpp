#include "cli_fixtures.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glib/gstdio.h>
#include <png.h>

#include "engine/params.h"
#include "skin/skin_model.h"

namespace {

void remove_tree(const std::string &path)
{
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
        !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        GDir *dir = g_dir_open(path.c_str(), 0, nullptr);
        while (const char *name = dir ? g_dir_read_name(dir) : nullptr)
            remove_tree(path + "/" + name);
        if (dir)
            g_dir_close(dir);
        g_rmdir(path.c_str());
    } else {
        g_unlink(path.c_str());
    }
}

// A small integer hash: the same noise on every machine.
int noise(int x, int y)
{
    guint32 h = guint32(x) * 374761393u + guint32(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) % 17) - 8;
}

guchar clamp_byte(double value)
{
    return guchar(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

} // namespace

ScratchFolder::ScratchFolder()
{
    gchar *folder = g_dir_make_tmp("lumivell-cli-XXXXXX", nullptr);
    folder_ = folder ? folder : "";
    g_free(folder);
}

ScratchFolder::~ScratchFolder()
{
    if (!folder_.empty())
        remove_tree(folder_);
}

std::vector<std::string> ScratchFolder::names() const
{
    std::vector<std::string> names;
    GDir *dir = g_dir_open(folder_.c_str(), 0, nullptr);
    while (const char *name = dir ? g_dir_read_name(dir) : nullptr)
        names.emplace_back(name);
    if (dir)
        g_dir_close(dir);
    std::sort(names.begin(), names.end());
    return names;
}

PixbufPtr make_photo(int width, int height, bool has_alpha)
{
    PixbufPtr picture = new_image(width, height, has_alpha);
    const ImageView view = image_view(picture.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width - 0.5;
            const double v = (y + 0.5) / height - 0.5;
            const bool skin = u * u / 0.09 + v * v / 0.16 < 1.0;
            const int n = noise(x, y);
            guchar *p = view.row(y) + x * view.channels;
            if (skin) {
                p[0] = clamp_byte(214 + 20 * v + n);
                p[1] = clamp_byte(160 + 15 * u + n);
                p[2] = clamp_byte(130 + 10 * v + n);
            } else {
                p[0] = clamp_byte(60 + 80 * (u + 0.5) + n);
                p[1] = clamp_byte(90 + 60 * (v + 0.5) + n);
                p[2] = clamp_byte(140 - 40 * (u + 0.5) + n);
            }
            if (has_alpha)
                p[3] = guchar(128 + (x + y) % 128);
        }
    return picture;
}

PixbufPtr make_plain(int width, int height, guint32 rgba, bool has_alpha)
{
    PixbufPtr picture = new_image(width, height, has_alpha);
    gdk_pixbuf_fill(picture.get(), rgba);
    return picture;
}

void save_picture(const GdkPixbuf *picture, const std::string &file, const char *type)
{
    GError *error = nullptr;
    if (!gdk_pixbuf_save(const_cast<GdkPixbuf *>(picture), file.c_str(), type, &error, nullptr)) {
        ADD_FAILURE() << "cannot save " << file << ": " << error->message;
        g_error_free(error);
    }
}

void write_text(const std::string &file, const std::string &text)
{
    ASSERT_TRUE(g_file_set_contents(file.c_str(), text.data(), gssize(text.size()), nullptr));
}

PixbufPtr load_picture(const std::string &file)
{
    GError *error = nullptr;
    PixbufPtr picture(gdk_pixbuf_new_from_file(file.c_str(), &error));
    if (!picture) {
        ADD_FAILURE() << "cannot load " << file << ": " << error->message;
        g_error_free(error);
    }
    return picture;
}

std::string format_of(const std::string &file)
{
    GdkPixbufFormat *format = gdk_pixbuf_get_file_info(file.c_str(), nullptr, nullptr);
    if (!format)
        return "";
    gchar *name = gdk_pixbuf_format_get_name(format);
    std::string result = name;
    g_free(name);
    return result;
}

::testing::AssertionResult same_pixels(const GdkPixbuf *expected, const GdkPixbuf *actual)
{
    if (!expected || !actual)
        return ::testing::AssertionFailure() << "missing picture";
    const int w = gdk_pixbuf_get_width(expected);
    const int h = gdk_pixbuf_get_height(expected);
    const int channels = gdk_pixbuf_get_n_channels(expected);
    if (w != gdk_pixbuf_get_width(actual) || h != gdk_pixbuf_get_height(actual) ||
        channels != gdk_pixbuf_get_n_channels(actual))
        return ::testing::AssertionFailure()
               << "expected " << w << " x " << h << " x " << channels << ", got "
               << gdk_pixbuf_get_width(actual) << " x " << gdk_pixbuf_get_height(actual) << " x "
               << gdk_pixbuf_get_n_channels(actual);
    const ImageView e = image_view(const_cast<GdkPixbuf *>(expected));
    const ImageView a = image_view(const_cast<GdkPixbuf *>(actual));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i)
            if (e.row(y)[i] != a.row(y)[i])
                return ::testing::AssertionFailure()
                       << "pixel (" << i / channels << ", " << y << ") sample " << i % channels
                       << ": expected " << int(e.row(y)[i]) << ", got " << int(a.row(y)[i]);
    return ::testing::AssertionSuccess();
}

PixbufPtr retouch_directly(const GdkPixbuf *picture, const Retouch &settings, ProbMap *weights)
{
    static std::once_flag model_ready;
    std::call_once(model_ready, init_skin_model);
    RetouchState state;
    apply_parameter(state, ParameterId::threshold, settings.threshold);
    apply_parameter(state, ParameterId::smoothing, settings.smoothing);
    apply_parameter(state, ParameterId::distortion, settings.distortion);
    apply_parameter(state, ParameterId::speed_up, settings.speed_up);
    if (!set_working_image(state, PixbufPtr(gdk_pixbuf_copy(picture))))
        return nullptr;
    update_skin_selection(state);
    update_transformed_image(state);
    if (weights)
        *weights = std::move(state.weight_map);
    return std::move(state.transformed_image);
}

RunResult run_retouch(const std::vector<std::string> &arguments)
{
    return run_program(LUMIVELL_RETOUCH, arguments);
}

void write_png_form(const std::string &file, int width, int height, PngForm form)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    std::vector<png_uint_16> samples16;
    std::vector<png_byte> samples;
    std::vector<png_byte> colours;
    const void *buffer = nullptr;
    const void *colour_map = nullptr;
    switch (form) {
    case PngForm::grey:
        image.format = PNG_FORMAT_GRAY;
        for (int i = 0; i < width * height; ++i)
            samples.push_back(png_byte(100 + i % 120));
        buffer = samples.data();
        break;
    case PngForm::rgb16:
        image.format = PNG_FORMAT_LINEAR_RGB;
        for (int i = 0; i < width * height; ++i)
            samples16.insert(samples16.end(), {png_uint_16(40000 + 10 * i), 30000, 20000});
        buffer = samples16.data();
        break;
    case PngForm::palette:
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 4;
        colours = {214, 160, 130, 200, 150, 120, 60, 90, 140, 30, 30, 30};
        for (int i = 0; i < width * height; ++i)
            samples.push_back(png_byte(i % 4));
        buffer = samples.data();
        colour_map = colours.data();
        break;
    }
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, buffer, 0, colour_map))
        << image.message;
}

namespace {

guint32 png_crc(const std::string &bytes)
{
    guint32 crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string big_endian(guint32 value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

} // namespace

void write_png_header_only(const std::string &file, int width, int height)
{
    const std::string header = "IHDR" + big_endian(guint32(width)) + big_endian(guint32(height)) +
                               std::string("\x08\x02\x00\x00\x00", 5);
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + big_endian(13) + header +
                              big_endian(png_crc(header));
    ASSERT_TRUE(g_file_set_contents(file.c_str(), bytes.data(), gssize(bytes.size()), nullptr));
}
