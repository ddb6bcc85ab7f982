// Reading pictures with care: cut-off files, headers that claim huge sizes, vector pictures,
// colour profiles that describe CMYK or grey, 16-bit samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glib/gstdio.h>
#include <jpeglib.h>

#include "files/read_picture.h"
#include "support/hostile_files.h"
#include "support/pictures.h"
#include "support/png_bytes.h"
#include "support/scratch_folder.h"

namespace {

// Checks every pixel across the full width of row y against one RGB triple; any single mismatch
// makes the whole row fail, and alpha is never looked at.
bool row_is(const GdkPixbuf *picture, int y, int r, int g, int b)
{
    for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
        const Rgba p = get_pixel(picture, x, y);
        if (p.r != r || p.g != g || p.b != b)
            return false;
    }
    return true;
}

TEST(ReadPicture, CutFilesAreIncompleteAndTheirMissingRowsMidGrey)
{
    ScratchFolder scratch;
    // Every case below reads its source from this folder, so all the whole pictures share one
    // size, 200 by 150, and the last row is therefore 149.
    write_whole_pictures(scratch.folder(), 200, 150);
    struct Case {
        const char *whole;
        double fraction;
    };
    const Case cases[] = {
        {"whole.jpg", 0.43}, {"whole.jpg", 0.6}, {"whole.bmp", 0.5},
        {"whole.png", 0.5},  {"whole.gif", 0.5},
    };
    // Each case cuts a copy of a whole picture at a fraction of its length, reads the copy, and
    // then reads the uncut source to show that only the cut made the read incomplete.
    for (const Case &c : cases) {
        const std::string cut = write_cut_copy(scratch.path(c.whole), scratch.path("cut"), c.fraction);
        const PictureFile read = read_picture_file(cut, DEFAULT_MAX_MEGAPIXELS);
        EXPECT_EQ(read.status, ReadStatus::incomplete) << c.whole << " cut at " << c.fraction;
        ASSERT_TRUE(read.picture) << c.whole;
        EXPECT_FALSE(read.problem.empty());
        EXPECT_EQ(gdk_pixbuf_get_width(read.picture.get()), 200);
        // BMP rows run bottom to top.  A GIF's decoder fills its canvas itself; the others leave
        // the rows they never got, which must not show undefined memory.
        const int last_row = std::string(c.whole) == "whole.bmp" ? 0 : 149;
        // The expected result is true for every case but the GIF, so for GIF the test demands that
        // the row is not flat mid-grey.
        EXPECT_EQ(row_is(read.picture.get(), last_row, 128, 128, 128), std::string(c.whole) != "whole.gif")
            << c.whole;

        const PictureFile whole = read_picture_file(scratch.path(c.whole), DEFAULT_MAX_MEGAPIXELS);
        EXPECT_EQ(whole.status, ReadStatus::complete) << c.whole << ": " << whole.problem;
        EXPECT_TRUE(whole.problem.empty());
    }
}

