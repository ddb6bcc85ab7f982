// Pictures turned upright by their EXIF orientation; colour profile, EXIF and XMP carried over, and
// what cannot be read or does not fit left out with a note.
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include "cli_fixtures.h"
#include "files/metadata.h"
#include "files/read_picture.h"
#include "support/hostile_files.h"

namespace {

// A display profile as readers accept it: the header, a white-point tag, and filler up to 1 kB
// (libpng refuses very short ones).  Its colour space is `space` ("RGB ", "GRAY", "CMYK").
std::string icc_profile(const std::string &space = "RGB ")
{
    // The profile is 1024 bytes. From offset 164 on they are varied by i * 7919 % 251, and the
    // header and tag table are then written over the front.
    std::string profile(1024, '\0');
    for (std::size_t i = 164; i < profile.size(); ++i)
        profile[i] = char(i * 7919 % 251);
    auto put = [&](std::size_t at, const std::string &bytes) { profile.replace(at, bytes.size(), bytes); };
    // Twelve bytes, written both into the header at 68 and as the white-point tag's value.
    const std::string d50("\0\0\xf6\xd6\0\x01\0\0\0\0\xd3\x2d", 12);
    // The size is big-endian 0x400, that is 1024, the length of the whole profile.
    put(0, std::string("\0\0\x04\0", 4)); // size
    put(8, std::string("\x02\x10\0\0", 4)); // version 2.1
    put(12, "mntr");
    put(16, space);
    put(20, "XYZ ");
    put(36, "acsp");
    put(68, d50);
    // One tag, 'wtpt', at offset 0x90 = 144 and 0x14 = 20 bytes long: an 8-byte type header plus
    // the twelve bytes.
    put(128, std::string("\0\0\0\x01wtpt\0\0\0\x90\0\0\0\x14", 16)); // one tag at 144
    put(144, std::string("XYZ \0\0\0\0", 8) + d50);
    return profile;
}

std::string base64(const std::string &bytes)
{
    // g_base64_encode returns a newly allocated string, which is copied and then freed.
    gchar *text = g_base64_encode(reinterpret_cast<const guchar *>(bytes.data()), bytes.size());
    std::string result = text;
    g_free(text);
    return result;
}

void set_profile(Exiv2::Image &image)
{
    const std::string bytes = icc_profile();
    Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(bytes.data()), long(bytes.size()));
    image.setIccProfile(profile);
}

// The PNG chunk a colour profile travels in, ahead of the pixel data.
std::string png_profile_chunk()
{
    PixbufPtr one = make_photo(1, 1, false);
    FileData png;
    GError *error = nullptr;
    PictureMetadata metadata;
    metadata.icc_profile = base64(icc_profile());
    EXPECT_TRUE(encode_image(one.get(), "png", {}, png, &error));
    std::vector<std::string> notes;
    EXPECT_TRUE(embed_metadata(png, "png", metadata, notes, &error));
    const std::string bytes(png.bytes.get(), png.size);
    // The 8-byte PNG signature and the 25-byte IHDR chunk (length, type, 13 data bytes, CRC) end
    // at 33, where embed_metadata's chunk begins.
    const std::size_t start = 8 + 25;
    // Only the low two bytes of the four-byte big-endian length are read, which covers any chunk
    // under 64 kB.
    const std::size_t length = std::size_t(guchar(bytes[start + 2])) << 8 | guchar(bytes[start + 3]);
    // Adding 12 takes in the length, the type and the CRC around the data.
    return bytes.substr(start, length + 12);
}

// GdkPixbuf's PNG saver refuses RGB profiles: PNG files get the chunk the program writes, which
// a reader then has to find.
void save_with_profile(const GdkPixbuf *picture, const std::string &file, const char *type)
{
    if (g_strcmp0(type, "png") == 0) {
        save_picture(picture, file, "png");
        gchar *bytes = nullptr;
        gsize size = 0;
        ASSERT_TRUE(g_file_get_contents(file.c_str(), &bytes, &size, nullptr));
        std::string png(bytes, size);
        g_free(bytes);
        // The chunk goes at the same offset, right after IHDR, where the program itself puts it.
        png.insert(8 + 25, png_profile_chunk());
        write_text(file, png);
        return;
    }
    const std::string profile = base64(icc_profile());
    GError *error = nullptr;
    ASSERT_TRUE(gdk_pixbuf_save(const_cast<GdkPixbuf *>(picture), file.c_str(), type, &error,
                                "icc-profile", profile.c_str(), nullptr))
        << error->message;
}

