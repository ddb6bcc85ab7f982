/*
 * Writes the files the tests load: truncated copies, whole pictures in four formats, JPEG and BMP
 * headers that claim sizes their data does not have, an SVG, and a GIF built byte by byte. It also
 * makes ICC profiles with lcms2 (a made-up CMYK press, a linear grey and sRGB), works out the sRGB
 * colour a CMYK sample should become, and writes CMYK and grey JPEGs through libjpeg. write_jpeg
 * takes the rows from a callback, so each JPEG writer supplies only its pixels.
 */
#include "support/hostile_files.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>

#include "support/pictures.h"

namespace {

// Two bytes, low first, of the low 16 bits of value; 300 gives 0x2c then 0x01.
std::string little_endian(int value)
{
    return {char(value & 0xff), char((value >> 8) & 0xff)};
}

// LZW codes of `bits` bits each, least significant bit first, in sub-blocks of at most 255 bytes.
std::string gif_data(const std::vector<int> &codes, int bits)
{
    // Codes are packed from the low bit up: codes 4, 0 and 1 at 3 bits fill 9 bits, 4 | 1 << 6 =
    // 68 goes out as one byte, and one bit stays held.
    std::string packed;
    guint32 buffer = 0;
    int held = 0;
    for (int code : codes) {
        buffer |= guint32(code) << held;
        for (held += bits; held >= 8; held -= 8, buffer >>= 8)
            packed += char(buffer & 0xff);
    }
    // The last partial byte goes out with its unused high bits as zero.
    if (held > 0)
        packed += char(buffer & 0xff);
    std::string blocks;
    // Each sub-block starts with its length byte, 1 to 255.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::string block = packed.substr(at, 255);
        blocks += char(block.size()) + block;
    }
    // A zero-length sub-block ends the image data.
    return blocks + '\0';
}

// Lab of an sRGB colour, for the made-up press below.
struct PressCargo {
    // Made once per profile and used for every grid point the table samples.
    cmsHTRANSFORM srgb_to_lab;
};

// lcms2 calls this once per grid point of the table, with 16-bit CMYK in and the point's 16-bit
// Lab out; returning TRUE lets the sampling go on.
cmsInt32Number press_sample(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    // Scaled to 0 to 1, where 1 is full ink.
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    // Inks that are not ideal: cyan takes some green, magenta some blue, and black is not quite
    // black.  So the colours are far from the plain formula's.
    const double key = 1 - 0.85 * k;
    // Each ink takes away from its own channel and a little from the others, and black scales all
    // three, leaving 15 percent at full black.
    const double rgb[3] = {(1 - c) * (1 - 0.3 * m) * key, (1 - 0.8 * m) * (1 - 0.4 * c) * key,
                           (1 - 0.9 * y) * (1 - 0.4 * m) * (1 - 0.2 * c) * key};
    cmsCIELab lab;
    cmsDoTransform(static_cast<PressCargo *>(cargo)->srgb_to_lab, rgb, &lab, 1);
    // Stored in the 16-bit Lab encoding the table's entries use.
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Asks for the size first with a null buffer, then saves into a string of that size. The profile
// is closed here, so callers hand it over.
std::string profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Takes the place of libjpeg's error exit, which must not return; aborting stops the test run
// instead of going on with a broken JPEG.
[[noreturn]] void jpeg_fails(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    std::fprintf(stderr, "libjpeg cannot write the test's JPEG: %s\n", message);
    std::abort();
}

} // namespace

// Keeps only the leading fraction of the bytes, rounded down: 1000 bytes at 0.5 leave 500.
std::string write_cut_copy(const std::string &source, const std::string &copy, double fraction)
{
    const std::string bytes = file_contents(source);
    write_text(copy, bytes.substr(0, std::size_t(double(bytes.size()) * fraction)));
    return copy;
}

// JPEG is saved as whole.jpg, and BMP and PNG take their type as the extension; the GIF comes from
// write_gif.
void write_whole_pictures(const std::string &folder, int width, int height)
{
    const PixbufPtr photo = make_photo(width, height);
    for (const char *type : {"jpeg", "bmp", "png"})
        save_picture(photo.get(), folder + "/whole." + (type == std::string("jpeg") ? "jpg" : type), type);
    write_gif(folder + "/whole.gif", width, height);
}

