// JPEG rows through libjpeg-turbo.  libjpeg reports a fatal error by calling back, and the call
// jumps back to the setjmp of the function that called into libjpeg; only plain C data live
// across such a jump.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <lcms2.h>

#include "files/colour_profile.h"
#include "files/fatal_jump.h"
#include "files/file_ends.h"
#include "files/picture_rows.h"
#include "files/read_picture.h"

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool ended_early = false;
};

[[noreturn]] void jump_back(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

// Warnings are not failures, except the decoder's note that the file ended before the picture.
void note_early_end(j_common_ptr info, int level)
{
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        errors->ended_early = true;
}

std::string message_of(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    return text;
}

class JpegRows : public RowReader {
  public:
    explicit JpegRows(std::FILE *stream) : stream_(stream)
    {
        info_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = jump_back;
        errors_.manager.emit_message = note_early_end;
        jpeg_create_decompress(&info_);
    }
    ~JpegRows() override
    {
        jpeg_destroy_decompress(&info_);
        std::fclose(stream_);
    }
    JpegRows(const JpegRows &) = delete;
    JpegRows &operator=(const JpegRows &) = delete;

    RowOpening open(double max_megapixels)
    {
        RowOpening opening = RowOpening::failed;
        if (!survives_fatal_jump(errors_.jump, [&] { opening = start_rows(max_megapixels); })) {
            problem = message_of(reinterpret_cast<j_common_ptr>(&info_));
            return RowOpening::failed;
        }
        return opening;
    }

    bool read_row(guchar *row) override
    {
        if (broken_)
            return false;
        JSAMPROW target = to_srgb_.started() ? to_srgb_.samples() : row;
        if (!survives_fatal_jump(errors_.jump, [&] { jpeg_read_scanlines(&info_, &target, 1); })) {
            broken_ = true;
            problem = message_of(reinterpret_cast<j_common_ptr>(&info_));
            return false;
        }
        // Rows past the end are made up by the decoder; only those the scans covered count.
        if (errors_.ended_early && !started_early_end_) {
            broken_ = true;
            problem = FILE_ENDS_EARLY;
            return false;
        }
        if (to_srgb_.started())
            to_srgb_.convert(row);
        return true;
    }

    bool finish() override
    {
        if (errors_.ended_early && problem.empty())
            problem = FILE_ENDS_EARLY;
        return !errors_.ended_early && !broken_;
    }

  private:
    // Kept out of open's frame, which a fatal error jumps back to.
    [[gnu::noinline]] RowOpening start_rows(double max_megapixels)
    {
        jpeg_stdio_src(&info_, stream_);
        jpeg_save_markers(&info_, JPEG_APP0 + 2, 0xffff);
        jpeg_read_header(&info_, TRUE);
        info.width = int(info_.image_width);
        info.height = int(info_.image_height);
        if (over_megapixel_limit(info.width, info.height, max_megapixels))
            return RowOpening::too_large;
        if (!choose_colours())
            return RowOpening::whole;
        // A progressive picture is read whole here: a cut-off one then shows what its scans gave.
        jpeg_start_decompress(&info_);
        info.width = int(info_.output_width);
        info.height = int(info_.output_height);
        info.channels = 3;
        started_early_end_ = errors_.ended_early;
        return RowOpening::opened;
    }

    // How the rows become RGB: decoded so (YCbCr, RGB or grey without a profile or with an RGB
    // one), or decoded as grey or CMYK samples and brought into sRGB through their own profile, as
    // a whole picture read is (files/colour_profile.h).  Photoshop's CMYK JPEGs, marked by an
    // Adobe segment, store inverted samples.  False for the rest, which is read whole: CMYK
    // without a profile, a profile of other colours than the samples'.
    bool choose_colours()
    {
        const J_COLOR_SPACE space = info_.jpeg_color_space;
        const int width = int(info_.image_width);
        JOCTET *profile = nullptr;
        unsigned size = 0;
        const bool profiled = jpeg_read_icc_profile(&info_, &profile, &size);
        bool rows = false;
        if (space == JCS_YCbCr || space == JCS_RGB || space == JCS_GRAYSCALE) {
            info_.out_color_space = JCS_RGB;
            rows = !profiled || (space != JCS_GRAYSCALE && rgb_profile(profile, size, info.icc_profile));
            if (!rows && space == JCS_GRAYSCALE) {
                info_.out_color_space = JCS_GRAYSCALE;
                rows = to_srgb_.start(profile, size, StoredColours::grey, TYPE_GRAY_8, width);
            }
        } else if ((space == JCS_CMYK || space == JCS_YCCK) && profiled) {
            info_.out_color_space = JCS_CMYK;
            rows = to_srgb_.start(profile, size, StoredColours::cmyk,
                                  info_.saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8, width);
        }
        std::free(profile);
        return rows;
    }

    std::FILE *stream_;
    jpeg_decompress_struct info_;
    JpegErrors errors_;
    bool started_early_end_ = false;
    bool broken_ = false;
    RowsToSrgb to_srgb_; // for grey or CMYK samples with their own profile
};

// Encoded bytes go to the sink a buffer at a time.
struct SinkDestination {
    jpeg_destination_mgr manager;
    const ByteSink *sink;
    GError **error;
    std::vector<JOCTET> buffer;
};

void start_buffer(j_compress_ptr info)
{
    auto *destination = reinterpret_cast<SinkDestination *>(info->dest);
    destination->manager.next_output_byte = destination->buffer.data();
    destination->manager.free_in_buffer = destination->buffer.size();
}

bool pass_on(j_compress_ptr info, std::size_t size)
{
    auto *destination = reinterpret_cast<SinkDestination *>(info->dest);
    return (*destination->sink)(reinterpret_cast<const char *>(destination->buffer.data()), size,
                                destination->error);
}

boolean pass_full_buffer(j_compress_ptr info)
{
    if (!pass_on(info, reinterpret_cast<SinkDestination *>(info->dest)->buffer.size()))
        ERREXIT(info, JERR_FILE_WRITE);
    start_buffer(info);
    return TRUE;
}

void pass_last_bytes(j_compress_ptr info)
{
    auto *destination = reinterpret_cast<SinkDestination *>(info->dest);
    if (!pass_on(info, destination->buffer.size() - destination->manager.free_in_buffer))
        ERREXIT(info, JERR_FILE_WRITE);
}

// With libjpeg's state set up by the caller; false with `error` set.
bool compress_rows(jpeg_compress_struct &info, JpegErrors &errors, const RowPull &next_row, int quality,
                   GError **error)
{
    if (setjmp(errors.jump)) {
        if (error && !*error)
            g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "cannot encode the JPEG: %s",
                        message_of(reinterpret_cast<j_common_ptr>(&info)).c_str());
        return false;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(next_row());
        if (!row) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "the picture was not finished");
            return false;
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

OpenedRows open_jpeg_rows(std::FILE *stream, double max_megapixels)
{
    return opened_rows(std::make_unique<JpegRows>(stream), max_megapixels);
}

bool encode_jpeg_rows(const RowPull &next_row, int width, int height, int channels, int quality,
                      const ByteSink &sink, GError **error)
{
    constexpr std::size_t BUFFER_BYTES = 256 * 1024;
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jump_back;
    jpeg_create_compress(&info);
    SinkDestination destination{{}, &sink, error, std::vector<JOCTET>(BUFFER_BYTES)};
    destination.manager.init_destination = start_buffer;
    destination.manager.empty_output_buffer = pass_full_buffer;
    destination.manager.term_destination = pass_last_bytes;
    info.dest = &destination.manager;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = channels;
    // libjpeg-turbo skips the fourth byte of each pixel itself.
    info.in_color_space = channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
    const bool encoded = compress_rows(info, errors, next_row, quality, error);
    jpeg_destroy_compress(&info);
    return encoded;
}
