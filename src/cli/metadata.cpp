/*
 * Puts the input photograph's colour profile, EXIF and XMP into an already encoded retouched
 * picture held in memory. embed_metadata chooses by the saved type. For png it splices a
 * hand-built iCCP chunk in after the header chunk. Every other type goes through exiv2: EXIF and
 * XMP are copied from the photograph named by exif_source, with orientation and pixel dimensions
 * updated, the ICC profile is set, and the rewritten bytes replace the encoded ones.
 * start_metadata must run before any embedding and stop_metadata after the last, and any exception
 * becomes a GError.
 */
#include "cli/metadata.h"

#include <cstring>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

namespace {

// Sets a tag only where the photograph has it.
template <typename Key, typename Data, typename Value>
void update_if_present(Data &data, const char *key, Value value)
{
    // A tag the photograph lacks is left absent, not added.
    auto found = data.findKey(Key(key));
    if (found != data.end())
        *found = value;
}

// The EXIF and XMP of the JPEG photograph, describing the retouched picture.
void copy_exif_and_xmp(const PictureMetadata &metadata, Exiv2::Image &retouched)
{
    // Only a JPEG photograph's EXIF and XMP are copied; from any other source nothing is taken.
    if (Exiv2::ImageFactory::getType(metadata.exif_source) != Exiv2::ImageType::jpeg)
        return;
    auto photograph = Exiv2::ImageFactory::open(metadata.exif_source);
    photograph->readMetadata();
    Exiv2::ExifData exif = photograph->exifData();
    Exiv2::XmpData xmp = photograph->xmpData();
    // With metadata.upright set, orientation becomes 1 (no turn) in both EXIF and XMP, so that
    // viewers do not turn the picture again.
    if (metadata.upright) {
        update_if_present<Exiv2::ExifKey>(exif, "Exif.Image.Orientation", uint16_t(1));
        update_if_present<Exiv2::XmpKey>(xmp, "Xmp.tiff.Orientation", "1");
    }
    // The retouched picture's dimensions replace the photograph's: as numbers in EXIF, as text in
    // XMP.
    update_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelXDimension", uint32_t(metadata.width));
    update_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelYDimension", uint32_t(metadata.height));
    update_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelXDimension", std::to_string(metadata.width));
    update_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelYDimension", std::to_string(metadata.height));
    // The photograph's embedded thumbnail would show the unretouched picture, so it is removed
    // rather than carried over.
    Exiv2::ExifThumb(exif).erase();
    retouched.setExifData(exif);
    retouched.setXmpData(xmp);
}

// The decoded bytes go into a std::string, which may hold NUL bytes, and GLib's buffer is freed.
std::string decode_base64(const std::string &text)
{
    gsize size = 0;
    guchar *bytes = g_base64_decode(text.c_str(), &size);
    std::string decoded(reinterpret_cast<const char *>(bytes), size);
    g_free(bytes);
    return decoded;
}

void set_colour_profile(const std::string &icc_profile, Exiv2::Image &retouched)
{
    const std::string bytes = decode_base64(icc_profile);
    Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(bytes.data()), long(bytes.size()));
    // false skips exiv2's validity test of the profile.
    retouched.setIccProfile(profile, false);
}