// A real 16 by 16 JPEG whose baseline frame header is then rewritten, so the header claims width
// by height over data for 16 by 16.
std::string write_jpeg_claiming(const std::string &file, guint16 width, guint16 height)
{
    save_picture(make_photo(16, 16).get(), file, "jpeg");
    std::string bytes = file_contents(file);
    const std::size_t frame = bytes.find("\xff\xc0");
    EXPECT_NE(frame, std::string::npos);
    // Marker, segment length, sample precision, then height and width, big-endian.
    bytes.replace(frame + 5, 4, {char(height >> 8), char(height & 0xff), char(width >> 8), char(width & 0xff)});
    write_text(file, bytes);
    return file;
}

// A 24-bit BMP whose 54 header bytes claim width by height pixels while only 300 zero bytes of
// data follow.
std::string write_bmp_claiming(const std::string &file, gint32 width, gint32 height)
{
    // Four bytes, low first, built from the two 16-bit halves.
    const auto le32 = [](guint32 value) { return little_endian(int(value & 0xffff)) + little_endian(int(value >> 16)); };
    // Done in guint32, so a claim too large for 32 bits wraps around rather than overflowing.
    const guint32 data = guint32(width) * guint32(height) * 3;
    const std::string file_header = "BM" + le32(54 + data) + le32(0) + le32(54);
    // Header size, width, height, one plane, 24 bits a pixel, no compression, data size, the two
    // resolutions, then no palette entries.
    const std::string info = le32(40) + le32(guint32(width)) + le32(guint32(height)) + little_endian(1) +
                             little_endian(24) + le32(0) + le32(data) + le32(2835) + le32(2835) + le32(0) +
                             le32(0);
    write_text(file, file_header + info + std::string(300, '\0'));
    return file;
}

// One rectangle covering the whole canvas in a single colour.
std::string write_svg(const std::string &file, int width, int height)
{
    write_text(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                         "\" height=\"" + std::to_string(height) +
                         "\"><rect width=\"100%\" height=\"100%\" fill=\"#c89070\"/></svg>\n");
    return file;
}

// A GIF of four colours with no compression gain, every code either a clear, a palette index or
// the end.
std::string write_gif(const std::string &file, int width, int height)
{
    const std::string palette("\xd6\xa0\x82\xc8\x96\x78\x3c\x5a\x8c\x1e\x1e\x1e", 12);
    // Minimum code size 2: clear is 4, end 5.  A clear after every two pixels keeps the table
    // below 8 entries, so every code stays 3 bits long.
    std::vector<int> codes;
    // The clear comes before every even pixel, so each clear is followed by at most two pixel
    // codes.
    for (int i = 0; i < width * height; ++i) {
        if (i % 2 == 0)
            codes.push_back(4);
        const int x = i % width, y = i / width;
        // Bands three columns wide and five rows high, cycling through the four palette entries.
        codes.push_back((x / 3 + y / 5) % 4);
    }
    codes.push_back(5);
    // Screen with a global table of four colours; one image over all of it, not interlaced.
    const std::string screen = little_endian(width) + little_endian(height) + std::string("\xf1\0\0", 3);
    const std::string image = std::string("\x2c") + little_endian(0) + little_endian(0) + little_endian(width) +
                              little_endian(height) + std::string("\0\x02", 2);
    // Header, screen, palette, image descriptor, data, then the trailer byte.
    const std::string gif = std::string("GIF89a") + screen + palette + image + gif_data(codes, 3) + "\x3b";
    write_text(file, gif);
    return file;
}