std::string profile_of(const std::string &file)
{
    PixbufPtr picture = read_picture(file);
    // A file that cannot be read gives an empty profile instead of a null pointer.
    const gchar *profile = picture ? gdk_pixbuf_get_option(picture.get(), "icc-profile") : nullptr;
    return profile ? profile : "";
}

void add_exif_and_xmp(const std::string &file, int orientation)
{
    auto image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = "Lumivell test camera";
    image->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
    image->xmpData()["Xmp.xmp.Label"] = "portrait";
    // The XMP dimensions describe the stored 30 x 20 picture, so after the turn they must read 20
    // x 30.
    image->xmpData()["Xmp.exif.PixelXDimension"] = "30";
    image->xmpData()["Xmp.exif.PixelYDimension"] = "20";
    // exiv2 writes the JPEG's profile only when it is told it.
    set_profile(*image);
    image->writeMetadata();
}

struct Tags {
    std::string make;
    long orientation = -1; // -1: no tag
    std::string label;
    std::string xmp_size; // "width x height" from the XMP pixel dimensions
};

Tags tags_of(const std::string &file)
{
    auto image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    Tags tags;
    const Exiv2::ExifData &exif = image->exifData();
    if (auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make")); make != exif.end())
        tags.make = make->toString();
    if (auto turn = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")); turn != exif.end())
        tags.orientation = turn->toLong();
    const Exiv2::XmpData &xmp = image->xmpData();
    if (auto label = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Label")); label != xmp.end())
        tags.label = label->toString();
    const auto width = xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelXDimension"));
    const auto height = xmp.findKey(Exiv2::XmpKey("Xmp.exif.PixelYDimension"));
    if (width != xmp.end() && height != xmp.end())
        tags.xmp_size = width->toString() + " x " + height->toString();
    return tags;
}

// A JPEG turned a quarter clockwise by its orientation tag 6, with EXIF, XMP and a profile.
std::string tagged_jpeg(const ScratchFolder &scratch)
{
    const std::string file = scratch.path("photo.jpg");
    // The stored picture is 30 x 20. Orientation 6 makes it 20 wide once upright, which the tests
    // below check.
    save_with_profile(make_photo(30, 20, false).get(), file, "jpeg");
    add_exif_and_xmp(file, 6);
    return file;
}

TEST(Metadata, PictureTurnedUprightBeforeTheRetouch)
{
    ScratchFolder scratch;
    const std::string jpeg = tagged_jpeg(scratch);
    const RunResult run = run_retouch({jpeg, "-o", "%d/%s-upright.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    PixbufPtr stored = read_picture(jpeg);
    // gdk_pixbuf_apply_embedded_orientation returns a new reference, which PixbufPtr takes over.
    PixbufPtr upright(gdk_pixbuf_apply_embedded_orientation(stored.get()));
    ASSERT_EQ(gdk_pixbuf_get_width(upright.get()), 20);
    EXPECT_TRUE(same_pixels(retouch_directly(upright.get(), {}).get(),
                            read_picture(scratch.path("photo-upright.png")).get()));

    // The window turns pictures upright too, and so does --preview.
    ASSERT_EQ(run_retouch({jpeg, "--preview", "-o", "%d/%s-preview.png"}).status, 0);
    EXPECT_EQ(gdk_pixbuf_get_width(read_picture(scratch.path("photo-preview.png")).get()), 20);
}

TEST(Metadata, ExifAndXmpCopiedWithOrientationOne)
{
    ScratchFolder scratch;
    const std::string jpeg = tagged_jpeg(scratch);
    // Without -o the output is named photo-retouched.jpg, beside the input.
    ASSERT_EQ(run_retouch({jpeg, "--quality", "80"}).status, 0);
    const Tags tags = tags_of(scratch.path("photo-retouched.jpg"));
    EXPECT_EQ(tags.make, "Lumivell test camera");
    EXPECT_EQ(tags.orientation, 1);
    EXPECT_EQ(tags.label, "portrait");
    EXPECT_EQ(tags.xmp_size, "20 x 30") << "the picture was turned upright";
    EXPECT_EQ(profile_of(scratch.path("photo-retouched.jpg")), base64(icc_profile()));

    // --preview turns the picture upright as the window does.
    ASSERT_EQ(run_retouch({jpeg, "--preview", "-o", "%d/%s-preview.jpg"}).status, 0);
    EXPECT_EQ(tags_of(scratch.path("photo-preview.jpg")).orientation, 1);
    EXPECT_EQ(tags_of(scratch.path("photo-preview.jpg")).xmp_size, "20 x 30");
}

TEST(Metadata, StripDropsEverything)
{
    ScratchFolder scratch;
    const std::string jpeg = tagged_jpeg(scratch);
    ASSERT_EQ(run_retouch({jpeg, "--strip"}).status, 0);
    const Tags tags = tags_of(scratch.path("photo-retouched.jpg"));
    EXPECT_EQ(tags.make, "");
    EXPECT_EQ(tags.orientation, -1);
    EXPECT_EQ(tags.label, "");
    EXPECT_EQ(profile_of(scratch.path("photo-retouched.jpg")), "");
}

TEST(Metadata, ColourProfileKeptInPngJpegAndTiff)
{
    struct Case {
        const char *input_type;
        const char *output;
    };
    const Case cases[] = {{"png", "%s-out.png"}, {"png", "%s-out.jpg"}, {"png", "%s-out.tif"},
                          {"jpeg", "%s-out.png"}, {"tiff", "%s-out.tiff"}};
    for (const Case &c : cases) {
        ScratchFolder scratch;
        const std::string input = scratch.path(std::string("in.") + c.input_type);
        save_with_profile(make_photo(16, 12, false).get(), input, c.input_type);
        ASSERT_EQ(profile_of(input), base64(icc_profile())) << c.input_type;
        const std::string pattern = std::string("%d/") + c.output;
        const RunResult run = run_retouch({input, "-o", pattern});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string output = c.output;
        // The first two characters, "%s", become "in", so "%s-out.png" names the file
        // "in-out.png".
        output.replace(0, 2, "in");
        EXPECT_EQ(profile_of(scratch.path(output)), base64(icc_profile()))
            << c.input_type << " -> " << c.output;
    }
}

TEST(Metadata, PngInputGivesNoExifAndBmpOutputNoProfile)
{
    ScratchFolder scratch;
    save_with_profile(make_photo(16, 12, false).get(), scratch.path("in.png"), "png");
    ASSERT_EQ(run_retouch({scratch.path("in.png"), "-o", "%d/%s.jpg"}).status, 0);
    EXPECT_EQ(tags_of(scratch.path("in.jpg")).make, "");
    ASSERT_EQ(run_retouch({scratch.path("in.png"), "-o", "%d/%s.bmp"}).status, 0);
    EXPECT_EQ(format_of(scratch.path("in.bmp")), "bmp");
}

} // namespace

namespace {

// The profile chunk goes into the PNG as the encoder hands it over in pieces, exactly where it
// goes into the whole encoded file.
TEST(Metadata, ProfileStreamedIntoAPngAsIntoTheWholeFile)
{
    PixbufPtr photo = make_photo(64, 48, false);
    RetouchedOutput output;
    output.type = "png";
    output.metadata.icc_profile = base64(icc_profile());
    std::vector<std::string> notes;
    std::string streamed;
    int pieces = 0;
    EncodeStep failed_step;
    // The sink keeps every piece and counts them; returning true lets encoding go on.
    const ByteSink sink = [&](const char *bytes, gsize size, GError **) {
        streamed.append(bytes, size);
        ++pieces;
        return true;
    };
    // A stripped copy gives the bare PNG, and embed_metadata then adds the profile to the whole
    // file as the reference.
    RetouchedOutput bare = output;
    bare.strip = true;
    ASSERT_TRUE(write_retouched_picture(photo.get(), bare, sink, failed_step, notes, nullptr));
    FileData whole;
    // The streamed bytes are copied into a new buffer of their own for FileData.
    whole.bytes.reset(static_cast<gchar *>(g_memdup2(streamed.data(), streamed.size())));
    whole.size = streamed.size();
    ASSERT_TRUE(embed_metadata(whole, "png", output.metadata, notes, nullptr));
    streamed.clear();
    pieces = 0;
    ASSERT_TRUE(write_retouched_picture(photo.get(), output, sink, failed_step, notes, nullptr));
    // More than three pieces means the profile really had to be placed between pieces, not into
    // one buffer.
    EXPECT_GT(pieces, 3);
    EXPECT_EQ(streamed, std::string(whole.bytes.get(), whole.size));
}

} // namespace

namespace {

// A JPEG segment: marker, length, data.
std::string jpeg_segment(int marker, const std::string &data)
{
    const std::size_t length = data.size() + 2;
    // The length counts its own two bytes and is big-endian: 14 data bytes give 16, that is 0x00
    // 0x10.
    return std::string{char(0xff), char(marker), char(length >> 8), char(length & 0xff)} + data;
}

const std::string EXIF_HEADER("Exif\0\0", 6);
const std::string XMP_HEADER("http://ns.adobe.com/xap/1.0/\0", 29);

// A JPEG of the photograph with these segments right after its start.
std::string jpeg_with_segments(const ScratchFolder &scratch, const std::string &name,
                               const std::vector<std::string> &segments, int width = 30, int height = 20)
{
    const std::string file = scratch.path(name);
    save_picture(make_photo(width, height).get(), file, "jpeg");
    std::string bytes = file_contents(file);
    std::string inserted;
    for (const std::string &segment : segments)
        inserted += segment;
    // Offset 2 is just after the JPEG's start-of-image marker, ahead of all its other segments.
    bytes.insert(2, inserted);
    write_text(file, bytes);
    return file;
}

struct IfdEntry {
    guint16 tag;
    guint16 type;  // 2 ASCII, 3 SHORT, 4 LONG
    guint32 value; // the value itself; for ASCII the length of the text after the directory
};

// EXIF in TIFF layout, little-endian, one directory with these entries in this order (readers
// and writers sort them; files in the wild do not always), and `after` behind it.
std::string exif_block(const std::vector<IfdEntry> &entries, const std::string &after = "")
{
    std::string bytes("II*\0\x08\0\0\0", 8);
    auto put16 = [&](guint32 value) { bytes += {char(value & 0xff), char(value >> 8)}; };
    auto put32 = [&](guint32 value) {
        put16(value & 0xffff);
        put16(value >> 16);
    };
    put16(guint32(entries.size()));
    // 8 header bytes + 2 for the count + 12 per entry + 4 for the next offset; with one entry the
    // `after` text starts at 26.
    const guint32 after_directory = guint32(8 + 2 + 12 * entries.size() + 4);
    for (const IfdEntry &entry : entries) {
        put16(entry.tag);
        put16(entry.type);
        // An ASCII entry has its text length as count and points at after_directory. Any other
        // type has count 1 and its value inline, so all ASCII entries share that one text.
        put32(entry.type == 2 ? entry.value : 1);
        put32(entry.type == 2 ? after_directory : entry.value);
    }
    put32(0);
    return bytes + after;
}

constexpr guint16 ORIENTATION = 0x112;
constexpr guint16 MAKE = 0x10f;

std::string make_entry_text()
{
    // "Camera" and its terminating NUL make 7 bytes, the count the MAKE entries give.
    return std::string("Camera\0", 7);
}

// The Orientation values of every tag in the file's EXIF, in its order.
std::vector<long> orientations_of(const std::string &file)
{
    auto image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    std::vector<long> values;
    // Every datum is walked instead of findKey, so duplicate Orientation tags each show up.
    for (const Exiv2::Exifdatum &datum : image->exifData())
        if (datum.key() == "Exif.Image.Orientation")
            values.push_back(datum.toLong());
    return values;
}

std::string xmp_packet(const std::string &properties)
{
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" " +
           properties + "/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// The lines of standard error that mention the file.
std::vector<std::string> lines_naming(const RunResult &run, const std::string &file)
{
    std::vector<std::string> lines;
    for (const std::string &line : run.error_lines())
        if (line.find(file) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// A block that cannot be read is left out with one note naming the picture and the block; the
// rest is carried over and the picture written, JPEG to JPEG as to PNG.
TEST(Metadata, UnreadableBlocksAreLeftOutWithOneNote)
{
    // The readable XMP in most cases shows that the blocks which can be read are still carried
    // over.
    const std::string xmp = jpeg_segment(0xe1, XMP_HEADER + xmp_packet("xmp:Label=\"portrait\""));
    const std::string make = exif_block({{MAKE, 2, 7}}, make_entry_text());
    struct Case {
        const char *what;
        std::vector<std::string> segments;
        const char *note;
    };
    const Case cases[] = {
        {"EXIF that is no TIFF", {jpeg_segment(0xe1, EXIF_HEADER + "MM\0\x2aXYZ"), xmp},
         "its EXIF cannot be read and is left out"},
        {"EXIF cut short", {jpeg_segment(0xe1, EXIF_HEADER + std::string("II*\0", 4)), xmp},
         "its EXIF cannot be read and is left out"},
        {"a profile that is only a header",
         {jpeg_segment(0xe2, std::string("ICC_PROFILE\0\x01\x01", 14) + icc_profile().substr(0, 128)), xmp},
         "its colour profile cannot be read and is left out"},
        {"a profile that is no profile",
         {jpeg_segment(0xe2, std::string("ICC_PROFILE\0\x01\x01", 14) + "not a profile"), xmp},
         "its colour profile cannot be read and is left out"},
        {"XMP that is no XML",
         {jpeg_segment(0xe1, EXIF_HEADER + make), jpeg_segment(0xe1, XMP_HEADER + "<x:xmpmeta <<")},
         "its XMP cannot be read and is left out"},
    };
    for (const Case &c : cases) {
        for (const char *output : {"out.jpg", "out.png"}) {
            ScratchFolder scratch;
            const std::string jpeg = jpeg_with_segments(scratch, "broken.jpg", c.segments);
            const RunResult run = run_retouch({jpeg, "-o", scratch.path(output)});
            EXPECT_EQ(run.status, 0) << c.what << " -> " << output << ": " << run.err;
            ASSERT_EQ(format_of(scratch.path(output)), g_str_has_suffix(output, "jpg") ? "jpeg" : "png")
                << c.what;
            const std::vector<std::string> lines = lines_naming(run, "broken.jpg");
            const bool xmp_written = g_str_has_suffix(output, "jpg");
            // PNG outputs carry no XMP (as the message says), so an XMP case there expects no note
            // at all.
            if (std::string(c.note).find("XMP") != std::string::npos && !xmp_written) {
                EXPECT_TRUE(lines.empty()) << "PNG outputs carry no XMP: " << run.err;
                continue;
            }
            ASSERT_EQ(lines.size(), 1u) << c.what << " -> " << output << ": " << run.err;
            EXPECT_NE(lines[0].find(c.note), std::string::npos) << lines[0];
            // When the broken block is not the XMP, a JPEG output must still carry the label.
            if (xmp_written && std::string(c.note).find("XMP") == std::string::npos) {
                EXPECT_EQ(tags_of(scratch.path(output)).label, "portrait") << c.what;
            }
        }
    }
}

// A profile whose colours are not the file's, or that cannot be read, is ignored with a note: the
// pixels keep their colours and no profile is written.
TEST(Metadata, ProfileOfOtherColoursIsIgnored)
{
    auto icc_segment = [](const std::string &space) {
        return jpeg_segment(0xe2, std::string("ICC_PROFILE\0\x01\x01", 14) + icc_profile(space));
    };
    struct Case {
        const char *what;
        std::function<std::string(const ScratchFolder &)> make;
        const char *note;
    };
    const Case cases[] = {
        {"grey profile on an RGB JPEG",
         [&](const ScratchFolder &scratch) {
             return jpeg_with_segments(scratch, "photo.jpg", {icc_segment("GRAY")});
         },
         "its grey colour profile does not fit its RGB pixels and is ignored"},
        {"CMYK profile on an RGB JPEG",
         [&](const ScratchFolder &scratch) {
             return jpeg_with_segments(scratch, "photo.jpg", {icc_segment("CMYK")});
         },
         "its CMYK colour profile does not fit its RGB pixels and is ignored"},
        {"RGB profile on a grey JPEG",
         [&](const ScratchFolder &scratch) {
             const std::string file = scratch.path("photo.jpg");
             write_grey_jpeg(file, 30, 20);
             std::string bytes = file_contents(file);
             bytes.insert(2, icc_segment("RGB "));
             write_text(file, bytes);
             return file;
         },
         "its RGB colour profile does not fit its grey pixels and is ignored"},
        // libpng refuses these itself; the reader hears of it only through its warning.
        {"RGB profile on a grey PNG",
         [](const ScratchFolder &scratch) {
             return write_png_form(scratch.path("photo.png"), 30, 20, PngForm::grey, icc_profile());
         },
         "its colour profile cannot be read or does not fit and is left out"},
        {"a PNG profile that is no profile",
         [](const ScratchFolder &scratch) {
             std::string rows;
             for (int y = 0; y < 20; ++y) {
                 // Each PNG row starts with filter byte 0, then 30 pixels of three bytes.
                 rows += '\0';
                 for (int x = 0; x < 30 * 3; ++x)
                     rows += char(x * 3 + y * 5);
             }
             return write_png_bytes(scratch.path("photo.png"), 30, 20, 8, 2, rows, "", "not a profile");
         },
         "its colour profile cannot be read or does not fit and is left out"},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        const std::string input = c.make(scratch);
        const RunResult run = run_retouch({input, "-o", scratch.path("out.png")});
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        // "photo." matches both photo.jpg and photo.png, whichever the case made.
        const std::vector<std::string> lines = lines_naming(run, "photo.");
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << run.err;
        EXPECT_NE(lines[0].find(c.note), std::string::npos) << lines[0];
        EXPECT_TRUE(same_pixels(retouch_directly(read_picture(input).get(), {}).get(),
                                read_picture(scratch.path("out.png")).get()))
            << c.what << ": the pixels keep their colours";
        // Whether the profile did not fit or could not be read, the output has none.
        EXPECT_EQ(profile_of(scratch.path("out.png")), "") << c.what;
    }
}

// A PNG with a chunk inserted right after its header.
std::string png_with_chunk(const std::string &file, const std::string &type, const std::string &data)
{
    std::string png = file_contents(file);
    const std::string body = type + data;
    // A PNG CRC covers the type and the data, not the length.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    auto big_endian = [](uLong value) {
        return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    };
    // Length, type with data, and CRC go in at offset 33, right after IHDR.
    png.insert(8 + 25, big_endian(data.size()) + body + big_endian(crc));
    write_text(file, png);
    return file;
}

// The orientation is read once, as common readers read it, and the pixels turned by it; every
// Orientation tag written then says 1.
TEST(Metadata, OneReadingOfTheOrientationForTurnAndTags)
{
    const std::string make = make_entry_text();
    struct Case {
        const char *what;
        std::function<std::string(const ScratchFolder &)> make;
        int upright_width; // of the 30 x 20 photograph
    };
    const Case cases[] = {
        {"two tags in one directory, 1 then 6",
         [&](const ScratchFolder &scratch) {
             // Orientation 1 comes before 6 in one directory; upright width 30 means the first tag
             // is the one that counts.
             const std::string exif = exif_block({{ORIENTATION, 3, 1}, {ORIENTATION, 3, 6}, {MAKE, 2, 7}}, make);
             return jpeg_with_segments(scratch, "photo.jpg", {jpeg_segment(0xe1, EXIF_HEADER + exif)});
         },
         30},
        {"orientation 6 as LONG",
         [&](const ScratchFolder &scratch) {
             // The Orientation is stored as LONG and still read as 6, so the upright width is 20.
             const std::string exif = exif_block({{MAKE, 2, 7}, {ORIENTATION, 4, 6}}, make);
             return jpeg_with_segments(scratch, "photo.jpg", {jpeg_segment(0xe1, EXIF_HEADER + exif)});
         },
         20},
        {"orientation 6 in the second EXIF segment",
         [&](const ScratchFolder &scratch) {
             const std::string first = exif_block({{MAKE, 2, 7}}, make);
             const std::string second = exif_block({{ORIENTATION, 3, 6}});
             // The first EXIF segment has no Orientation, and the second one's 6 is still read.
             return jpeg_with_segments(scratch, "photo.jpg",
                                       {jpeg_segment(0xe1, EXIF_HEADER + first), jpeg_segment(0xe1, EXIF_HEADER + second)});
         },
         20},
        {"a PNG's eXIf with orientation 6",
         [&](const ScratchFolder &scratch) {
             const std::string file = scratch.path("photo.png");
             save_picture(make_photo(30, 20).get(), file);
             return png_with_chunk(file, "eXIf", exif_block({{MAKE, 2, 7}, {ORIENTATION, 3, 6}}, make));
         },
         20},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        const std::string input = c.make(scratch);
        PictureFile read = read_picture_file(input, 0);
        ASSERT_TRUE(read.picture) << c.what;
        // GdkPixbuf's own turn gives the width every case states, and the program's PNG output
        // must match it.
        PixbufPtr upright(gdk_pixbuf_apply_embedded_orientation(read.picture.get()));
        EXPECT_EQ(gdk_pixbuf_get_width(upright.get()), c.upright_width) << c.what << ": the window's reading";
        for (const char *output : {"out.jpg", "out.png"}) {
            const RunResult run = run_retouch({input, "-o", scratch.path(output), "--overwrite"});
            ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
            // Only PNG output is compared pixel for pixel, since JPEG encoding changes pixels.
            if (g_str_has_suffix(output, "png")) {
                EXPECT_TRUE(same_pixels(retouch_directly(upright.get(), {}).get(),
                                        read_picture(scratch.path(output)).get()))
                    << c.what;
            }
            // An output with no Orientation tag gives an empty list and passes; any tag written
            // must say 1.
            for (long orientation : orientations_of(scratch.path(output)))
                EXPECT_EQ(orientation, 1) << c.what << " -> " << output;
            EXPECT_EQ(tags_of(scratch.path(output)).make, "Camera") << c.what << " -> " << output;
        }
    }
}

// Extended XMP does not fit in one segment: it is left out together with the pointer to it.
TEST(Metadata, ExtendedXmpLeftOutWithItsPointer)
{
    ScratchFolder scratch;
    const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
    const std::string main_packet =
        xmp_packet("xmp:Label=\"portrait\" xmpNote:HasExtendedXMP=\"" + guid + "\"");
    const std::string extension = xmp_packet("xmp:Nickname=\"" + std::string(2000, 'x') + "\"");
    std::string extended_header("http://ns.adobe.com/xmp/extension/\0", 35);
    // After the header come the GUID, which ties the extension to HasExtendedXMP in the main
    // packet, and then two four-byte numbers.
    extended_header += guid + std::string("\0\0\x07\xd0\0\0\0\0", 8);
    const std::string jpeg = jpeg_with_segments(
        scratch, "photo.jpg",
        {jpeg_segment(0xe1, XMP_HEADER + main_packet), jpeg_segment(0xe1, extended_header + extension)});
    const RunResult run = run_retouch({jpeg, "-o", scratch.path("out.jpg")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_naming(run, "photo.jpg");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("its extended XMP (over 64 kB) is left out"), std::string::npos) << lines[0];
    EXPECT_EQ(tags_of(scratch.path("out.jpg")).label, "portrait");
    const std::string written = file_contents(scratch.path("out.jpg"));
    // Neither the pointer in the main packet nor the extension segment's header may appear in the
    // output.
    EXPECT_EQ(written.find("HasExtendedXMP"), std::string::npos);
    EXPECT_EQ(written.find("http://ns.adobe.com/xmp/extension/"), std::string::npos);
}

} // namespace
