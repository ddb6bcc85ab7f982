/*
 * Carries a photograph's colour profile, EXIF and XMP into the encoded retouched picture. The tags
 * are read again from metadata.exif_source and trimmed: damaged blocks, extended XMP and the
 * thumbnail are left out, with a note where the reader should know. Orientation and pixel sizes
 * are then updated to fit the new pixels. A PNG gets iCCP and eXIf chunks spliced in after its
 * header chunk as it streams to the sink, while a JPEG is encoded whole into memory and rewritten
 * by exiv2. write_encoded_picture picks the path, and failed_step records which stage a failure
 * belongs to.
 */
#include "files/metadata.h"

#include <algorithm>
#include <cstring>

#include "files/stored_picture.h"

#include <exiv2/exiv2.hpp>
#include <zlib.h>

namespace {

// Sets a tag only where the photograph has it.
template <typename Key, typename Data, typename Value>
void update_if_present(Data &data, const char *key, Value value)
{
    // Only the first datum with the key is updated; a duplicate further on keeps its old value.
    auto found = data.findKey(Key(key));
    if (found != data.end())
        *found = value;
}

// The photograph's EXIF and XMP as they will describe the retouched picture.
struct CarriedTags {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
};

// The first EXIF block that can be read; the ones before it are left out with a note.
void take_exif(const StoredPicture &stored, Exiv2::ExifData &exif, std::vector<std::string> &notes)
{
    for (const std::string &block : stored.exif_blocks) {
        try {
            // Every block decodes into the same `exif`, which is cleared after a failure so that
            // the next block starts empty.
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(block.data()),
                                      uint32_t(block.size()));
            // Comparing addresses tells whether the block that decoded is the first one.
            if (&block != &stored.exif_blocks.front())
                notes.push_back("a damaged EXIF block of it is left out");
            return;
        } catch (const std::exception &) {
            exif.clear();
        }
    }
    // Reached only when no block decoded, so `exif` is empty here.
    if (!stored.exif_blocks.empty())
        notes.push_back("its EXIF cannot be read and is left out");
}

// The main XMP packet; extended XMP, over 64 kB, does not fit in one segment and is left out
// together with the main packet's pointer to it.
void take_xmp(const StoredPicture &stored, Exiv2::XmpData &xmp, std::vector<std::string> &notes)
{
    // A non-zero result from the parser means the packet could not be read.
    if (!stored.xmp.empty() && Exiv2::XmpParser::decode(xmp, stored.xmp) != 0) {
        xmp.clear();
        notes.push_back("its XMP cannot be read and is left out");
    }
    // Looked for by name: a key of a namespace exiv2 does not know cannot be made.
    const auto pointer = std::find_if(xmp.begin(), xmp.end(), [](const Exiv2::Xmpdatum &datum) {
        return datum.key() == "Xmp.xmpNote.HasExtendedXMP";
    });
    // Only the first pointer found is erased.
    const bool points_on = pointer != xmp.end();
    if (points_on)
        xmp.erase(pointer);
    if (stored.extended_xmp || points_on)
        notes.push_back("its extended XMP (over 64 kB) is left out");
}

// Every Orientation tag goes: pixels turned upright get one tag saying 1.
void set_upright(Exiv2::ExifData &exif, Exiv2::XmpData &xmp)
{
    const Exiv2::ExifKey orientation("Exif.Image.Orientation");
    bool had = false;
    // The key is searched again after each erase, so every duplicate goes; the single tag is then
    // added back only when the photograph had one.
    for (auto found = exif.findKey(orientation); found != exif.end(); found = exif.findKey(orientation)) {
        exif.erase(found);
        had = true;
    }
    if (had)
        exif[orientation.key()] = uint16_t(1);
    update_if_present<Exiv2::XmpKey>(xmp, "Xmp.tiff.Orientation", "1");
}

