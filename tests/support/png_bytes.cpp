/*
 * Assembles PNG files by hand. Each chunk gets a big-endian length and a CRC-32 over its type and
 * data. Image data goes into a zlib stream of stored deflate blocks with an Adler-32 checksum, so
 * no compressor is needed and the position of every byte is known. Nothing checks the header's
 * size against the rows, which is how files with lying headers are made.
 */
#include "support/png_bytes.h"

#include <algorithm>

#include "support/pictures.h"

namespace {

const std::string SIGNATURE("\x89PNG\r\n\x1a\n", 8);

guint32 crc32_of(const std::string &bytes)
{
    guint32 crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // This is the reflected, bitwise CRC-32 that PNG uses: 0u - (crc & 1) is all ones when the
        // low bit is set, so the polynomial is mixed in only then.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string big_endian(guint32 value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string chunk(const std::string &type, const std::string &data)
{
    // The length counts only the data, while the CRC covers both the type and the data.
    return big_endian(guint32(data.size())) + type + data + big_endian(crc32_of(type + data));
}

std::string header_chunk(guint32 width, guint32 height, int bit_depth, int colour_type, int interlace = 0)
{
    // The three bytes after the colour type are the compression, filter and interlace methods;
    // only interlace varies.
    return chunk("IHDR", big_endian(width) + big_endian(height) +
                             std::string{char(bit_depth), char(colour_type), 0, 0, char(interlace)});
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlib_stored(const std::string &data)
{
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // A do-while loop, so empty data still gets one final stored block of length 0. A stored block
    // holds at most 65535 bytes, so 70000 bytes become a block of 65535 and a final one of 4465.
    do {
        const std::size_t length = std::min<std::size_t>(65535, data.size() - at);
        const bool last = at + length == data.size();
        out += char(last ? 1 : 0);
        // LEN and then its one's complement NLEN, each little-endian.
        out += {char(length & 0xff), char(length >> 8), char(~length & 0xff), char((~length >> 8) & 0xff)};
        out += data.substr(at, length);
        at += length;
    } while (at < data.size());
    // Adler-32 over the uncompressed data, appended big-endian.
    guint32 a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return out + big_endian((b << 16) | a);
}

// Rows of `samples(i)` for the i-th sample of the picture, each row after its filter byte.
template <typename Sample>
std::string rows_of(int width, int height, int samples_per_pixel, int bytes_per_sample, Sample samples)
{
    std::string rows;
    int i = 0;
    for (int y = 0; y < height; ++y) {
        // Filter byte 0 leaves the samples as they are. i runs on across rows, so a pattern
        // continues instead of restarting on each row.
        rows += '\0';
        for (int k = 0; k < width * samples_per_pixel; ++k, ++i) {
            const guint32 value = samples(i);
            if (bytes_per_sample == 2)
                rows += char(value >> 8);
            rows += char(value);
        }
    }
    return rows;
}

} // namespace

std::string write_png_bytes(const std::string &file, guint32 width, guint32 height, int bit_depth,
                            int colour_type, const std::string &rows, const std::string &palette,
                            const std::string &icc_profile)
{
    std::string png = SIGNATURE + header_chunk(width, height, bit_depth, colour_type);
    // iCCP and PLTE must both precede IDAT. The iCCP data is the profile's name, a terminating
    // zero, compression method 0, and then the zlib stream.
    if (!icc_profile.empty())
        png += chunk("iCCP", std::string("ICC profile\0\0", 13) + zlib_stored(icc_profile));
    if (!palette.empty())
        png += chunk("PLTE", palette);
    write_text(file, png + chunk("IDAT", zlib_stored(rows)) + chunk("IEND", ""));
    return file;
}

std::string write_png_form(const std::string &file, int width, int height, PngForm form,
                           const std::string &icc_profile)
{
    const guint32 w = guint32(width), h = guint32(height);
    switch (form) {
    case PngForm::grey:
        return write_png_bytes(file, w, h, 8, 0,
                               rows_of(width, height, 1, 1, [](int i) { return 100 + i % 120; }), "",
                               icc_profile);
    case PngForm::rgb16: {
        // i / 3 is the pixel index. Red rises by 10 per pixel from 40000 and wraps every 2000
        // pixels, so it stays below 60000. Only the grey form passes the profile on.
        const auto sample = [](int i) {
            const guint32 red = 40000 + 10 * (i / 3 % 2000);
            return i % 3 == 0 ? red : i % 3 == 1 ? 30000u : 20000u;
        };
        return write_png_bytes(file, w, h, 16, 2, rows_of(width, height, 3, 2, sample));
    }
    case PngForm::palette:
        return write_png_bytes(file, w, h, 8, 3, rows_of(width, height, 1, 1, [](int i) { return i % 4; }),
                               std::string("\xd6\xa0\x82\xc8\x96\x78\x3c\x5a\x8c\x1e\x1e\x1e", 12));
    }
    // Reached only for a value outside the enum, and then no file is written.
    return file;
}

std::string write_png_header_only(const std::string &file, guint32 width, guint32 height)
{
    write_text(file, SIGNATURE + header_chunk(width, height, 8, 2));
    return file;
}

std::string write_interlaced_png(const std::string &file, const GdkPixbuf *picture)
{
    const ImageView view = image_view(picture);
    // Adam7: each pass's first column and row and its steps.
    constexpr int PASSES[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::string rows;
    // A pass whose first column lies past the width has no pixels, so it gets no filter bytes
    // either. A pass whose first row lies below the height adds nothing, because its row loop
    // never runs.
    for (const auto &[x0, y0, dx, dy] : PASSES) {
        if (x0 >= view.width)
            continue;
        for (int y = y0; y < view.height; y += dy) {
            rows += '\0';
            for (int x = x0; x < view.width; x += dx)
                rows.append(reinterpret_cast<const char *>(view.row(y) + x * view.channels), 3);
        }
    }
    const std::string png = SIGNATURE + header_chunk(guint32(view.width), guint32(view.height), 8, 2, 1) +
                            chunk("IDAT", zlib_stored(rows)) + chunk("IEND", "");
    write_text(file, png);
    return file;
}
