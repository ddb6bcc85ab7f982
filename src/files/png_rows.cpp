// PNG rows through libpng.  libpng reports a fatal error by jumping back to the setjmp of the
// function that called into it; only plain C data live across such a jump.
#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include <lcms2.h>
#include <png.h>

#include "files/colour_profile.h"
#include "files/fatal_jump.h"
#include "files/file_ends.h"
#include "files/picture_rows.h"
#include "files/read_picture.h"

namespace {

// libpng's warnings are not failures; its errors end the function that called it.
void ignore_warning(png_structp, png_const_charp)
{}

// How the picture's profile describes its rows.
enum class RowProfile {
    none_or_rgb, // `icc_profile` set to an RGB one, or none
    grey,        // grey samples brought into sRGB through it by `to_srgb`
    other,       // read whole
};

// Decides how rows are read from the iCCP chunk. No chunk, or a profile rgb_profile accepts, keeps
// the rows as they are. A grey profile on a grey picture makes to_srgb start converting each row,
// with alpha when the type is grey-alpha or a tRNS chunk exists. Anything else, such as a grey
// profile on an RGB or palette picture or one to_srgb refuses, sends the picture to be read whole.
RowProfile row_profile(png_structp png, png_infop info, int width, std::string &icc_profile,
                       RowsToSrgb &to_srgb)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep bytes = nullptr;
    png_uint_32 size = 0;
    if (!png_get_iCCP(png, info, &name, &compression, &bytes, &size))
        return RowProfile::none_or_rgb;
    if (rgb_profile(bytes, size, icc_profile))
        return RowProfile::none_or_rgb;
    // Grey samples with transparency become grey and alpha.
    const int type = png_get_color_type(png, info);
    const bool alpha = type == PNG_COLOR_TYPE_GRAY_ALPHA || png_get_valid(png, info, PNG_INFO_tRNS);
    if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) &&
        to_srgb.start(bytes, size, StoredColours::grey, alpha ? TYPE_GRAYA_8 : TYPE_GRAY_8, width))
        return RowProfile::grey;
    return RowProfile::other;
}

class PngRows : public RowReader {
  public:
    explicit PngRows(std::FILE *stream) : stream_(stream)
    {
        // problem_text_ is given as libpng's error pointer, so record_error writes each fatal
        // message there before jumping back.
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &problem_text_, record_error, ignore_warning);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~PngRows() override
    {
        // The reader owns the stream handed to open_png_rows, so closing it here ends the file's
        // life with the reader's.
        png_destroy_read_struct(&png_, &info_, nullptr);
        std::fclose(stream_);
    }
    PngRows(const PngRows &) = delete;
    PngRows &operator=(const PngRows &) = delete;

    // Reads the header and chooses libpng's transformations; it must run once, before any
    // read_row.
    RowOpening open(double max_megapixels)
    {
        if (!png_ || !info_) {
            problem = "not enough memory to read the picture";
            return RowOpening::failed;
        }
        // Any fatal libpng error in the calls below, those inside row_profile included, lands here
        // with problem_text_ already filled.
        if (setjmp(png_jmpbuf(png_))) {
            problem = problem_text_;
            return RowOpening::failed;
        }
        png_init_io(png_, stream_);
        // The size limit is ours, checked next; libpng's own would refuse wide pictures.
        png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
        png_read_info(png_, info_);
        const png_uint_32 width = png_get_image_width(png_, info_);
        const png_uint_32 height = png_get_image_height(png_, info_);
        // Set before the limit check so that a too_large outcome still carries the header's size
        // for the message.
        info.width = int(width);
        info.height = int(height);
        // For example, 20000 x 12000 is 240 megapixels, which is over a limit of 200, so nothing
        // is decoded.
        if (over_megapixel_limit(width, height, max_megapixels))
            return RowOpening::too_large;
        const int type = png_get_color_type(png_, info_);
        // Interlaced rows arrive in seven passes over the whole picture.
        if (png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE)
            return RowOpening::whole;
        const RowProfile profile = row_profile(png_, info_, int(width), info.icc_profile, to_srgb_);
        if (profile == RowProfile::other)
            return RowOpening::whole;
        // As GdkPixbuf's loader reads them: every form becomes 8-bit RGB, with alpha where the
        // picture has any.
        if (type == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png_);
        // With a grey profile the samples stay grey, 1 or 2 channels, because to_srgb expects the
        // layout row_profile gave it.
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_expand_gray_1_2_4_to_8(png_);
            if (profile != RowProfile::grey)
                png_set_gray_to_rgb(png_);
        }
        // On a grey picture this gives the grey-and-alpha layout that row_profile chose
        // TYPE_GRAYA_8 for.
        if (png_get_valid(png_, info_, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png_);
        if (png_get_bit_depth(png_, info_) == 16) {
            png_set_strip_16(png_);
            info.notes.push_back("16-bit samples are reduced to 8 bits");
        }
        // Required before png_get_channels, which reports the channel count after the
        // transformations only once they are applied to info_.
        png_read_update_info(png_, info_);
        info.width = int(width);
        info.height = int(height);
        // Grey samples, with or without alpha, become RGB through the profile.
        info.channels = png_get_channels(png_, info_) + (profile == RowProfile::grey ? 2 : 0);
        return RowOpening::opened;
    }