// The XMP only where it is written: into a JPEG.
CarriedTags carried_tags(const PictureMetadata &metadata, bool with_xmp, std::vector<std::string> &notes)
{
    CarriedTags tags;
    if (metadata.exif_source.empty())
        return tags;
    // The source file is read again here, not taken from the loaded picture.
    const StoredPicture stored =
        read_stored_picture(metadata.exif_source, picture_format_of(metadata.exif_source));
    take_exif(stored, tags.exif, notes);
    if (with_xmp)
        take_xmp(stored, tags.xmp, notes);
    Exiv2::ExifData &exif = tags.exif;
    Exiv2::XmpData &xmp = tags.xmp;
    if (metadata.upright)
        set_upright(exif, xmp);
    // Sizes are updated only where the photograph already states them; none are added.
    update_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelXDimension", uint32_t(metadata.width));
    update_if_present<Exiv2::ExifKey>(exif, "Exif.Photo.PixelYDimension", uint32_t(metadata.height));
    update_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelXDimension", std::to_string(metadata.width));
    update_if_present<Exiv2::XmpKey>(xmp, "Xmp.exif.PixelYDimension", std::to_string(metadata.height));
    // The embedded thumbnail is removed from the carried EXIF.
    Exiv2::ExifThumb(exif).erase();
    return tags;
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
    // The profile is handed to exiv2 as raw bytes, decoded from the base64 the metadata keeps.
    Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(bytes.data()), long(bytes.size()));
    retouched.setIccProfile(profile, false);
}

std::string big_endian(uLong value)
{
    // Four bytes, most significant first: 300 gives 00 00 01 2C.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string png_chunk(const std::string &type, const std::string &data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    // The length counts the data alone, while the CRC covers the type and the data; 13 bytes of
    // data make a chunk of 4 + 4 + 13 + 4 = 25 bytes.
    return big_endian(uLong(data.size())) + body + big_endian(crc);
}

// The PNG iCCP chunk: a keyword, compression method 0, the zlib-compressed profile.
std::string png_profile_chunk(const std::string &icc_profile)
{
    const std::string profile = decode_base64(icc_profile);
    // compressBound gives the worst-case size, and compress2 lowers `size` to the bytes actually
    // written, hence the resize below.
    uLongf size = compressBound(uLong(profile.size()));
    std::string compressed(size, '\0');
    // A failure is thrown so that embed_metadata's catch turns it into an error.
    if (compress2(reinterpret_cast<Bytef *>(compressed.data()), &size,
                  reinterpret_cast<const Bytef *>(profile.data()), uLong(profile.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    compressed.resize(size);
    // The keyword is followed by its terminating zero byte and then by compression method 0,
    // giving two zero bytes.
    return png_chunk("iCCP", "ICC profile" + std::string(2, '\0') + compressed);
}

// The PNG eXIf chunk: the EXIF in TIFF layout; "" when there is none or it cannot be written.
std::string png_exif_chunk(const Exiv2::ExifData &exif, std::vector<std::string> &notes)
{
    if (exif.empty())
        return "";
    Exiv2::Blob blob;
    try {
        // Encoded in big-endian TIFF layout; an exiv2 failure drops only the EXIF, with a note.
        Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    } catch (const Exiv2::AnyError &) {
        notes.push_back("its EXIF cannot be written and is left out");
        return "";
    }
    return png_chunk("eXIf", std::string(blob.begin(), blob.end()));
}

// What goes into a PNG ahead of its pixels: the colour profile and the EXIF.
std::string png_metadata_chunks(const PictureMetadata &metadata, std::vector<std::string> &notes)
{
    const std::string profile = metadata.icc_profile.empty() ? "" : png_profile_chunk(metadata.icc_profile);
    // The profile chunk comes first, then eXIf; carried_tags is asked for no XMP, so a PNG never
    // carries it.
    return profile + png_exif_chunk(carried_tags(metadata, false, notes).exif, notes);
}

// The PNG signature (8) plus the header chunk's length (4), type (4), 13 bytes of data and CRC
// (4): 33 bytes.
constexpr std::size_t AFTER_HEADER = 8 + 4 + 4 + 13 + 4;

// GdkPixbuf's PNG saver refuses an RGB profile and exiv2 writes it without a keyword, which
// readers reject; so the chunks go in here, right after the header chunk, as the PNG passes on
// to `sink`.
ByteSink inserting_after_header(std::string chunk, const ByteSink &sink)
{
    // `passed` counts the bytes handed on so far, so that the chunks go in exactly once, however
    // the encoder cuts its output.
    return [chunk = std::move(chunk), &sink, passed = std::size_t(0)](const char *bytes, gsize size,
                                                                       GError **error) mutable {
        const std::size_t before = passed;
        passed += size;
        // Pieces lying wholly before or wholly after byte 33 pass unchanged. With 8 bytes passed,
        // a 100-byte piece is split as 25 bytes, then the chunks, then 75 bytes. A piece ending
        // exactly at 33 gets the chunks after it and an empty tail.
        if (before >= AFTER_HEADER || passed < AFTER_HEADER)
            return sink(bytes, size, error);
        const gsize head = AFTER_HEADER - before;
        return sink(bytes, head, error) && sink(chunk.data(), chunk.size(), error) &&
               sink(bytes + head, size - head, error);
    };
}

void add_png_chunks(const std::string &chunks, FileData &encoded)
{
    // A file shorter than the header cannot take the chunks; the throw becomes an error in
    // embed_metadata.
    if (encoded.size < AFTER_HEADER)
        throw std::bad_alloc();
    std::string png;
    const ByteSink append = [&png](const char *bytes, gsize size, GError **) {
        png.append(bytes, size);
        return true;
    };
    // The whole file goes through as one piece, into `png`.
    inserting_after_header(chunks, append)(encoded.bytes.get(), encoded.size, nullptr);
    // The result is copied into glib-allocated memory, as encode_into_memory leaves its bytes.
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
    // The whole of the rewritten image is read back out of exiv2's memory io.
    const Exiv2::DataBuf data = io.read(long(io.size()));
    io.close();
    gchar *bytes = static_cast<gchar *>(g_try_malloc(std::size_t(data.size_)));
    if (!bytes)
        throw std::bad_alloc();
    std::memcpy(bytes, data.pData_, std::size_t(data.size_));
    encoded.bytes.reset(bytes);
    encoded.size = gsize(data.size_);
}

void write_jpeg_metadata(FileData &encoded, const CarriedTags &tags, const std::string &icc_profile)
{
    auto retouched = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.bytes.get()),
                                               long(encoded.size));
    // The existing metadata is read before the EXIF and XMP are replaced wholesale; the profile is
    // replaced only when there is one.
    retouched->readMetadata();
    retouched->setExifData(tags.exif);
    retouched->setXmpData(tags.xmp);
    if (!icc_profile.empty())
        set_colour_profile(icc_profile, *retouched);
    retouched->writeMetadata();
    take_bytes(retouched->io(), encoded);
}

// Tags exiv2 read but cannot write again are left out rather than the picture.
void embed_in_jpeg(FileData &encoded, const PictureMetadata &metadata, std::vector<std::string> &notes)
{
    const CarriedTags tags = carried_tags(metadata, true, notes);
    try {
        write_jpeg_metadata(encoded, tags, metadata.icc_profile);
    } catch (const Exiv2::AnyError &) {
        // With no tags carried, the tags cannot be the cause, so the failure is rethrown.
        // Otherwise one retry without tags keeps the profile, and a second failure propagates.
        if (tags.exif.empty() && tags.xmp.empty())
            throw;
        notes.push_back("its EXIF and XMP cannot be written and are left out");
        write_jpeg_metadata(encoded, CarriedTags{}, metadata.icc_profile);
    }
}

} // namespace

