// What a picture file says about itself beyond the 8-bit RGB pixels GdkPixbuf hands out: the
// colours and sample depth it stores, its EXIF blocks and XMP packet.  Read from the header alone,
// with libjpeg, libpng and exiv2 (TIFF); a PNM header is a few numbers.
#pragma once

#include <string>
#include <vector>

enum class StoredColours { unknown, grey, rgb, cmyk };

struct StoredPicture {
    StoredColours colours = StoredColours::unknown;
    bool wide_samples = false;            // more than 8 bits a sample: the reader reduces them
    std::vector<std::string> exif_blocks; // a JPEG's EXIF segments or a PNG's eXIf chunk, in the
                                          //   file's order, each in TIFF layout
    std::string xmp;                      // a JPEG's main XMP packet, or ""
    bool extended_xmp = false;            // a JPEG carries segments of extended XMP
    bool profile_dropped = false;         // a PNG's colour profile that libpng refused
};

// The facts of the file read in the reader's `format` ("jpeg", "png", "tiff", "pnm"); for other
// formats, and where the header cannot be read, nothing is known.
StoredPicture read_stored_picture(const std::string &file, const std::string &format);

// The EXIF orientation (1 to 8) as common readers take it: the Orientation tag, SHORT or LONG, of
// the first EXIF block that holds one, the first of two tags in one directory.  0 when no block
// holds a valid one.
int exif_orientation(const StoredPicture &stored);

// The reader's format name of a file ("jpeg", "png", ...), from its data; "" for none.
std::string picture_format_of(const std::string &file);
