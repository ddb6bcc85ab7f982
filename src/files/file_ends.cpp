#include "files/file_ends.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <glib.h>
#include <glib/gstdio.h>

namespace {

std::uint32_t big_endian_32(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// Walks the chunks by their lengths, which costs a seek each, up to IEND.
bool png_reaches_iend(const std::string &file)
{
    std::FILE *stream = g_fopen(file.c_str(), "rb");
    if (!stream)
        return true; // what cannot be read again was read once; the decoder has judged it
    bool reached = false;
    unsigned char header[8];
    if (std::fread(header, 1, 8, stream) == 8)
        while (std::fread(header, 1, 8, stream) == 8) {
            if (std::memcmp(header + 4, "IEND", 4) == 0) {
                reached = true;
                break;
            }
            // The chunk's data and its CRC; a seek past the end shows as a short read next.
            if (std::fseek(stream, long(big_endian_32(header)) + 4, SEEK_CUR) != 0)
                break;
        }
    std::fclose(stream);
    return reached;
}

bool is_standalone_marker(unsigned char marker)
{
    return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

// From the segment at `at` on: segments are skipped by their lengths (so that a thumbnail's own
// markers inside APP1 are never read as the picture's), and after each start of scan the
// entropy-coded data is passed up to the next marker.  True on reaching the end-of-image marker.
bool jpeg_reaches_eoi(const unsigned char *bytes, std::size_t size)
{
    std::size_t at = 2;
    while (at + 1 < size) {
        if (bytes[at] != 0xff)
            return false;
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xff) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0xd9)
            return true;
        if (is_standalone_marker(marker)) {
            at += 2;
            continue;
        }
        if (at + 3 >= size)
            return false;
        at += 2 + (std::size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (marker != 0xda)
            continue;
        // Entropy-coded data: 0xff is followed by 0x00 (a stuffed byte) or a restart marker
        // inside it; any other marker ends it.
        while (at + 1 < size && !(bytes[at] == 0xff && bytes[at + 1] != 0x00 && !is_standalone_marker(bytes[at + 1])))
            ++at;
    }
    return false;
}

} // namespace

bool file_reaches_its_end(const std::string &file, const std::string &format)
{
    if (format == "png")
        return png_reaches_iend(file);
    if (format != "jpeg")
        return true;
    gchar *contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &size, nullptr))
        return true;
    const auto *bytes = reinterpret_cast<const unsigned char *>(contents);
    const bool reached = size < 2 || bytes[0] != 0xff || bytes[1] != 0xd8 || jpeg_reaches_eoi(bytes, size);
    g_free(contents);
    return reached;
}
