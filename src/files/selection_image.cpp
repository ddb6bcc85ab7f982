#include "files/selection_image.h"

#include <png.h>

bool encode_selection_png(const std::vector<guint8> &selection, int width, int height, FileData &encoded,
                          GError **error)
{
    const png_byte *grey = selection.data();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    if (png_image_write_get_memory_size(image, size, 0, grey, 0, nullptr)) {
        encoded.bytes.reset(static_cast<gchar *>(g_try_malloc(size)));
        if (encoded.bytes &&
            png_image_write_to_memory(&image, encoded.bytes.get(), &size, 0, grey, 0, nullptr)) {
            encoded.size = size;
            return true;
        }
    }
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "Cannot encode the selection as PNG: %s",
                image.warning_or_error ? image.message : "not enough memory");
    png_image_free(&image);
    return false;
}
