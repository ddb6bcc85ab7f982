/*
 * Encodes a one-byte-per-pixel selection mask as a grey PNG in memory: GreyPngRows is fed rows top
 * to bottom, its chunks are appended to a GByteArray, and that buffer then passes to `encoded`.
 */
#include "files/selection_image.h"

#include "files/picture_rows.h"

bool encode_selection_png(const std::vector<guint8> &selection, int width, int height, FileData &encoded,
                          GError **error)
{
    GByteArray *bytes = g_byte_array_new();
    GreyPngRows png(width, height, [&](const char *data, gsize size, GError **) {
        g_byte_array_append(bytes, reinterpret_cast<const guint8 *>(data), guint(size));
        return true;
    });
    bool written = true;
    for (int y = 0; y < height && written; ++y)
        written = png.write_row(selection.data() + std::size_t(y) * std::size_t(width), error);
    written = written && png.finish(error);
    // The buffer is handed over even on failure, holding whatever was encoded.
    encoded.size = bytes->len;
    encoded.bytes.reset(reinterpret_cast<gchar *>(g_byte_array_free(bytes, FALSE)));
    return written;
}
