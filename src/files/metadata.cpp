#include "files/metadata.h"

#include <cstring>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

namespace {

// Sets a tag only where the photograph has it.
template <typename Key, typename Data, typename Value>
void update_if_present(Data &data, const char *key, Value value)
{
    auto found = data.findKey(Key(key));
    if (found != data.end())
        *found = value;
}

// The EXIF and XMP of the JPEG photograph, describing the retouched picture.
void copy_exif_and_xmp(const PictureMetadata &metadata, Exiv2::Image &retouched)
{
    if (Exiv2::ImageFactory::getType(metadata.exif_source) != Exiv2::ImageType::jpeg)
        return;
    auto photograph = Exiv2::ImageFactory::open(metadata.exif_source);
    photograph->readMetadata();
    Exiv2::ExifData exif = photograph->exifData();
    Exiv2::XmpData xmp = photograph->xmpData();
    if (metadata.upright) {
        update_if_present<Exiv2::ExifKey>(exif, "Exif.Image.Orientation", uint16_t(1));
        update_if_present<Exiv2::XmpKey>(xmp, "Xmp.tiff.Orientation", "1");
    }
    update_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelXDimension", uint32_t(metadata.width));
    update_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelYDimension", uint32_t(metadata.height));
    update_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelXDimension", std::to_string(metadata.width));
    update_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelYDimension", std::to_string(metadata.height));
    Exiv2::ExifThumb(exif).erase();
    retouched.setExifData(exif);
    retouched.setXmpData(xmp);
}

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
    retouched.setIccProfile(profile, false);
}

std::string big_endian(uLong value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The PNG iCCP chunk: a keyword, compression method 0, the zlib-compressed profile.
std::string png_profile_chunk(const std::string &icc_profile)
{
    const std::string profile = decode_base64(icc_profile);
    uLongf size = compressBound(uLong(profile.size()));
    std::string compressed(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &size,
                  reinterpret_cast<const Bytef *>(profile.data()), uLong(profile.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    compressed.resize(size);
    const std::string body = std::string("iCCP") + "ICC profile" + std::string(2, '\0') + compressed;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    return big_endian(uLong(body.size() - 4)) + body + big_endian(crc);
}

constexpr std::size_t AFTER_HEADER = 8 + 4 + 4 + 13 + 4;

// GdkPixbuf's PNG saver refuses an RGB profile and exiv2 writes it without a keyword, which
// readers reject; so the chunk goes in here, right after the header chunk, as the PNG passes on
// to `sink`.
ByteSink inserting_after_header(std::string chunk, const ByteSink &sink)
{
    return [chunk = std::move(chunk), &sink, passed = std::size_t(0)](const char *bytes, gsize size,
                                                                       GError **error) mutable {
        const std::size_t before = passed;
        passed += size;
        if (before >= AFTER_HEADER || passed < AFTER_HEADER)
            return sink(bytes, size, error);
        const gsize head = AFTER_HEADER - before;
        return sink(bytes, head, error) && sink(chunk.data(), chunk.size(), error) &&
               sink(bytes + head, size - head, error);
    };
}

void add_png_profile(const std::string &icc_profile, FileData &encoded)
{
    if (encoded.size < AFTER_HEADER)
        throw std::bad_alloc();
    std::string png;
    const ByteSink append = [&png](const char *bytes, gsize size, GError **) {
        png.append(bytes, size);
        return true;
    };
    inserting_after_header(png_profile_chunk(icc_profile), append)(encoded.bytes.get(), encoded.size, nullptr);
    gchar *bytes = static_cast<gchar *>(g_try_malloc(png.size()));
    if (!bytes)
        throw std::bad_alloc();
    std::memcpy(bytes, png.data(), png.size());
    encoded.bytes.reset(bytes);
    encoded.size = png.size();
}

void take_bytes(Exiv2::BasicIo &io, FileData &encoded)
{
    io.open();
    const Exiv2::DataBuf data = io.read(long(io.size()));
    io.close();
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
    retouched->readMetadata();
    if (!metadata.exif_source.empty())
        copy_exif_and_xmp(metadata, *retouched);
    if (!metadata.icc_profile.empty())
        set_colour_profile(metadata.icc_profile, *retouched);
    retouched->writeMetadata();
    take_bytes(retouched->io(), encoded);
}

} // namespace

void start_metadata()
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
}

void stop_metadata()
{
    Exiv2::XmpParser::terminate();
}

bool has_metadata_for(const PictureMetadata &metadata, const std::string &type)
{
    return (type == "png" && !metadata.icc_profile.empty()) ||
           (type == "jpeg" && (!metadata.icc_profile.empty() || !metadata.exif_source.empty()));
}

namespace {

bool metadata_failed(const std::exception &problem, GError **error)
{
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                "cannot keep the colour profile, EXIF and XMP (--strip writes the picture without them): %s",
                problem.what());
    return false;
}

} // namespace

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
        return metadata_failed(problem, error);
    }
}

namespace {

std::vector<SaveOption> save_options(const RetouchedOutput &output)
{
    std::vector<SaveOption> options;
    if (output.type == "jpeg")
        options.push_back({"quality", std::to_string(output.quality)});
    // PNG and JPEG get their profile through embed_metadata: GdkPixbuf's PNG saver refuses an RGB
    // profile, and the JPEG's must survive the EXIF being written.
    if (output.type == "tiff" && !output.metadata.icc_profile.empty() && !output.strip)
        options.push_back({"icc-profile", output.metadata.icc_profile});
    return options;
}

// exiv2 rewrites a JPEG's metadata in memory, so the encoded JPEG is kept whole, which is small
// beside the picture.
bool write_jpeg_with_metadata(const GdkPixbuf *retouched, const RetouchedOutput &output, const ByteSink &sink,
                              EncodeStep &failed_step, GError **error)
{
    FileData encoded;
    if (!encode_image(retouched, output.type.c_str(), save_options(output), encoded, error))
        return false;
    failed_step = EncodeStep::metadata;
    if (!embed_metadata(encoded, output.type, output.metadata, error))
        return false;
    failed_step = EncodeStep::encoding;
    return sink(encoded.bytes.get(), encoded.size, error);
}

bool write_png_with_profile(const GdkPixbuf *retouched, const RetouchedOutput &output, const ByteSink &sink,
                            EncodeStep &failed_step, GError **error)
{
    std::string chunk;
    try {
        chunk = png_profile_chunk(output.metadata.icc_profile);
    } catch (const std::exception &problem) {
        failed_step = EncodeStep::metadata;
        return metadata_failed(problem, error);
    }
    return encode_image_to(retouched, "png", save_options(output), inserting_after_header(std::move(chunk), sink),
                           error);
}

} // namespace

bool write_retouched_picture(const GdkPixbuf *picture, const RetouchedOutput &output, const ByteSink &sink,
                             EncodeStep &failed_step, GError **error)
{
    failed_step = EncodeStep::encoding;
    const PixbufPtr written = picture_for_type(picture, output.type);
    if (!written) {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOMEM, "not enough memory to flatten the picture");
        return false;
    }
    const GdkPixbuf *retouched = written.get();
    if (output.strip || !has_metadata_for(output.metadata, output.type))
        return encode_image_to(retouched, output.type.c_str(), save_options(output), sink, error);
    if (output.type == "png")
        return write_png_with_profile(retouched, output, sink, failed_step, error);
    return write_jpeg_with_metadata(retouched, output, sink, failed_step, error);
}
