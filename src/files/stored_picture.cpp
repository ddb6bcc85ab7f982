/*
 * Reads a picture file's header to find which colours it stores, whether its samples exceed 8
 * bits, and its EXIF and XMP metadata, and fills one StoredPicture with them. read_stored_picture
 * picks a reader by format name: exiv2 for TIFF, and an opened stream handed to libjpeg, libpng or
 * a small text parser for JPEG, PNG and PNM. The libjpeg and libpng readers come back from library
 * failures through setjmp and keep only what a completed header read gave. exif_orientation then
 * decodes the collected EXIF blocks, and picture_format_of asks GdkPixbuf for a file's format
 * name.
 */
#include "files/stored_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <exiv2/exiv2.hpp>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <png.h>

#include "files/jpeg_failure.h"

namespace {

// The literal holds "Exif", the written NUL and the implied one, six bytes in all to match
// EXIF_HEADER, so a match checks both NULs and the TIFF data starts right after them.
const char EXIF_SIGNATURE[] = "Exif\0"; // followed by one more NUL
constexpr std::size_t EXIF_HEADER = 6;
const char XMP_SIGNATURE[] = "http://ns.adobe.com/xap/1.0/";
const char EXTENDED_XMP_SIGNATURE[] = "http://ns.adobe.com/xmp/extension/";

struct FileClose {
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// Only a segment longer than the signature matches, so a match always leaves at least one byte of
// payload; `length` may count a trailing NUL, as sizeof does for the XMP signatures.
bool starts_with(const jpeg_saved_marker_ptr marker, const char *signature, std::size_t length)
{
    return marker->data_length > length && std::memcmp(marker->data, signature, length) == 0;
}

// The APP1 segments: EXIF, the main XMP packet and extended XMP.
void take_app1_segments(jpeg_saved_marker_ptr marker, StoredPicture &stored)
{
    // Every EXIF segment is kept, in marker order; only the first main XMP packet is kept;
    // extended XMP is only noted, never copied.
    for (; marker; marker = marker->next) {
        const char *data = reinterpret_cast<const char *>(marker->data);
        if (starts_with(marker, EXIF_SIGNATURE, EXIF_HEADER))
            stored.exif_blocks.emplace_back(data + EXIF_HEADER, marker->data_length - EXIF_HEADER);
        else if (starts_with(marker, XMP_SIGNATURE, sizeof XMP_SIGNATURE) && stored.xmp.empty())
            stored.xmp.assign(data + sizeof XMP_SIGNATURE, marker->data_length - sizeof XMP_SIGNATURE);
        else if (starts_with(marker, EXTENDED_XMP_SIGNATURE, sizeof EXTENDED_XMP_SIGNATURE))
            stored.extended_xmp = true;
    }
}

StoredColours jpeg_colours(int components)
{
    switch (components) {
    case 1:
        return StoredColours::grey;
    case 3:
        return StoredColours::rgb;
    case 4:
        return StoredColours::cmyk;
    default:
        return StoredColours::unknown;
    }
}

// Only plain C objects live across the jump back from libjpeg; the segments are taken once the
// header is read.
void read_jpeg_header(std::FILE *stream, StoredPicture &stored)
{
    jpeg_decompress_struct info;
    JpegFailure failure;
    jump_back_on_failure(info, failure);
    // volatile so its value after a longjmp is the last one stored; it stays false when the header
    // read fails, and then nothing is taken from `info`.
    volatile bool read = false;
    if (setjmp(failure.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, stream);
        // Only APP1 markers are kept, each up to 0xffff bytes, enough for a whole segment; this
        // must precede jpeg_read_header, which is where markers are saved.
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
        jpeg_read_header(&info, TRUE);
        read = true;
    }
    if (read) {
        stored.colours = jpeg_colours(info.num_components);
        stored.wide_samples = info.data_precision > 8;
        take_app1_segments(info.marker_list, stored);
    }
    jpeg_destroy_decompress(&info);
}

// libpng's error function must not return, so it jumps back to the setjmp in read_png_header.
[[noreturn]] void png_jump_back(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// libpng drops a colour profile it finds wanting (damaged, or of colours the PNG does not have)
// with a warning, which is all the reader hears of it.
void png_note_warning(png_structp png, png_const_charp message)
{
    // Any warning naming iCCP marks the profile dropped, and other warnings are ignored; the error
    // pointer is the StoredPicture given to png_create_read_struct.
    if (std::strstr(message, "iCCP"))
        static_cast<StoredPicture *>(png_get_error_ptr(png))->profile_dropped = true;
}

void take_png_header(png_structp png, png_infop info, StoredPicture &stored)
{
    const int colour_type = png_get_color_type(png, info);
    // Palette images have the colour bit set, so they count as rgb; grey with alpha counts as
    // grey.
    stored.colours = colour_type & PNG_COLOR_MASK_COLOR ? StoredColours::rgb : StoredColours::grey;
    stored.wide_samples = png_get_bit_depth(png, info) > 8;
    png_uint_32 size = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &size, &exif) && size > 0)
        stored.exif_blocks.emplace_back(reinterpret_cast<const char *>(exif), size);
}

// The chunks ahead of the pixel data, where the header, the colour type and eXIf are.
void read_png_header(std::FILE *stream, StoredPicture &stored)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &stored, png_jump_back, png_note_warning);
    if (!png)
        return;
    png_infop info = png_create_info_struct(png);
    volatile bool read = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, stream);
        png_read_info(png, info);
        read = true;
    }
    if (read)
        take_png_header(png, info, stored);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

