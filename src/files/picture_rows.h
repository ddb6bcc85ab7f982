// Pictures read and written a row at a time, so that a whole picture need never be in memory:
// JPEG through libjpeg-turbo, PNG through libpng.  Their decoders give the same pixels GdkPixbuf's
// loaders give (the same libraries with the same settings).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/pixel.h"
#include "files/save_image.h"

// What a file's header tells before any row is decoded.
struct RowPictureInfo {
    int width = 0;
    int height = 0;
    int channels = 3;               // RGB, or RGBA
    int orientation = 1;            // EXIF orientation, 1 (upright) to 8
    std::string icc_profile;        // base64 RGB profile describing the rows, or ""
    std::vector<std::string> notes; // worth saying but no failure: 16-bit samples cut to 8
};

// An open picture file, decoded from top to bottom.
class RowReader {
  public:
    virtual ~RowReader() = default;
    // Decodes the next row into `row` (width * channels bytes).  False once the file has ended
    // early or its data break off; `problem` then says why and no further row is decoded.
    virtual bool read_row(guchar *row) = 0;
    // After the last row: false, with `problem` set, when the file ended before its picture.
    virtual bool finish() = 0;

    RowPictureInfo info;
    std::string problem;
};

// How a file is opened for reading in rows.
enum class RowOpening {
    opened,    // `reader` is set
    too_large, // over the size limit by its header; nothing decoded
    whole,     // a kind of picture read whole by GdkPixbuf: CMYK, a grey or other profile, interlaced
    failed,    // `problem` says why
};

struct OpenedRows {
    RowOpening opening = RowOpening::failed;
    std::unique_ptr<RowReader> reader;
    RowPictureInfo info; // as far as the header was read: the size of a picture too large
    std::string problem;
};

// The outcome of a reader's opening, with the reader itself when it opened.
template <typename Reader>
OpenedRows opened_rows(std::unique_ptr<Reader> reader, double max_megapixels)
{
    OpenedRows opened;
    opened.opening = reader->open(max_megapixels);
    opened.problem = reader->problem;
    opened.info = reader->info;
    if (opened.opening == RowOpening::opened)
        opened.reader = std::move(reader);
    return opened;
}

// The open file, taken over (closed with the reader), as a JPEG or PNG.
OpenedRows open_jpeg_rows(std::FILE *stream, double max_megapixels);
OpenedRows open_png_rows(std::FILE *stream, double max_megapixels);

// What shows where a cut-off file gave no rows: mid grey.
constexpr guint32 MISSING_ROW_COLOUR = 0x808080ff;

// Reads every row of the picture into a new image; rows the file never delivered are mid grey.
// False when the picture cannot be allocated (`problem` set).  `complete` tells whether the file
// held the whole picture.
PixbufPtr read_all_rows(RowReader &reader, bool &complete);

// The next row of a picture being written (RGB or RGBA as the writer was told); null once there
// is none, which stops the writing.
using RowPull = std::function<const guchar *()>;

// The whole picture encoded into `sink` as it is pulled, row by row: JPEG at `quality` with
// libjpeg-turbo's defaults (4:2:0, accurate integer transforms), PNG at zlib level 1 with the Up
// filter on every row, which gives files smaller than libvips' at a fraction of the time of
// zlib's default level and adaptive filters.  False with `error` set on failure.
bool encode_jpeg_rows(const RowPull &next_row, int width, int height, int channels, int quality,
                      const ByteSink &sink, GError **error);
bool encode_png_rows(const RowPull &next_row, int width, int height, int channels, const ByteSink &sink,
                     GError **error);

// A grey picture encoded as PNG as its rows are given, into `sink`: the bytes libpng's simplified
// writer gives for the whole picture (8-bit grey marked sRGB, zlib's default level and libpng's
// adaptive filters).  The first failure sets `error` and makes every later call fail.
class GreyPngRows {
  public:
    GreyPngRows(int width, int height, ByteSink sink);
    ~GreyPngRows();
    GreyPngRows(const GreyPngRows &) = delete;
    GreyPngRows &operator=(const GreyPngRows &) = delete;

    bool write_row(const guint8 *row, GError **error) { return write(row, error); }
    // After the last row: the file's end.
    bool finish(GError **error) { return write(nullptr, error); }

  private:
    bool started(GError **error);
    bool write(const guint8 *row, GError **error); // the row, or without one the file's end

    struct Libpng;
    std::unique_ptr<Libpng> png_;
};
