/*
 * Brings a decoded picture's colours into sRGB using its stored ICC profile, or keeps an RGB
 * profile to pass on. convert_to_srgb decodes the base64 profile and checks its colour space
 * against what the pixels were said to be. It converts grey pictures in place and CMYK JPEGs by
 * decoding the file a second time, and returns profile text only for RGB. RowsToSrgb does the same
 * one row at a time: start builds the transform and the sample buffer, and each later convert
 * turns the samples already placed in samples_ into one output row.
 */
#include "files/colour_profile.h"

#include <glib/gstdio.h>
#include <lcms2.h>

#include "core/pixel.h"
#include "files/jpeg_failure.h"

namespace {

struct ProfileClose {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

// Bytes that do not form a profile leave the pointer null; every caller checks for that.
ProfilePtr profile_from_base64(const std::string &icc_profile)
{
    gsize size = 0;
    guchar *bytes = g_base64_decode(icc_profile.c_str(), &size);
    ProfilePtr profile(cmsOpenProfileFromMem(bytes, cmsUInt32Number(size)));
    g_free(bytes);
    return profile;
}

cmsUInt32Number rgb_type_of(const GdkPixbuf *picture)
{
    // The output type follows the picture's layout, so the transform writes 3- or 4-byte pixels
    // that fit its rows.
    return gdk_pixbuf_get_has_alpha(picture) ? TYPE_RGBA_8 : TYPE_RGB_8;
}

// Grey or CMYK samples to sRGB rows of `to_type`, at the profile's own rendering intent.
TransformPtr transform_to_srgb(cmsHPROFILE from, cmsUInt32Number from_type, cmsUInt32Number to_type)
{
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    // No flags are passed, and the intent is the one the source profile's header asks for.
    return TransformPtr(
        cmsCreateTransform(from, from_type, srgb.get(), to_type, cmsGetHeaderRenderingIntent(from), 0));
}

TransformPtr transform_to_srgb(cmsHPROFILE from, cmsUInt32Number from_type, const GdkPixbuf *picture)
{
    return transform_to_srgb(from, from_type, rgb_type_of(picture));
}

// The grey levels of `count` pixels `channels` bytes apart.
void take_levels(const guchar *pixels, int channels, int count, guchar *levels)
{
    // The first byte of each pixel is taken as the level.
    for (int x = 0; x < count; ++x)
        levels[x] = pixels[x * channels];
}

// Grey pictures come from the reader with red = green = blue = the grey level.
bool convert_grey(cmsHPROFILE grey, GdkPixbuf *picture)
{
    TransformPtr transform = transform_to_srgb(grey, TYPE_GRAY_8, picture);
    if (!transform)
        return false;
    const ImageView view = image_view(picture);
    std::vector<guchar> levels(std::size_t(view.width));
    for (int y = 0; y < view.height; ++y) {
        guchar *row = view.row(y);
        take_levels(row, view.channels, view.width, levels.data());
        // The output's alpha, if any, is left as it is.
        cmsDoTransform(transform.get(), levels.data(), row, cmsUInt32Number(view.width));
    }
    return true;
}

// Decodes the JPEG once more as CMYK and converts each row into the picture.  Photoshop's CMYK
// JPEGs, marked by an Adobe segment, store inverted samples.  Only plain C objects live across
// the jump back from libjpeg.
bool convert_cmyk_jpeg(std::FILE *stream, cmsHPROFILE cmyk, GdkPixbuf *picture)
{
    const ImageView view = image_view(picture);
    // These are volatile because they change between setjmp and a possible longjmp and are read
    // after it; without volatile their values after the jump would be indeterminate.
    jpeg_decompress_struct info;
    JpegFailure failure;
    jump_back_on_failure(info, failure);
    void *volatile transform = nullptr;
    guchar *volatile samples = nullptr;
    volatile bool converted = false;
    // A libjpeg error jumps back here with a nonzero return, and the cleanup below runs on
    // whatever has been set so far.
    if (setjmp(failure.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, stream);
        jpeg_read_header(&info, TRUE);
        // YCCK files are asked for as CMYK, so both reach the transform as four samples per pixel.
        if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
            info.out_color_space = JCS_CMYK;
            jpeg_start_decompress(&info);
            // Released into a raw pointer so no C++ destructor is skipped by the jump; the Adobe
            // marker selects the inverted sample type.
            transform = transform_to_srgb(cmyk, info.saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                          picture)
                            .release();
            // The rows are written only when the second decode matches the picture's size;
            // otherwise the call returns false and the picture keeps its first decode.
            if (transform && int(info.output_width) == view.width &&
                int(info.output_height) == view.height) {
                // Holds one scanline of four CMYK bytes per pixel.
                samples = static_cast<guchar *>(g_malloc(std::size_t(view.width) * 4));
                while (info.output_scanline < info.output_height) {
                    const int y = int(info.output_scanline);
                    JSAMPROW row = samples;
                    jpeg_read_scanlines(&info, &row, 1);
                    cmsDoTransform(transform, samples, view.row(y), cmsUInt32Number(view.width));
                }
                converted = true;
            }
        }
    }
    // Reached both after normal work and after a jump back.
    jpeg_destroy_decompress(&info);
    g_free(samples);
    if (transform)
        cmsDeleteTransform(transform);
    return converted;
}

bool convert_cmyk(const std::string &file, const std::string &format, cmsHPROFILE cmyk, GdkPixbuf *picture)
{
    // Only JPEG files are decoded again as CMYK; any other format reports failure.
    if (format != "jpeg")
        return false;
    std::FILE *stream = g_fopen(file.c_str(), "rb");
    if (!stream)
        return false;
    const bool converted = convert_cmyk_jpeg(stream, cmyk, picture);
    std::fclose(stream);
    return converted;
}

} // namespace