std::string big_endian(uLong value)
{
    // Four bytes, most significant first, as PNG stores lengths and CRCs: 0x0000012C gives 00 00
    // 01 2C.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The PNG iCCP chunk: a keyword, compression method 0, the zlib-compressed profile.
std::string png_profile_chunk(const std::string &icc_profile)
{
    const std::string profile = decode_base64(icc_profile);
    // compressBound gives the worst case; compress2 lowers size to the real length, so the buffer
    // is cut to it afterwards.
    uLongf size = compressBound(uLong(profile.size()));
    std::string compressed(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &size,
                  reinterpret_cast<const Bytef *>(profile.data()), uLong(profile.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    compressed.resize(size);
    // The body starts with the type "iCCP" so that the CRC covers it; the two zero bytes are the
    // keyword's terminator and compression method 0.
    const std::string body = std::string("iCCP") + "ICC profile" + std::string(2, '\0') + compressed;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    // The length counts the data after the type: a 100-byte compressed profile makes a body of 4 +
    // 11 + 2 + 100 = 117 bytes and a length of 113.
    return big_endian(uLong(body.size() - 4)) + body + big_endian(crc);
}

// GdkPixbuf's PNG saver refuses an RGB profile and exiv2 writes it without a keyword, which
// readers reject; so the chunk goes in here, right after the header chunk.
void add_png_profile(const std::string &icc_profile, FileData &encoded)
{
    // The 8-byte PNG signature, then the header chunk: 4 length, 4 type, 13 data and 4 CRC bytes,
    // 33 bytes in all.
    constexpr std::size_t AFTER_HEADER = 8 + 4 + 4 + 13 + 4;
    const std::string chunk = png_profile_chunk(icc_profile);
    const gsize size = encoded.size + chunk.size();
    gchar *bytes = static_cast<gchar *>(g_try_malloc(size));
    // A buffer shorter than signature and header chunk is refused like a failed allocation;
    // embed_metadata turns either into its GError.
    if (!bytes || encoded.size < AFTER_HEADER)
        throw std::bad_alloc();
    std::memcpy(bytes, encoded.bytes.get(), AFTER_HEADER);
    std::memcpy(bytes + AFTER_HEADER, chunk.data(), chunk.size());
    std::memcpy(bytes + AFTER_HEADER + chunk.size(), encoded.bytes.get() + AFTER_HEADER,
                encoded.size - AFTER_HEADER);
    // The FileData now owns the new buffer, and reset releases the old one.
    encoded.bytes.reset(bytes);
    encoded.size = size;
}

void take_bytes(Exiv2::BasicIo &io, FileData &encoded)
{
    io.open();
    const Exiv2::DataBuf data = io.read(long(io.size()));
    io.close();
    // What exiv2 wrote is copied into a GLib buffer that the FileData then owns in place of the
    // encoded bytes.
    gchar *bytes = static_cast<gchar *>(g_try_malloc(std::size_t(data.size_)));
    if (!bytes)
        throw std::bad_alloc();
    std::memcpy(bytes, data.pData_, std::size_t(data.size_));
    encoded.bytes.reset(bytes);
    encoded.size = gsize(data.size_);
}

void embed_in_jpeg(FileData &encoded, const PictureMetadata &metadata)
{
    auto retouched = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.bytes.get()),
                                               long(encoded.size));
    // Reading first makes writeMetadata start from what the encoded bytes already hold.
    retouched->readMetadata();
    if (!metadata.exif_source.empty())
        copy_exif_and_xmp(metadata, *retouched);
    if (!metadata.icc_profile.empty())
        set_colour_profile(metadata.icc_profile, *retouched);
    retouched->writeMetadata();
    // writeMetadata rewrote the picture inside exiv2's io; those bytes become the encoded picture.
    take_bytes(retouched->io(), encoded);
}

} // namespace

void start_metadata()
{
    // Mutes exiv2's log messages and initialises its XMP parser once, before any picture is
    // embedded.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
}

void stop_metadata()
{
    Exiv2::XmpParser::terminate();
}

bool has_metadata_for(const PictureMetadata &metadata, const std::string &type)
{
    // Whether embed_metadata has anything to do: PNG takes only the profile, JPEG the profile or
    // EXIF and XMP, any other type nothing.
    return (type == "png" && !metadata.icc_profile.empty()) ||
           (type == "jpeg" && (!metadata.icc_profile.empty() || !metadata.exif_source.empty()));
}

bool embed_metadata(FileData &encoded, const std::string &type, const PictureMetadata &metadata,
                    GError **error)
{
    try {
        if (type == "png")
            add_png_profile(metadata.icc_profile, encoded);
        else
            embed_in_jpeg(encoded, metadata);
        return true;
    } catch (const std::exception &problem) {
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                    "cannot keep the colour profile, EXIF and XMP (--strip writes the picture without "
                    "them): %s",
                    problem.what());
        return false;
    }
}