// Builds a version 4.3 CMYK output profile whose AToB0 table maps CMYK to Lab. The table has 9
// grid points on each of its four inputs, each filled by press_sample.
std::string cmyk_profile_bytes()
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Converts doubles from sRGB to Lab for press_sample.
    PressCargo cargo{cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0)};
    // The transform no longer needs its profiles once made, so they close here.
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    cmsHPROFILE press = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(press, 4.3);
    cmsSetDeviceClass(press, cmsSigOutputClass);
    cmsSetColorSpace(press, cmsSigCmykData);
    cmsSetPCS(press, cmsSigLabData);
    // Four channels in, three out.
    cmsPipeline *to_lab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, press_sample, &cargo, 0);
    // A lutAtoBType holds curves on both sides of its table; these do nothing.
    cmsPipelineInsertStage(to_lab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(to_lab, cmsAT_END, table);
    cmsPipelineInsertStage(to_lab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The tag keeps its own copy of the pipeline, so it is freed next.
    cmsWriteTag(press, cmsSigAToB0Tag, to_lab);
    cmsPipelineFree(to_lab);
    // The sampling is finished, so the transform is no longer needed.
    cmsDeleteTransform(cargo.srgb_to_lab);
    return profile_bytes(press);
}

// A grey profile with a straight tone curve and the D50 white point.
std::string linear_grey_profile_bytes()
{
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    return profile_bytes(grey);
}

std::string srgb_profile_bytes()
{
    return profile_bytes(cmsCreate_sRGBProfile());
}

// The sRGB colour that lcms2 makes of one CMYK sample under the given profile and its header's
// intent, for comparison with what a load gives.
Rgb8 cmyk_to_srgb(const std::string &profile, const guchar cmyk[4])
{
    cmsHPROFILE press = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(press, TYPE_CMYK_8, srgb, TYPE_RGB_8,
                                                 cmsGetHeaderRenderingIntent(press), 0);
    // Zeroed so that a failed transform leaves black rather than stray values.
    guchar rgb[3] = {};
    cmsDoTransform(transform, cmyk, rgb, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(press);
    return {rgb[0], rgb[1], rgb[2]};
}

namespace {

// A JPEG of `components` samples a pixel in `colours`, its rows filled by `fill_row`, at `quality`
// (0: libjpeg's default), carrying `profile` unless it is empty.
std::string write_jpeg(const std::string &file, int width, int height, int components, J_COLOR_SPACE colours,
                       int quality, const std::string &profile,
                       const std::function<void(int y, std::vector<JSAMPLE> &row)> &fill_row)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    // Set after jpeg_std_error, which fills in its own error exit.
    errors.error_exit = jpeg_fails;
    jpeg_create_compress(&info);
    unsigned char *bytes = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and gives back its address and size when compression
    // finishes; it is freed below.
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = colours;
    jpeg_set_defaults(&info); // a CMYK JPEG gets an Adobe marker, as every one libjpeg writes
    // Quality 0 leaves the quality jpeg_set_defaults chose.
    if (quality > 0)
        jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The profile has to be written after jpeg_start_compress and before the first scanline.
    if (!profile.empty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(profile.data()),
                               unsigned(profile.size()));
    // One row buffer reused for every scanline, refilled by fill_row each time.
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(components));
    while (info.next_scanline < info.image_height) {
        fill_row(int(info.next_scanline), row);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The whole JPEG goes to the file only after compression is finished.
    write_text(file, std::string(reinterpret_cast<char *>(bytes), size));
    std::free(bytes);
    return file;
}

} // namespace

// Writes a CMYK JPEG at quality 100, split into four horizontal bands of one ink each, top to
// bottom.
std::string write_cmyk_jpeg(const std::string &file, int width, int height, const guchar bands[4][4],
                            const std::string &profile)
{
    return write_jpeg(file, width, height, 4, JCS_CMYK, 100, profile, [&](int y, std::vector<JSAMPLE> &row) {
        // The band is y * 4 / height: with a height of 8, rows 0 and 1 take bands[0] and rows 6
        // and 7 take bands[3].
        const guchar *ink = bands[y * 4 / height];
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < 4; ++i)
                row[std::size_t(x) * 4 + std::size_t(i)] = JSAMPLE(255 - ink[i]); // inverted, as Photoshop
    });
}

// A grey ramp of 60 + 5x across each row, the same on every row; widths up to 40 keep it within
// 255.
std::string write_grey_jpeg(const std::string &file, int width, int height)
{
    return write_jpeg(file, width, height, 1, JCS_GRAYSCALE, 0, "", [&](int, std::vector<JSAMPLE> &row) {
        for (int x = 0; x < width; ++x)
            row[std::size_t(x)] = JSAMPLE(60 + x * 5);
    });
}
