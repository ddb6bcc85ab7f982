// Saving so that a failure never leaves a partial file behind and replacing a file keeps what
// makes it that file: its links, its permissions.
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

// Writes the bytes to `filename`.  A new file appears whole or not at all: the bytes go to a
// temporary file beside it, whose name stays short whatever the target's length, and are renamed
// into place once flushed.  Without `replace` an existing file is left alone and the call fails
// with G_FILE_ERROR_EXIST.  An existing file is replaced as a careful editor replaces it, through
// GIO: through symbolic links to the file they name, keeping its mode (and owner and group where
// permitted), and in place when its folder cannot take a temporary file.  On failure nothing new
// is left in the folder.
bool write_file(const char *filename, const void *data, gsize size, bool replace, GError **error);

// One file of a set written together.
struct OutputFile {
    std::string name;
    FileData data;
};

// Writes all the files or none: without `replace` any existing one stops the set before anything
// is written, and when a later file fails the earlier ones are removed again or given back their
// old contents.  On failure `failed` names the file the error is about.
bool write_files_together(const std::vector<OutputFile> &files, bool replace, std::string &failed,
                          GError **error);

// encode_image followed by write_file.
bool save_image_file(const GdkPixbuf *image, const char *filename, const char *type,
                     const std::vector<SaveOption> &options, bool replace, GError **error);
