/*
 * Encodes a weight map as an 8-bit grey PNG in memory with libpng's simplified API. The encoded
 * size is measured first, then a buffer of that size is filled, and the FileData takes the buffer.
 */
#include "cli/selection_image.h"

#include <vector>

#include <png.h>

bool encode_selection_png(const ProbMap &weight_map, FileData &encoded, GError **error)
{
    std::vector<png_byte> grey(weight_map.size());
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = weight_map.values[i] == 1.0 ? 255 : 0;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(weight_map.width);
    image.height = png_uint_32(weight_map.height);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // A row stride of 0 tells libpng that rows follow each other at the image width, as `grey`
    // holds them.
    if (png_image_write_get_memory_size(image, size, 0, grey.data(), 0, nullptr)) {
        encoded.bytes.reset(static_cast<gchar *>(g_try_malloc(size)));
        if (encoded.bytes &&
            png_image_write_to_memory(&image, encoded.bytes.get(), &size, 0, grey.data(), 0, nullptr)) {
            encoded.size = size;
            return true;
        }
    }
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "Cannot encode the selection as PNG: %s",
                image.warning_or_error ? image.message : "not enough memory");
    // The message has already been copied into the error before the image's state is released.
    png_image_free(&image);
    return false;
}