// The tag's first value, or `otherwise` when the key is absent or holds no values.
long first_value(const Exiv2::ExifData &exif, const char *key, long otherwise)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found != exif.end() && found->count() > 0 ? found->toLong() : otherwise;
}

// The TIFF PhotometricInterpretation code; palette, other codes and the -1 first_value gives for a
// missing tag all fall to unknown.
StoredColours tiff_colours(long photometric)
{
    switch (photometric) {
    case 0: // white is zero
    case 1: // black is zero
        return StoredColours::grey;
    case 2: // RGB
    case 6: // YCbCr
        return StoredColours::rgb;
    case 5: // separated: CMYK
        return StoredColours::cmyk;
    default:
        return StoredColours::unknown;
    }
}

void read_tiff_header(const std::string &file, StoredPicture &stored)
{
    // exiv2 opens the file by name; any exception leaves what was set before it, and a missing
    // BitsPerSample leaves the samples 8-bit, while 8, 8, 16 makes them wide.
    try {
        auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        stored.colours = tiff_colours(first_value(exif, "Exif.Image.PhotometricInterpretation", -1));
        const auto bits = exif.findKey(Exiv2::ExifKey("Exif.Image.BitsPerSample"));
        for (long i = 0; bits != exif.end() && i < bits->count(); ++i)
            stored.wide_samples = stored.wide_samples || bits->toLong(i) > 8;
    } catch (const std::exception &) {
        // Nothing known: the reader's own judgement stands.
    }
}

// The next number of a PNM header, past white space and comments; -1 when there is none.
long pnm_number(std::FILE *stream)
{
    int c = std::fgetc(stream);
    while (c == '#' || g_ascii_isspace(c)) {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(stream);
        c = std::fgetc(stream);
    }
    // Digits stop being added once the number reaches 1000000, so at most seven are read; " #
    // c\n640 " gives 640 (the starting -1 turned into 0 by std::max), while "x" or end of file
    // gives -1.
    long number = -1;
    for (; g_ascii_isdigit(c) && number < 1000000; c = std::fgetc(stream))
        number = std::max(number, 0L) * 10 + (c - '0');
    return number;
}

// The grey (P2, P5) and colour (P3, P6) forms say their largest sample after the size; over 255
// takes two bytes a sample.
void read_pnm_header(std::FILE *stream, StoredPicture &stored)
{
    char magic[2] = {};
    if (std::fread(magic, 1, 2, stream) != 2 || magic[0] != 'P')
        return;
    const bool grey = magic[1] == '2' || magic[1] == '5';
    // The bitmap forms P1 and P4 and any other letter return here with nothing known.
    if (!grey && magic[1] != '3' && magic[1] != '6')
        return;
    pnm_number(stream); // width
    pnm_number(stream); // height
    stored.colours = grey ? StoredColours::grey : StoredColours::rgb;
    // A missing largest sample gives -1, so the samples count as 8-bit.
    stored.wide_samples = pnm_number(stream) > 255;
}

} // namespace

StoredPicture read_stored_picture(const std::string &file, const std::string &format)
{
    StoredPicture stored;
    if (format == "tiff") {
        read_tiff_header(file, stored);
        return stored;
    }
    if (format != "jpeg" && format != "png" && format != "pnm")
        return stored;
    FilePtr stream(g_fopen(file.c_str(), "rb"));
    if (!stream)
        return stored;
    if (format == "jpeg")
        read_jpeg_header(stream.get(), stored);
    else if (format == "png")
        read_png_header(stream.get(), stored);
    else
        read_pnm_header(stream.get(), stored);
    return stored;
}

int exif_orientation(const StoredPicture &stored)
{
    // Blocks are tried in file order and one exiv2 cannot decode is skipped; the first nonzero
    // Orientation decides, so 6 gives 6 while an out-of-range 9 gives 0 without looking at later
    // blocks.
    for (const std::string &block : stored.exif_blocks) {
        Exiv2::ExifData exif;
        try {
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(block.data()),
                                      uint32_t(block.size()));
        } catch (const std::exception &) {
            continue;
        }
        const long orientation = first_value(exif, "Exif.Image.Orientation", 0);
        if (orientation != 0)
            return orientation >= 1 && orientation <= 8 ? int(orientation) : 0;
    }
    return 0;
}

std::string picture_format_of(const std::string &file)
{
    // The format struct belongs to gdk-pixbuf and is not freed; the name string is the caller's
    // and is freed below.
    GdkPixbufFormat *format = gdk_pixbuf_get_file_info(file.c_str(), nullptr, nullptr);
    gchar *name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    std::string result = name ? name : "";
    g_free(name);
    return result;
}
