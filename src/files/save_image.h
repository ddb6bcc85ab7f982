// Saving so that a failure never leaves a partial file behind and replacing a file keeps what
// makes it that file: its links, its permissions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/pixel.h"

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

// Where encoded bytes go, a piece at a time; false with `error` set stops the encoding.
using ByteSink = std::function<bool(const char *bytes, gsize size, GError **error)>;

// Whether the saver's `type` keeps an alpha channel: PNG, TIFF and ICO do, JPEG and BMP do not.
bool type_keeps_alpha(const std::string &type);

// The picture composed over white, without alpha (for a type that keeps none); null when memory is
// short.
PixbufPtr flattened_over_white(const GdkPixbuf *picture);
// The same for one row of `width` RGBA pixels, into RGB; true when some pixel was not opaque.
bool flatten_row_over_white(const guchar *rgba, int width, guchar *rgb);

// The colours of `colours` (RGB or RGBA) with the alpha of `alpha_source` (RGBA, the same size);
// null when memory is short.
PixbufPtr with_alpha_of(const GdkPixbuf *colours, const GdkPixbuf *alpha_source);

// What a picture with alpha is written as in `type`: itself when the type keeps alpha, else
// flattened over white.  A new reference either way; null when memory is short.
PixbufPtr picture_for_type(const GdkPixbuf *picture, const std::string &type);

// Whether writing the picture in `type` flattens transparency: it has pixels that are not opaque,
// and the type keeps no alpha.
bool flattens_transparency(const GdkPixbuf *picture, const std::string &type);

// The picture encoded in the saver's `type` ("jpeg", "png", ...); false with `error` set on failure.
bool encode_image(const GdkPixbuf *image, const char *type, const std::vector<SaveOption> &options,
                  FileData &encoded, GError **error);

// The same encoding handed to `sink` as the saver produces it, so that no copy of the whole
// encoded file is kept.
bool encode_image_to(const GdkPixbuf *image, const char *type, const std::vector<SaveOption> &options,
                     const ByteSink &sink, GError **error);

// A file being written.  A new file appears whole or not at all: the bytes go to a temporary file
// beside it, whose name stays short whatever the target's length, and it is renamed into place on
// commit.  Without `replace` an existing file is left alone and the writing fails with
// G_FILE_ERROR_EXIST.  An existing file is replaced as a careful editor replaces it, through GIO:
// through symbolic links to the file they name, keeping its mode (and owner and group where
// permitted).  A file that must be replaced in place (it has other hard links, or its folder takes
// no new file) is left untouched until the commit: its new bytes are gathered in memory, and then
// written over it; when that fails (a full disk) its old bytes are written back.  Destroyed before
// its commit, or when the commit fails, it leaves nothing new in the folder and every file as it
// was.
class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    bool open(const char *filename, bool replace, GError **error);
    bool write(const void *data, gsize size, GError **error);
    // The file takes its name, once its bytes are on the disk.
    bool commit(GError **error);
    ByteSink sink();

private:
    void abandon();
    bool publish_temporary(GError **error);

    std::string filename_;
    bool replace_ = false;
    bool in_place_ = false;
    std::string in_place_bytes_; // the new contents of a file replaced in place
    std::string temporary_; // our own temporary file, for a new file
    int descriptor_ = -1;
    GOutputStream *stream_ = nullptr; // GIO's, when an existing file is replaced
};

// Writes the bytes to `filename` through a FileWriter.
bool write_file(const char *filename, const void *data, gsize size, bool replace, GError **error);

// One file of a set written together, and what writes its bytes.
struct OutputFile {
    std::string name;
    std::function<bool(FileWriter &file, GError **error)> write;
};

// Writes all the files or none: without `replace` any existing one stops the set before anything
// is written; every file is written in full before the first takes its name, and when a later
// one cannot take its name the earlier ones are removed again or given back their old contents.
// The last file needs no way back, so the largest best comes last.  On failure `failed` names
// the file the error is about.
bool write_files_together(const std::vector<OutputFile> &files, bool replace, std::string &failed,
                          GError **error);

// The picture encoded straight into the file (write_file's rules).
bool save_image_file(const GdkPixbuf *image, const char *filename, const char *type,
                     const std::vector<SaveOption> &options, bool replace, GError **error);