// A JPEG as cameras and editors write them: progressive, with restart markers, and with an APP1
// segment whose thumbnail carries its own end-of-image marker.
std::string write_camera_jpeg(const std::string &file, const GdkPixbuf *picture)
{
    const ImageView view = image_view(picture);
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char *bytes = nullptr;
    unsigned long size = 0;
    // With the buffer pointer null, libjpeg allocates the output itself and grows it as it
    // compresses; the caller frees it with std::free once the bytes are copied out.
    jpeg_mem_dest(&compress, &bytes, &size);
    compress.image_width = JDIMENSION(view.width);
    compress.image_height = JDIMENSION(view.height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    // Replaces the default single scan with libjpeg's simple progressive script, so the picture
    // arrives in several scans and the final one only refines earlier data.
    jpeg_simple_progression(&compress);
    // Puts a restart marker after every two MCUs, so the entropy-coded data is broken up often.
    compress.restart_interval = 2;
    // Markers written with jpeg_write_marker must follow jpeg_start_compress and precede the first
    // scanline, which fixes this order.
    jpeg_start_compress(&compress, TRUE);
    const std::string thumbnail = "Exif\0\0\xff\xd8 a thumbnail \xff\xd9";
    jpeg_write_marker(&compress, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(thumbnail.data()),
                      unsigned(thumbnail.size()));
    std::vector<JSAMPLE> row(std::size_t(view.width) * 3);
    while (compress.next_scanline < compress.image_height) {
        const guchar *pixel = view.row(int(compress.next_scanline));
        for (int x = 0; x < view.width; ++x)
            std::copy_n(pixel + x * view.channels, 3, row.begin() + x * 3);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    // The string is built from an explicit length, so bytes equal to zero inside the JPEG survive
    // the copy to disk.
    write_text(file, std::string(reinterpret_cast<const char *>(bytes), size));
    std::free(bytes);
    return file;
}

TEST(ReadPicture, AJpegIsWholeOnlyUpToTheEndOfItsLastScan)
{
    ScratchFolder scratch;
    const std::string jpeg = file_contents(write_camera_jpeg(scratch.path("camera.jpg"), make_photo(120, 90).get()));
    // A limit of 0 is no limit, as over_megapixel_limit shows below, so only completeness is being
    // judged.
    EXPECT_EQ(read_picture_file(scratch.path("camera.jpg"), 0).status, ReadStatus::complete);
    // Cut inside the last scan, which progressive decoders may finish from the earlier ones.
    write_text(scratch.path("cut.jpg"), jpeg.substr(0, jpeg.size() - 40));
    // Dropping the final 40 bytes removes the end of the last scan together with the end-of-image
    // marker.
    EXPECT_EQ(read_picture_file(scratch.path("cut.jpg"), 0).status, ReadStatus::incomplete);
}

TEST(ReadPicture, HeadersClaimingHugeSizesAreRefusedBeforeDecoding)
{
    ScratchFolder scratch;
    struct Case {
        std::string file;
        double limit;
    };
    // The first JPEG claims 30000 by 32768, about 983 megapixels, and the PNG claims 100000 by
    // 100000, or 10000 megapixels; the third is only 2 megapixels but is read against a limit of
    // 1.5.
    const Case cases[] = {
        {write_jpeg_claiming(scratch.path("bomb.jpg"), 30000, 32768), DEFAULT_MAX_MEGAPIXELS},
        {write_png_bytes(scratch.path("bomb.png"), 100000, 100000, 8, 2, std::string(4, '\0')),
         DEFAULT_MAX_MEGAPIXELS},
        {write_jpeg_claiming(scratch.path("small-limit.jpg"), 2000, 1000), 1.5},
    };
    for (const Case &c : cases) {
        const PictureFile read = read_picture_file(c.file, c.limit);
        EXPECT_EQ(read.status, ReadStatus::too_large) << c.file << " " << c.limit;
        EXPECT_FALSE(read.picture);
        EXPECT_NE(read.problem.find("megapixels"), std::string::npos) << read.problem;
    }
    // The same 2-megapixel claim passes once the limit is 2.5, which shows that the refusal comes
    // from the limit and not from the file.
    EXPECT_NE(read_picture_file(write_jpeg_claiming(scratch.path("ok.jpg"), 2000, 1000), 2.5).status,
              ReadStatus::too_large);
    // A header alone gives the reader no size to allocate for: it fails without asking for memory.
    const PictureFile header_only =
        read_picture_file(write_png_header_only(scratch.path("header.png"), 100000, 100000), 0);
    EXPECT_EQ(header_only.status, ReadStatus::failed);
    EXPECT_FALSE(over_megapixel_limit(100000, 100000, 0)) << "0 is no limit";
    // 20001 by 10000 is 200.01 megapixels, just over 200, while 20000 by 10000 is exactly 200 and
    // not over, so the test is a strict greater-than.
    EXPECT_TRUE(over_megapixel_limit(20001, 10000, 200));
    EXPECT_FALSE(over_megapixel_limit(20000, 10000, 200));
}

TEST(ReadPicture, ScalablePicturesAreRefusedWhateverTheirName)
{
    ScratchFolder scratch;
    // The second name gives SVG content a JPEG extension, so the refusal has to rest on the file's
    // contents rather than its name.
    for (const char *name : {"drawing.svg", "x.jpg"}) {
        const PictureFile read = read_picture_file(write_svg(scratch.path(name), 20000, 20000), 0);
        EXPECT_EQ(read.status, ReadStatus::failed) << name;
        EXPECT_FALSE(read.picture);
        EXPECT_NE(read.problem.find("scalable"), std::string::npos) << read.problem;
    }
}

TEST(ReadPicture, UnreadableFilesFailWithTheReason)
{
    ScratchFolder scratch;
    write_text(scratch.path("empty.jpg"), "");
    write_text(scratch.path("text.png"), "not a picture");
    // A folder carrying a picture's name, an empty file, text, and a path that does not exist must
    // each fail with a message and no picture.
    g_mkdir(scratch.path("folder.jpg").c_str(), 0700);
    for (const char *name : {"empty.jpg", "text.png", "folder.jpg", "missing.png"}) {
        const PictureFile read = read_picture_file(scratch.path(name), DEFAULT_MAX_MEGAPIXELS);
        EXPECT_EQ(read.status, ReadStatus::failed) << name;
        EXPECT_FALSE(read.picture) << name;
        EXPECT_FALSE(read.problem.empty()) << name;
    }
}

TEST(ReadPicture, CmykJpegBecomesSrgbThroughItsProfile)
{
    ScratchFolder scratch;
    const std::string profile = cmyk_profile_bytes();
    // Four CMYK values, one per horizontal band; on a 64-row picture each band is 16 rows tall.
    const guchar bands[4][4] = {{10, 40, 60, 0}, {0, 90, 200, 20}, {180, 20, 0, 60}, {30, 30, 30, 120}};
    const std::string file = write_cmyk_jpeg(scratch.path("press.jpg"), 64, 64, bands, profile);
    const PictureFile read = read_picture_file(file, DEFAULT_MAX_MEGAPIXELS);
    ASSERT_EQ(read.status, ReadStatus::complete) << read.problem;
    EXPECT_EQ(read.icc_profile, "") << "the CMYK profile no longer describes the pixels";
    EXPECT_TRUE(read.notes.empty());
    // A plain gdk-pixbuf load, with no profile conversion, serves as the baseline the
    // profile-aware read must improve on.
    PixbufPtr naive(gdk_pixbuf_new_from_file(file.c_str(), nullptr));
    double naive_off = 0;
    for (int band = 0; band < 4; ++band) {
        const Rgb8 expected = cmyk_to_srgb(profile, bands[band]);
        // For example, band 2 covers rows 32 to 47, so its sample comes from row 40.
        const int y = band * 16 + 8; // the middle of the band, away from compression at its edges
        const Rgba got = get_pixel(read.picture.get(), 32, y);
        EXPECT_NEAR(got.r, expected.r, 3) << "band " << band;
        EXPECT_NEAR(got.g, expected.g, 3) << "band " << band;
        EXPECT_NEAR(got.b, expected.b, 3) << "band " << band;
        const Rgba plain = get_pixel(naive.get(), 32, y);
        // Differences are summed across the 4 bands and 3 channels, 12 samples in all, which is
        // why the check below divides by 12.
        naive_off += std::abs(plain.r - expected.r) + std::abs(plain.g - expected.g) + std::abs(plain.b - expected.b);
    }
    // The plain reader must be off by more than 8 levels per sample on average.
    EXPECT_GT(naive_off / 12, 8) << "the plain reader's colours should be visibly off";

    // Decoded once more for the conversion, a cut-off CMYK file still shows its missing rows grey.
    // The profile takes most of the file, ahead of some 240 bytes of flat bands: cut 100 of them.
    const double bytes = double(file_contents(file).size());
    const PictureFile cut = read_picture_file(write_cut_copy(file, scratch.path("cut.jpg"), 1 - 100 / bytes),
                                              DEFAULT_MAX_MEGAPIXELS);
    EXPECT_EQ(cut.status, ReadStatus::incomplete) << cut.problem;
    ASSERT_TRUE(cut.picture);
    // Row 63 is the picture's last row, and it lies in the part the cut removed.
    EXPECT_TRUE(row_is(cut.picture.get(), 63, 128, 128, 128));
}

TEST(ReadPicture, GreyWithAProfileBecomesSrgbAndRgbProfilesStay)
{
    ScratchFolder scratch;
    // A 20 by 10 grey PNG written with a linear grey profile; the plain copy further down shows
    // its samples are stored as 100.
    const std::string grey = write_png_form(scratch.path("grey.png"), 20, 10, PngForm::grey,
                                            linear_grey_profile_bytes());
    const PictureFile read = read_picture_file(grey, DEFAULT_MAX_MEGAPIXELS);
    ASSERT_EQ(read.status, ReadStatus::complete) << read.problem;
    EXPECT_EQ(read.icc_profile, "");
    // Level 100 of a linear grey is about 168 in sRGB, whose curve is steeper in the darks.
    const Rgba first = get_pixel(read.picture.get(), 0, 0);
    EXPECT_NEAR(first.r, 168, 4);
    // Converting from grey must yield a neutral colour, with all three channels equal.
    EXPECT_EQ(first.r, first.g);
    EXPECT_EQ(first.g, first.b);

    const std::string plain = write_png_form(scratch.path("plain.png"), 20, 10, PngForm::grey);
    const PictureFile untouched = read_picture_file(plain, DEFAULT_MAX_MEGAPIXELS);
    EXPECT_EQ(get_pixel(untouched.picture.get(), 0, 0).r, 100) << "no profile, no conversion";

    const std::string srgb = srgb_profile_bytes();
    const std::string rgb = write_png_bytes(scratch.path("rgb.png"), 1, 1, 8, 2, std::string("\0\x64\x96\xc8", 4),
                                            "", srgb);
    // An RGB profile needs no conversion: it is kept with the picture, and a sample of the single
    // pixel comes back unchanged.
    const PictureFile kept = read_picture_file(rgb, DEFAULT_MAX_MEGAPIXELS);
    gsize size = 0;
    // icc_profile holds the profile base64-encoded, so it is decoded before the comparison; the
    // decoded buffer is GLib's and is released with g_free.
    guchar *bytes = g_base64_decode(kept.icc_profile.c_str(), &size);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), size), srgb);
    g_free(bytes);
    EXPECT_EQ(get_pixel(kept.picture.get(), 0, 0).g, 0x96);
}

TEST(ReadPicture, SixteenBitSamplesAreNotedOnce)
{
    ScratchFolder scratch;
    const PictureFile deep =
        read_picture_file(write_png_form(scratch.path("deep.png"), 13, 11, PngForm::rgb16), DEFAULT_MAX_MEGAPIXELS);
    EXPECT_EQ(deep.status, ReadStatus::complete);
    // A 13 by 11 16-bit picture must produce exactly one note, not one per row or per sample.
    ASSERT_EQ(deep.notes.size(), 1u);
    EXPECT_NE(deep.notes[0].find("16-bit"), std::string::npos);
    const PictureFile shallow =
        read_picture_file(write_png_form(scratch.path("palette.png"), 13, 11, PngForm::palette),
                          DEFAULT_MAX_MEGAPIXELS);
    // A palette PNG uses fewer bits per sample, so no note is expected.
    EXPECT_TRUE(shallow.notes.empty());
}

} // namespace
