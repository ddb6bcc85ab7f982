// Saving so that a failure never leaves a partial file behind: the bytes go to a temporary file in
// the target's folder, which is renamed into place only once it is complete and flushed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

struct GFreeDeleter {
    void operator()(void *data) const { g_free(data); }
};

// Bytes of an encoded file.
struct FileData {
    std::unique_ptr<gchar, GFreeDeleter> bytes;
    gsize size = 0;
};

// One key/value option of the image saver, e.g. {"quality", "92"}.
struct SaveOption {
    std::string key;
    std::string value;
};

// The picture encoded in the saver's `type` ("jpeg", "png", ...); false with `error` set on failure.
bool encode_image(const GdkPixbuf *image, const char *type, const std::vector<SaveOption> &options,
                  FileData &encoded, GError **error);

// Writes the bytes to `filename` through a temporary file beside it.  Without `replace` an
// existing file is left alone and the call fails with G_FILE_ERROR_EXIST.  On failure nothing new
// is left in the folder; the error's message says why, without repeating the file's name.
bool write_file_atomically(const char *filename, const void *data, gsize size, bool replace,
                           GError **error);

// encode_image followed by write_file_atomically.
bool save_image_file(const GdkPixbuf *image, const char *filename, const char *type,
                     const std::vector<SaveOption> &options, bool replace, GError **error);
