// JPEG and PNG read and written in rows: the pixels GdkPixbuf's loaders give, the bytes its JPEG
// saver gives, PNG files that decode to the pixels written.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <glib/gstdio.h>
#include <png.h>

#include "files/colour_profile.h"
#include "files/metadata.h"
#include "files/read_picture.h"
#include "support/hostile_files.h"
#include "support/image_fixtures.h"
#include "support/pictures.h"
#include "support/png_bytes.h"
#include "support/scratch_folder.h"

namespace {

// Two pictures match only if width, height and channel count agree and every sample matches; that
// shape check comes first so the row comparison never reads past the shorter picture.
bool same_samples(const GdkPixbuf *a, const GdkPixbuf *b)
{
    const ImageView x = image_view(a);
    const ImageView y = image_view(b);
    if (x.width != y.width || x.height != y.height || x.channels != y.channels)
        return false;
    // Each row is compared over its width × channels samples only, so any padding a pixbuf keeps
    // past them does not count.
    for (int row = 0; row < x.height; ++row)
        if (!std::equal(x.row(row), x.row(row) + std::size_t(x.width) * x.channels, y.row(row)))
            return false;
    return true;
}

// The same colours, where either picture may have an alpha channel that is opaque throughout
// (GdkPixbuf reads CMYK JPEGs so).
bool same_colours(const GdkPixbuf *a, const GdkPixbuf *b)
{
    // When alpha_samples gives nothing, all_of holds, so a picture with no alpha counts as opaque.
    const auto opaque = [](const GdkPixbuf *picture) {
        const std::vector<int> alphas = alpha_samples(picture);
        return std::all_of(alphas.begin(), alphas.end(), [](int alpha) { return alpha == 255; });
    };
    // RGB samples must agree exactly, and each picture must be opaque everywhere, so an opaque
    // alpha channel on one side is allowed but any real transparency fails.
    return gdk_pixbuf_get_width(a) == gdk_pixbuf_get_width(b) &&
           gdk_pixbuf_get_height(a) == gdk_pixbuf_get_height(b) && rgb_samples(a) == rgb_samples(b) &&
           opaque(a) && opaque(b);
}

// Each file must open for row reading, and its full read must give the same samples as GdkPixbuf's
// own loader.
TEST(PictureRows, ReadInRowsAsGdkPixbufReadsThem)
{
    ScratchFolder scratch;
    // GdkPixbuf's saver writes JPEG with half-resolution colour, which the decoder upsamples.
    save_picture(make_photo(203, 157).get(), scratch.path("photo.jpg"), "jpeg");
    // The third argument asks for an alpha channel, as in the JPEG and PNG saving test below.
    save_picture(make_photo(31, 17, true).get(), scratch.path("rgba.png"));
    // Grey, 16-bit RGB and palette PNGs, all 13 by 11, each need a different conversion to reach
    // GdkPixbuf's 8-bit RGB or RGBA.
    write_png_form(scratch.path("grey.png"), 13, 11, PngForm::grey);
    write_png_form(scratch.path("deep.png"), 13, 11, PngForm::rgb16);
    write_png_form(scratch.path("palette.png"), 13, 11, PngForm::palette);
    for (const char *name : {"photo.jpg", "rgba.png", "grey.png", "deep.png", "palette.png"}) {
        const std::string file = scratch.path(name);
        const PictureInRows opened = open_picture_in_rows(file, DEFAULT_MAX_MEGAPIXELS);
        EXPECT_EQ(opened.rows.opening, RowOpening::opened) << name;
        const PictureFile read = read_picture_file(file, DEFAULT_MAX_MEGAPIXELS);
        ASSERT_EQ(read.status, ReadStatus::complete) << name << ": " << read.problem;
        PixbufPtr expected(gdk_pixbuf_new_from_file(file.c_str(), nullptr));
        EXPECT_TRUE(same_samples(read.picture.get(), expected.get())) << name;
    }
}

// Grey and CMYK samples with their own profile are read in rows and converted row by row, to the
// pixels the whole picture's conversion gives.
TEST(PictureRows, SamplesWithTheirOwnProfileBecomeTheSrgbOfTheWholePicturesConversion)
{
    ScratchFolder scratch;
    // Four sets of four samples handed to write_cmyk_jpeg to build the CMYK picture.
    const guchar bands[4][4] = {{10, 40, 60, 0}, {0, 90, 200, 20}, {180, 20, 0, 60}, {30, 30, 30, 120}};
    const struct {
        std::string file;
        std::string profile;
        const char *format;
    } cases[] = {
        {write_cmyk_jpeg(scratch.path("press.jpg"), 40, 64, bands, cmyk_profile_bytes()),
         cmyk_profile_bytes(), "jpeg"},
        {write_png_form(scratch.path("grey.png"), 13, 11, PngForm::grey, linear_grey_profile_bytes()),
         linear_grey_profile_bytes(), "png"},
    };
    for (const auto &c : cases) {
        PictureInRows opened = open_picture_in_rows(c.file, DEFAULT_MAX_MEGAPIXELS);
        ASSERT_EQ(opened.rows.opening, RowOpening::opened) << c.file;
        // The reader has already converted the rows with the file's profile, so its info must
        // report no profile; otherwise a caller could convert them a second time.
        EXPECT_EQ(opened.rows.reader->info.icc_profile, "") << "the profile no longer describes the rows";
        bool complete = false;
        // read_all_rows sets complete only when every row was delivered.
        const PixbufPtr rows = read_all_rows(*opened.rows.reader, complete);
        EXPECT_TRUE(complete) << c.file;

        PixbufPtr whole(gdk_pixbuf_new_from_file(c.file.c_str(), nullptr));
        // convert_to_srgb takes the profile base64-encoded; the encoded string belongs to this
        // code and is freed with g_free once the call returns.
        gchar *base64 = g_base64_encode(reinterpret_cast<const guchar *>(c.profile.data()), c.profile.size());
        std::vector<std::string> notes;
        // An empty returned string means the conversion went through; any note left in notes would
        // also count as a failure.
        EXPECT_EQ(convert_to_srgb(c.file, c.format, whole.get(), base64,
                                  read_stored_picture(c.file, c.format).colours, notes),
                  "");
        g_free(base64);
        EXPECT_TRUE(notes.empty()) << c.file;
        // same_colours rather than same_samples, because one side may come with an opaque alpha
        // channel.
        EXPECT_TRUE(same_colours(rows.get(), whole.get())) << c.file;
    }
}

// A grey picture written row by row gives the bytes libpng's simplified writer gives for it whole,
// which the selection pictures were written with before: files written since stay the same.
TEST(PictureRows, GreyRowsAreThePngOfTheWholePlane)
{
    const int width = 37;
    const int height = 23;
    std::vector<guint8> plane(std::size_t(width) * height);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = (i * 7 % 11) < 4 ? 255 : (i % 5 == 0 ? 128 : 0);
    std::string rows;
    // The sink collects every piece in order; returning true lets the writer go on.
    GreyPngRows png(width, height, [&](const char *data, gsize size, GError **) {
        rows.append(data, size);
        return true;
    });
    for (int y = 0; y < height; ++y)
        ASSERT_TRUE(png.write_row(plane.data() + std::size_t(y) * width, nullptr));
    ASSERT_TRUE(png.finish(nullptr));

    // libpng's simplified API needs a zeroed png_image with its version set before the width,
    // height and format.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // With no output buffer this only computes the size; a row stride of 0 means rows of width
    // samples with no gap.
    ASSERT_TRUE(png_image_write_get_memory_size(image, size, 0, plane.data(), 0, nullptr));
    std::string whole(size, '\0');
    // size comes back as the bytes actually written, which is why whole is cut down to it next.
    ASSERT_TRUE(png_image_write_to_memory(&image, whole.data(), &size, 0, plane.data(), 0, nullptr));
    whole.resize(size);
    EXPECT_EQ(rows, whole);

    // A sink that fails stops the rows with an error, and every later call fails too.
    GreyPngRows refused(width, height, [](const char *, gsize, GError **sink_error) {
        g_set_error_literal(sink_error, G_FILE_ERROR, G_FILE_ERROR_NOSPC, "full");
        return false;
    });
    GError *error = nullptr;
    bool written = true;
    // The loop stops at the first refused row, so error is set no more than once.
    for (int y = 0; y < height && written; ++y)
        written = refused.write_row(plane.data() + std::size_t(y) * width, &error);
    // finish runs only if every row went through; the && keeps it from being called after a
    // failure.
    written = written && refused.finish(&error);
    EXPECT_FALSE(written);
    EXPECT_NE(error, nullptr);
    g_clear_error(&error);
    // With the error cleared, a further finish must still fail: the failure stays.
    EXPECT_FALSE(refused.finish(&error));
}

// EXIF orientation 6 is written into a 40 by 30 JPEG; the row reader must report it without
// turning the rows.
TEST(PictureRows, TurnedJpegKeepsItsOrientationForTheCaller)
{
    ScratchFolder scratch;
    const std::string file = scratch.path("turned.jpg");
    save_picture(make_photo(40, 30).get(), file, "jpeg");
    auto image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
    image->writeMetadata();
    const PictureInRows opened = open_picture_in_rows(file, DEFAULT_MAX_MEGAPIXELS);
    ASSERT_EQ(opened.rows.opening, RowOpening::opened);
    EXPECT_EQ(opened.rows.reader->info.orientation, 6);
    const PictureFile read = read_picture_file(file, DEFAULT_MAX_MEGAPIXELS);
    PixbufPtr upright(gdk_pixbuf_apply_embedded_orientation(read.picture.get()));
    // Turning the stored 40 by 30 picture a quarter gives width 30, so the full read must keep the
    // orientation for gdk_pixbuf_apply_embedded_orientation to find.
    EXPECT_EQ(gdk_pixbuf_get_width(upright.get()), 30);
}

// What write_retouched_picture gives for the picture in this type, without metadata.
std::string written(const GdkPixbuf *picture, const char *type)
{
    // Only the type is set, so the output carries no metadata and the encoding can be compared
    // with a plain save.
    RetouchedOutput output;
    output.type = type;
    std::string bytes;
    EncodeStep step;
    const ByteSink sink = [&](const char *data, gsize size, GError **) {
        bytes.append(data, size);
        return true;
    };
    std::vector<std::string> notes;
    EXPECT_TRUE(write_retouched_picture(picture, output, sink, step, notes, nullptr));
    return bytes;
}

TEST(PictureRows, JpegAsGdkPixbufSavesItAndPngDecodesToThePixels)
{
    ScratchFolder scratch;
    for (bool alpha : {false, true}) {
        PixbufPtr photo = make_photo(97, 61, alpha);
        FileData saved;
        // Transparency is flattened over white for a JPEG.
        ASSERT_TRUE(encode_image(picture_for_type(photo.get(), "jpeg").get(), "jpeg", {{"quality", "92"}},
                                 saved, nullptr));
        EXPECT_EQ(written(photo.get(), "jpeg"), std::string(saved.bytes.get(), saved.size)) << alpha;

        const std::string png = written(photo.get(), "png");
        write_text(scratch.path("out.png"), png);
        // PNG bytes may differ from other encoders, so only the decoded samples, alpha included,
        // are compared.
        EXPECT_TRUE(same_samples(read_picture(scratch.path("out.png")).get(), photo.get())) << alpha;
    }
}

// A cut-off file read in rows: the rows it held, mid grey below; an early end of the writer's
// sink stops the encoding with its error.
TEST(PictureRows, CutFilesAndFailingSinks)
{
    ScratchFolder scratch;
    PixbufPtr photo = make_photo(120, 200);
    save_picture(photo.get(), scratch.path("whole.png"));
    const PictureFile cut =
        read_picture_file(write_cut_copy(scratch.path("whole.png"), scratch.path("cut.png"), 0.5), 0);
    ASSERT_EQ(cut.status, ReadStatus::incomplete);
    EXPECT_NE(cut.problem.find("ends before"), std::string::npos) << cut.problem;
    // Column 60 of the first row, which the cut file still holds, keeps the original green.
    EXPECT_EQ(get_pixel(cut.picture.get(), 60, 0).g, get_pixel(photo.get(), 60, 0).g);
    // The last row, 199, is past the cut and reads as grey 128.
    EXPECT_EQ(get_pixel(cut.picture.get(), 60, 199).g, 128);

    for (const char *type : {"jpeg", "png"}) {
        RetouchedOutput output;
        output.type = type;
        gsize taken = 0;
        // The sink adds up every piece it is offered and refuses the one that brings the total to
        // 2000 bytes or more, with a no-space error.
        const ByteSink full_disk = [&](const char *, gsize size, GError **error) {
            taken += size;
            if (taken < 2000)
                return true;
            g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOSPC, "no space");
            return false;
        };
        GError *error = nullptr;
        EncodeStep step;
        std::vector<std::string> notes;
        EXPECT_FALSE(write_retouched_picture(photo.get(), output, full_disk, step, notes, &error)) << type;
        // The sink's own error must come back to the caller unchanged, for both encoders.
        EXPECT_TRUE(g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOSPC)) << type;
        g_clear_error(&error);
    }
}

} // namespace