void start_metadata()
{
    // Silences exiv2's log and sets up its XMP parser before any metadata is read; stop_metadata
    // tears the parser down.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
}

void stop_metadata()
{
    Exiv2::XmpParser::terminate();
}

// Only PNG and JPEG are handled here; a TIFF gets its profile through save_options.
bool has_metadata_for(const PictureMetadata &metadata, const std::string &type)
{
    if (type != "png" && type != "jpeg")
        return false;
    if (!metadata.icc_profile.empty())
        return true;
    if (metadata.exif_source.empty())
        return false;
    // Only then is a JPEG encoded whole in memory: most photographs carry EXIF, other pictures not.
    const StoredPicture stored = read_stored_picture(metadata.exif_source, picture_format_of(metadata.exif_source));
    // XMP counts only for a JPEG, since a PNG is written without it.
    return !stored.exif_blocks.empty() || (type == "jpeg" && !stored.xmp.empty());
}

namespace {

bool metadata_failed(const std::exception &problem, GError **error)
{
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                "cannot keep the colour profile, EXIF and XMP (--strip writes the picture without them): %s",
                problem.what());
    // Always false, so that callers can return its result directly.
    return false;
}

} // namespace

bool embed_metadata(FileData &encoded, const std::string &type, const PictureMetadata &metadata,
                    std::vector<std::string> &notes, GError **error)
{
    // Any std::exception, including the bad_alloc thrown above, becomes a GError and a false
    // return.
    try {
        if (type == "png")
            add_png_chunks(png_metadata_chunks(metadata, notes), encoded);
        else
            embed_in_jpeg(encoded, metadata, notes);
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

// The whole encoded file in memory.
bool encode_into_memory(const PictureEncoder &encode, FileData &encoded, GError **error)
{
    GByteArray *bytes = g_byte_array_new();
    const ByteSink append = [bytes](const char *data, gsize size, GError **) {
        g_byte_array_append(bytes, reinterpret_cast<const guint8 *>(data), guint(size));
        return true;
    };
    // `encoded` takes the bytes even when encoding fails.
    const bool done = encode(append, error);
    encoded.size = bytes->len;
    // Freeing with FALSE hands the array's data over to `encoded` instead of freeing it.
    encoded.bytes.reset(reinterpret_cast<gchar *>(g_byte_array_free(bytes, FALSE)));
    return done;
}

// exiv2 rewrites a JPEG's metadata in memory, so the encoded JPEG is kept whole, which is small
// beside the picture.
bool write_jpeg_with_metadata(const PictureEncoder &encode, const RetouchedOutput &output,
                              const ByteSink &sink, EncodeStep &failed_step, std::vector<std::string> &notes,
                              GError **error)
{
    FileData encoded;
    if (!encode_into_memory(encode, encoded, error))
        return false;
    // failed_step is metadata only while the tags are embedded, and goes back to encoding for the
    // final write.
    failed_step = EncodeStep::metadata;
    if (!embed_metadata(encoded, output.type, output.metadata, notes, error))
        return false;
    failed_step = EncodeStep::encoding;
    return sink(encoded.bytes.get(), encoded.size, error);
}

bool write_png_with_metadata(const PictureEncoder &encode, const RetouchedOutput &output, const ByteSink &sink,
                             EncodeStep &failed_step, std::vector<std::string> &notes, GError **error)
{
    std::string chunks;
    try {
        // The chunks are built before encoding starts, so a metadata failure is reported before
        // any byte reaches `sink`.
        chunks = png_metadata_chunks(output.metadata, notes);
    } catch (const std::exception &problem) {
        failed_step = EncodeStep::metadata;
        return metadata_failed(problem, error);
    }
    return encode(inserting_after_header(std::move(chunks), sink), error);
}

} // namespace

PictureEncoder rows_encoder(const RowPull &next_row, int width, int height, int channels,
                            const RetouchedOutput &output)
{
    // Every type but jpeg is encoded as PNG rows; next_row is copied into the encoder.
    if (output.type == "jpeg")
        return [=, quality = output.quality](const ByteSink &sink, GError **error) {
            return encode_jpeg_rows(next_row, width, height, channels, quality, sink, error);
        };
    return [=](const ByteSink &sink, GError **error) {
        return encode_png_rows(next_row, width, height, channels, sink, error);
    };
}

bool write_encoded_picture(const PictureEncoder &encode, const RetouchedOutput &output, const ByteSink &sink,
                           EncodeStep &failed_step, std::vector<std::string> &notes, GError **error)
{
    // Encoding is the step blamed unless a metadata stage moves failed_step on.
    failed_step = EncodeStep::encoding;
    // Stripped output, or output with nothing to keep, is encoded straight into `sink`.
    if (output.strip || !has_metadata_for(output.metadata, output.type))
        return encode(sink, error);
    if (output.type == "png")
        return write_png_with_metadata(encode, output, sink, failed_step, notes, error);
    return write_jpeg_with_metadata(encode, output, sink, failed_step, notes, error);
}

bool write_retouched_picture(const GdkPixbuf *retouched, const RetouchedOutput &output, const ByteSink &sink,
                             EncodeStep &failed_step, std::vector<std::string> &notes, GError **error)
{
    if (encoded_in_rows(output.type)) {
        const ImageView view = image_view(retouched);
        int y = 0;
        // `y` and `view` are captured by reference, so the encoder must run within this call,
        // reading rows top to bottom once from row 0.
        const RowPull next_row = [&] { return view.row(y++); };
        return write_encoded_picture(rows_encoder(next_row, view.width, view.height, view.channels, output),
                                     output, sink, failed_step, notes, error);
    }
    // Types not encoded in rows go through GdkPixbuf's saver, with the options save_options gives.
    const PictureEncoder saver = [&](const ByteSink &into, GError **saver_error) {
        return encode_image_to(retouched, output.type.c_str(), save_options(output), into, saver_error);
    };
    return write_encoded_picture(saver, output, sink, failed_step, notes, error);
}
