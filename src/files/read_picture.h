// Reading a photograph with care, for both front ends: the size its header claims is checked
// before anything is decoded, scalable (vector) formats are refused, a file that ends before its
// picture does is told apart from a complete one, and pixels that a CMYK or grey colour profile
// describes become sRGB.
#pragma once

#include <string>
#include <vector>

#include "core/pixel.h"
#include "files/picture_rows.h"

// Pictures larger than this are refused unless the caller allows more: it takes in the largest
// camera files, while a header that claims far more (a damaged or hostile file) is stopped before
// memory is asked for.
constexpr double DEFAULT_MAX_MEGAPIXELS = 200;

enum class ReadStatus {
    complete,
    incomplete, // the file ends early or breaks off: `picture` holds what could be read
    too_large,  // the header claims more than the limit; nothing was decoded
    failed,     // nothing to show: no such file, a folder, a scalable format, data the reader rejects
};

struct PictureFile {
    ReadStatus status = ReadStatus::failed;
    PixbufPtr picture;           // 8-bit RGB or RGBA; set when complete or incomplete
    std::string problem;         // when not complete: why, without the file's name (for an
                                 // incomplete picture: what cut it short)
    std::string icc_profile;     // base64 RGB profile that describes the pixels, or ""
    std::vector<std::string> notes; // worth saying but no failure: 16-bit samples cut to 8, ...
};

// True when a width x height picture is over the limit; a limit of 0 or less means none.
bool over_megapixel_limit(double width, double height, double max_megapixels);

// A file opened to be read in rows (JPEG and PNG, see picture_rows.h), after the checks
// read_picture_file makes before decoding.  `rows.opening`: opened, or whole for a picture read
// whole by read_picture_file; otherwise `refusal` holds what read_picture_file would give.
struct PictureInRows {
    OpenedRows rows;
    GdkPixbufFormat *format = nullptr; // as the header tells
    PictureFile refusal;
};
PictureInRows open_picture_in_rows(const std::string &file, double max_megapixels);

// Reads the file as its data says, whatever its name.  Rows the file never delivered are filled
// with mid grey, so an incomplete picture never shows undefined memory.  The picture keeps the
// reader's options; its "orientation" option of a JPEG or PNG is the one exif_orientation reads
// (none without one), which gdk_pixbuf_apply_embedded_orientation then follows.
PictureFile read_picture_file(const std::string &file, double max_megapixels);

// A picture file as read_picture_file reads it, turned upright by its EXIF orientation: as every
// front end shows and retouches it.
struct UprightPicture {
    PictureFile read;    // `read.picture`: the pixels as the file stores them
    PixbufPtr upright;   // null when the file gave no picture, or memory is short to turn it
    int orientation = 1; // the EXIF orientation the turn followed, 1 to 8
};
UprightPicture read_upright_picture(const std::string &file, double max_megapixels);