    // With a grey profile libpng decodes into to_srgb's own buffer and convert writes RGB or RGBA
    // into `row`; otherwise libpng writes straight into `row`. After the first failure broken_
    // stays set, so later calls return false without calling libpng again.
    bool read_row(guchar *row) override
    {
        if (broken_)
            return false;
        guchar *target = to_srgb_.started() ? to_srgb_.samples() : row;
        // A false result means libpng's error handler jumped out of png_read_row.
        if (!survives_fatal_jump(png_jmpbuf(png_), [&] { png_read_row(png_, target, nullptr); })) {
            broken_ = true;
            // End-of-file on the stream means the data ran out, which is reported as
            // FILE_ENDS_EARLY in place of libpng's own message.
            problem = ended_early() ? FILE_ENDS_EARLY : problem_text_;
            return false;
        }
        if (to_srgb_.started())
            to_srgb_.convert(row);
        return true;
    }

    // Reads past the last row to the end of the file; a reader already broken fails at once and
    // keeps the problem its failed row set.
    bool finish() override
    {
        if (broken_)
            return false;
        if (!survives_fatal_jump(png_jmpbuf(png_), [&] { png_read_end(png_, nullptr); })) {
            problem = ended_early() ? FILE_ENDS_EARLY : problem_text_;
            return false;
        }
        return true;
    }

  private:
    // Never returns to libpng: the message is stored in problem_text_, then control jumps to the
    // setjmp of the call in progress.
    static void record_error(png_structp png, png_const_charp message)
    {
        *static_cast<std::string *>(png_get_error_ptr(png)) = message;
        png_longjmp(png, 1);
    }

    bool ended_early() const { return std::feof(stream_) != 0; }

    std::FILE *stream_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::string problem_text_;
    bool broken_ = false;
    RowsToSrgb to_srgb_; // for grey samples with a grey profile
};

// libpng's io pointer while writing: it carries the sink and the GError that the sink and
// encoding_error fill.
struct SinkTarget {
    const ByteSink *sink;
    GError **error;
};

void write_to_sink(png_structp png, png_bytep bytes, png_size_t size)
{
    auto *target = static_cast<SinkTarget *>(png_get_io_ptr(png));
    // A failing sink becomes a libpng error, so the writer jumps back; the GError the sink set is
    // left alone by encoding_error.
    if (!(*target->sink)(reinterpret_cast<const char *>(bytes), size, target->error))
        png_error(png, "the file cannot be written");
}

void flush_nothing(png_structp)
{}

// Keeps only the first error: a GError already set by the sink is not overwritten.
void encoding_error(png_structp png, png_const_charp message)
{
    GError **error = static_cast<GError **>(png_get_error_ptr(png));
    if (error && !*error)
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "cannot encode the PNG: %s", message);
    png_longjmp(png, 1);
}

