// Pictures turned upright by their EXIF orientation; colour profile, EXIF and XMP carried over.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "files/metadata.h"
#include "cli_fixtures.h"

namespace {

// A display profile as readers accept it: the header, a white-point tag, and filler up to 1 kB
// (libpng refuses very short ones).
std::string icc_profile()
{
    std::string profile(1024, '\0');
    for (std::size_t i = 164; i < profile.size(); ++i)
        profile[i] = char(i * 7919 % 251);
    auto put = [&](std::size_t at, const std::string &bytes) { profile.replace(at, bytes.size(), bytes); };
    const std::string d50("\0\0\xf6\xd6\0\x01\0\0\0\0\xd3\x2d", 12);
    put(0, std::string("\0\0\x04\0", 4)); // size
    put(8, std::string("\x02\x10\0\0", 4)); // version 2.1
    put(12, "mntr");
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    put(68, d50);
    put(128, std::string("\0\0\0\x01wtpt\0\0\0\x90\0\0\0\x14", 16)); // one tag at 144
    put(144, std::string("XYZ \0\0\0\0", 8) + d50);
    return profile;
}

std::string base64(const std::string &bytes)
{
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
    const std::size_t start = 8 + 25;
    const std::size_t length = std::size_t(guchar(bytes[start + 2])) << 8 | guchar(bytes[start + 3]);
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

// The profile chunk goes into the PNG as the saver hands it over in pieces, exactly where it goes
// into the whole encoded file.
TEST(Metadata, ProfileStreamedIntoAPngAsIntoTheWholeFile)
{
    PixbufPtr photo = make_photo(64, 48, false);
    RetouchedOutput output;
    output.type = "png";
    output.metadata.icc_profile = base64(icc_profile());
    FileData whole;
    ASSERT_TRUE(encode_image(photo.get(), "png", {}, whole, nullptr));
    std::vector<std::string> notes;
    ASSERT_TRUE(embed_metadata(whole, "png", output.metadata, notes, nullptr));
    std::string streamed;
    int pieces = 0;
    EncodeStep failed_step;
    const ByteSink sink = [&](const char *bytes, gsize size, GError **) {
        streamed.append(bytes, size);
        ++pieces;
        return true;
    };
    ASSERT_TRUE(write_retouched_picture(photo.get(), output, sink, failed_step, notes, nullptr));
    EXPECT_GT(pieces, 3);
    EXPECT_EQ(streamed, std::string(whole.bytes.get(), whole.size));
}

} // namespace