namespace {

StoredColours colours_of(cmsHPROFILE profile)
{
    switch (cmsGetColorSpace(profile)) {
    case cmsSigRgbData:
        return StoredColours::rgb;
    case cmsSigCmykData:
        return StoredColours::cmyk;
    case cmsSigGrayData:
        return StoredColours::grey;
    default:
        return StoredColours::unknown;
    }
}

const char *colours_name(StoredColours colours)
{
    switch (colours) {
    case StoredColours::grey:
        return "grey";
    case StoredColours::cmyk:
        return "CMYK";
    default:
        // Both RGB and unknown colours are named "RGB".
        return "RGB";
    }
}

} // namespace

std::string convert_to_srgb(const std::string &file, const std::string &format, GdkPixbuf *picture,
                            const std::string &icc_profile, StoredColours stored,
                            std::vector<std::string> &notes)
{
    // The empty string returned means that no profile is kept with the picture.
    if (icc_profile.empty())
        return "";
    ProfilePtr profile = profile_from_base64(icc_profile);
    if (!profile) {
        notes.push_back("its colour profile cannot be read and is left out");
        return "";
    }
    const StoredColours described = colours_of(profile.get());
    if (described == StoredColours::unknown) {
        notes.push_back("its colour profile is neither RGB, CMYK nor grey and is left out");
        return "";
    }
    // Where the file's own colours cannot be told, the profile is taken at its word.
    if (stored != StoredColours::unknown && described != stored) {
        // For example, a grey profile on RGB pixels gives "its grey colour profile does not fit
        // its RGB pixels and is ignored".
        notes.push_back(std::string("its ") + colours_name(described) + " colour profile does not fit its " +
                        colours_name(stored) + " pixels and is ignored");
        return "";
    }
    // CMYK and grey pixels are converted to sRGB and the profile is dropped; if the conversion
    // fails, a note records it and the profile is dropped all the same.
    switch (described) {
    case StoredColours::cmyk:
        if (!convert_cmyk(file, format, profile.get(), picture))
            notes.push_back("its CMYK colour profile cannot be applied; the colours are converted "
                            "without it");
        return "";
    case StoredColours::grey:
        if (!convert_grey(profile.get(), picture))
            notes.push_back("its grey colour profile cannot be applied and is left out");
        return "";
    default:
        // RGB pixels stay as they are and the profile text is handed back for the caller to keep.
        return icc_profile;
    }
}

// Accepts only RGB profiles and stores them as base64 text, the same form convert_to_srgb decodes.
bool rgb_profile(const void *icc, std::size_t size, std::string &icc_profile)
{
    const ProfilePtr profile(cmsOpenProfileFromMem(icc, cmsUInt32Number(size)));
    if (!profile || colours_of(profile.get()) != StoredColours::rgb)
        return false;
    gchar *text = g_base64_encode(static_cast<const guchar *>(icc), size);
    icc_profile = text;
    g_free(text);
    return true;
}

bool RowsToSrgb::start(const void *icc, std::size_t size, StoredColours colours, cmsUInt32Number sample_type,
                       int width)
{
    ProfilePtr profile(cmsOpenProfileFromMem(icc, cmsUInt32Number(size)));
    // The profile must describe the colours the caller says the samples hold.
    if (!profile || colours_of(profile.get()) != colours)
        return false;
    // Grey with alpha is the one sample type the transform cannot take whole: its alpha bytes are
    // carried over separately.
    grey_alpha_ = sample_type == TYPE_GRAYA_8;
    // Grey samples go through the transform as whole-picture conversion takes them: levels alone.
    const bool grey = colours == StoredColours::grey;
    const cmsUInt32Number to_type = grey_alpha_ ? TYPE_RGBA_8 : TYPE_RGB_8;
    TransformPtr transform = transform_to_srgb(profile.get(), grey ? TYPE_GRAY_8 : sample_type, to_type);
    if (!transform)
        return false;
    transform_ = std::move(transform);
    width_ = width;
    // For example, width 100 gives 200 bytes for TYPE_GRAYA_8 (one channel plus one extra) and 400
    // for TYPE_CMYK_8.
    samples_.resize(std::size_t(width) * T_CHANNELS(sample_type) + std::size_t(width) * T_EXTRA(sample_type));
    if (grey_alpha_)
        levels_.resize(std::size_t(width));
    return true;
}

void RowsToSrgb::convert(guchar *row)
{
    if (!grey_alpha_) {
        cmsDoTransform(transform_.get(), samples_.data(), row, cmsUInt32Number(width_));
        return;
    }
    // Levels sit at even bytes and alpha at odd bytes, two bytes per pixel.
    take_levels(samples_.data(), 2, width_, levels_.data());
    for (int x = 0; x < width_; ++x)
        row[x * 4 + 3] = samples_[std::size_t(x) * 2 + 1];
    cmsDoTransform(transform_.get(), levels_.data(), row, cmsUInt32Number(width_));
}