// Returns false when libpng jumps back to the setjmp, with `error` set by encoding_error or the
// sink, or when the rows run out early. In both cases the caller still destroys the writer.
bool compress_rows(png_structp png, png_infop info, const RowPull &next_row, int width, int height,
                   int channels, GError **error)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_buffer_size(png, 256 * 1024);
    png_write_info(png, info);
    // Each row is pulled just before it is written, so only one row needs to exist at a time; it
    // must hold width * channels bytes.
    for (int y = 0; y < height; ++y) {
        const guchar *row = next_row();
        if (!row) {
            // Returning here skips png_write_end, so the sink is left holding an unfinished file.
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "the picture was not finished");
            return false;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// A PNG writer whose errors set `error` and whose bytes go through `target`; false with `error`
// set when memory is short.
bool start_png_writer(png_structp &png, png_infop &info, SinkTarget &target, GError **error)
{
    // The caller's GError** becomes libpng's error pointer, which encoding_error reads.
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, encoding_error, ignore_warning);
    info = png ? png_create_info_struct(png) : nullptr;
    // Checking `info` covers both allocations, because info stays null when png is null.
    if (!info) {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOMEM, "not enough memory to encode the PNG");
        return false;
    }
    // libpng keeps the address of `target`, so target must outlive every later write: a local in
    // encode_png_rows, a member of Libpng in GreyPngRows.
    png_set_write_fn(png, &target, write_to_sink, flush_nothing);
    return true;
}

} // namespace

// When the picture does not open, opened_rows lets the reader go, which closes the stream.
OpenedRows open_png_rows(std::FILE *stream, double max_megapixels)
{
    return opened_rows(std::make_unique<PngRows>(stream), max_megapixels);
}

bool encode_png_rows(const RowPull &next_row, int width, int height, int channels, const ByteSink &sink,
                     GError **error)
{
    // Both stay null when start_png_writer fails early; in every outcome they are then passed to
    // png_destroy_write_struct.
    png_structp png = nullptr;
    png_infop info = nullptr;
    SinkTarget target{&sink, error};
    const bool encoded = start_png_writer(png, info, target, error) &&
                         compress_rows(png, info, next_row, width, height, channels, error);
    png_destroy_write_struct(&png, &info);
    return encoded;
}

// Kept on the heap, so target.sink, which points at `sink` in the same object, stays valid for the
// object's whole life.
struct GreyPngRows::Libpng {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSink sink;
    SinkTarget target{nullptr, nullptr};
    int width = 0;
    int height = 0;
    // begun: the header has been tried; failed: a call into libpng or the sink failed, and every
    // later call returns false.
    bool begun = false;
    bool failed = false;
};

// Nothing is created or written here; the first write_row or finish starts the writer and writes
// the header.
GreyPngRows::GreyPngRows(int width, int height, ByteSink sink) : png_(std::make_unique<Libpng>())
{
    png_->sink = std::move(sink);
    png_->target.sink = &png_->sink;
    png_->width = width;
    png_->height = height;
}

GreyPngRows::~GreyPngRows()
{
    // Frees libpng's state whether or not the file was finished; no end is written.
    png_destroy_write_struct(&png_->png, &png_->info);
}

namespace {

// Each call into libpng sets the error it reports and its jump back first.
png_structp libpng_for(png_structp png, SinkTarget &target, GError **error)
{
    // Each call may pass a different GError**, so both the sink's target and libpng's error
    // pointer are aimed at the current one before libpng runs.
    target.error = error;
    png_set_error_fn(png, error, encoding_error, ignore_warning);
    return png;
}

} // namespace

// The first call creates the writer and writes the header of an 8-bit grey picture with an sRGB
// chunk; the outcome is kept in `failed`, so a failed start is never tried again.
bool GreyPngRows::started(GError **error)
{
    Libpng &p = *png_;
    if (p.failed)
        return false;
    if (p.begun)
        return true;
    p.begun = true;
    // If start_png_writer fails, || skips the rest, so libpng_for is never called on a writer that
    // does not exist.
    p.failed =
        !start_png_writer(p.png, p.info, p.target, error) ||
        !survives_fatal_jump(png_jmpbuf(libpng_for(p.png, p.target, error)), [&p] {
            png_set_IHDR(p.png, p.info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_GRAY,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_sRGB(p.png, p.info, PNG_sRGB_INTENT_PERCEPTUAL);
            png_write_info(p.png, p.info);
        });
    return !p.failed;
}

// A row holds width grey bytes; a null row writes the end of the file instead.
bool GreyPngRows::write(const guint8 *row, GError **error)
{
    if (!started(error))
        return false;
    png_structp png = libpng_for(png_->png, png_->target, error);
    png_->failed = !survives_fatal_jump(png_jmpbuf(png), [png, row] {
        if (row)
            png_write_row(png, row);
        else
            png_write_end(png, nullptr);
    });
    return !png_->failed;
}
