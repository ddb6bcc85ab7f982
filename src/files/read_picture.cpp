/*
 * Reads a picture file into an 8-bit RGB or RGBA GdkPixbuf. open_picture_in_rows checks the header
 * first, refusing folders, scalable formats and sizes over the limit before anything is decoded,
 * and opens JPEG and PNG for reading in rows. read_picture_file reads those rows whole; every
 * other file, and any JPEG or PNG the row readers pass on, goes in 64 KiB pieces to a
 * GdkPixbufLoader, whose signal handlers record the size and which rows arrived. Rows never
 * delivered become mid grey, and the header's profile, orientation and sample depth are read again
 * from the file.
 */
#include "files/read_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <glib/gstdio.h>

#include "files/colour_profile.h"
#include "files/file_ends.h"
#include "files/picture_rows.h"

namespace {

constexpr std::size_t CHUNK_SIZE = 64 * 1024;

// What the loader has told so far.
struct LoadProgress {
    // Shared between decode and the three signal handlers through its address. rows_delivered
    // holds one flag per picture row and stays empty until area-prepared fires.
    double max_megapixels = 0;
    int width = 0;
    int height = 0;
    bool too_large = false;
    std::vector<bool> rows_delivered;
};

void on_size_prepared(GdkPixbufLoader *loader, int width, int height, gpointer data)
{
    auto &progress = *static_cast<LoadProgress *>(data);
    progress.width = width;
    progress.height = height;
    if (over_megapixel_limit(width, height, progress.max_megapixels)) {
        progress.too_large = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0); // the reader then stops before allocating
    }
}

void on_area_prepared(GdkPixbufLoader *loader, gpointer data)
{
    auto &progress = *static_cast<LoadProgress *>(data);
    // Sized from the pixbuf the loader made, and every row starts out as not delivered.
    progress.rows_delivered.assign(std::size_t(gdk_pixbuf_get_height(gdk_pixbuf_loader_get_pixbuf(loader))),
                                   false);
}

// Marks rows y to y + height - 1, clamped to the picture. For example, y = -2 with height 5 on 100
// rows marks rows 0 to 2, and y = 98 with height 5 marks rows 98 and 99. Updates before
// area-prepared find an empty vector and mark nothing.
void on_area_updated(GdkPixbufLoader *, int, int y, int, int height, gpointer data)
{
    auto &rows = static_cast<LoadProgress *>(data)->rows_delivered;
    const std::size_t first = std::size_t(std::max(y, 0));
    const std::size_t end = std::min(rows.size(), std::size_t(std::max(y + height, 0)));
    for (std::size_t row = first; row < end; ++row)
        rows[row] = true;
}

// For example, 20000, 12000 and a limit of 200 give "20000 x 12000 pixels (240 megapixels) is more
// than the limit of 200 megapixels".
std::string size_problem(double width, double height, double max_megapixels)
{
    gchar *text = g_strdup_printf("%.0f x %.0f pixels (%.0f megapixels) is more than the limit of %g "
                                  "megapixels",
                                  width, height, width * height / 1e6, max_megapixels);
    std::string problem = text;
    g_free(text);
    return problem;
}

// Gives the file to the loader piece by piece until it ends, the loader gives up or the picture
// turns out too large.  False with `error` set when reading or decoding failed.
bool feed_loader(GdkPixbufLoader *loader, std::FILE *stream, const LoadProgress &progress, GError **error)
{
    std::vector<guchar> chunk(CHUNK_SIZE);
    // size-prepared can fire inside a write, so checking between pieces stops the feeding once the
    // size is known to be too large.
    while (!progress.too_large) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stream);
        // A read of nothing without a stream error is the file's end; this counts as success even
        // mid-picture, and missing rows are found later from the flags.
        if (got == 0) {
            if (!std::ferror(stream))
                return true;
            g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(errno), g_strerror(errno));
            return false;
        }
        if (!gdk_pixbuf_loader_write(loader, chunk.data(), got, error))
            return false;
    }
    return true;
}

// Uses the loader for the format the header named; when there is no format, or no such loader, it
// falls back to one that detects the format from the data.
GdkPixbufLoader *loader_for(GdkPixbufFormat *format)
{
    GdkPixbufLoader *loader = nullptr;
    if (format) {
        gchar *name = gdk_pixbuf_format_get_name(format);
        loader = gdk_pixbuf_loader_new_with_type(name, nullptr);
        g_free(name);
    }
    return loader ? loader : gdk_pixbuf_loader_new();
}

bool any_delivered(const std::vector<bool> &rows)
{
    return std::find(rows.begin(), rows.end(), true) != rows.end();
}

// Mid grey over the rows the file never delivered.
void fill_missing_rows(GdkPixbuf *picture, const std::vector<bool> &rows_delivered)
{
    const int width = gdk_pixbuf_get_width(picture);
    for (std::size_t y = 0; y < rows_delivered.size(); ++y)
        if (!rows_delivered[y]) {
            PixbufPtr row(gdk_pixbuf_new_subpixbuf(picture, 0, int(y), width, 1));
            gdk_pixbuf_fill(row.get(), MISSING_ROW_COLOUR);
        }
}

// The loader's picture and how complete it is, from the rows it delivered and how it ended.
void take_picture(GdkPixbufLoader *loader, const std::vector<bool> &rows, GError *error, PictureFile &result)
{
    GdkPixbuf *read = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!read || !any_delivered(rows) || !is_8bit_rgb_or_rgba(read)) {
        result.problem = error ? error->message : "the file holds no picture";
        return;
    }
    // Takes a reference of its own, because decode unrefs the loader, which owns the pixbuf.
    result.picture.reset(GDK_PIXBUF(g_object_ref(read)));
    result.status = ReadStatus::incomplete;
    // A missing row outranks the loader's error message as the reason given.
    if (std::find(rows.begin(), rows.end(), false) != rows.end())
        result.problem = FILE_ENDS_EARLY;
    else if (error)
        result.problem = error->message;
    else
        result.status = ReadStatus::complete;
}

// The rows that count: those delivered while the file was fed, or, from a decoder that works
// only when closed, those delivered then.  Some decoders report rows they never got as updated
// when closed.
std::vector<bool> close_loader(GdkPixbufLoader *loader, LoadProgress &progress, bool fed, GError **error)
{
    std::vector<bool> rows_fed = progress.rows_delivered;
    // Closing also ends the work of a decoder that gave up; its second word is not news.
    gdk_pixbuf_loader_close(loader, fed ? error : nullptr);
    return any_delivered(rows_fed) ? rows_fed : progress.rows_delivered;
}

// Gives "" when there is no format, so comparisons with "jpeg" or "png" simply fail.
std::string format_name(GdkPixbufFormat *format)
{
    gchar *name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

// One reading of the orientation, for the turn and for the tags written later: GdkPixbuf's own
// reading takes only SHORT values, and the last of two tags.
void take_orientation(GdkPixbuf *picture, const std::string &format, const StoredPicture &stored)
{
    // Other formats keep whatever orientation option their loader set.
    if (format != "jpeg" && format != "png")
        return;
    gdk_pixbuf_remove_option(picture, "orientation");
    // The option is removed first, so a zero result leaves the picture with no orientation option
    // at all.
    if (const int orientation = exif_orientation(stored))
        gdk_pixbuf_set_option(picture, "orientation", std::to_string(orientation).c_str());
}

// What the header says beyond the pixels: samples cut to 8 bits, the colour profile and the
// orientation.
void take_header_facts(const std::string &file, const std::string &format, PictureFile &result)
{
    // The file is read again by name, separately from the loader's decoding.
    const StoredPicture stored = read_stored_picture(file, format);
    if (stored.wide_samples)
        result.notes.push_back("16-bit samples are reduced to 8 bits");
    const gchar *profile = gdk_pixbuf_get_option(result.picture.get(), "icc-profile");
    if (stored.profile_dropped && !profile)
        result.notes.push_back("its colour profile cannot be read or does not fit and is left out");
    // The loader's icc-profile option (or "") and the stored colour kind go in; the profile
    // returned is the one the pixels carry from here on.
    result.icc_profile =
        convert_to_srgb(file, format, result.picture.get(), profile ? profile : "", stored.colours, result.notes);
    take_orientation(result.picture.get(), format, stored);
}

// Complete only when every row arrived and finish() succeeded; incomplete when the image was
// allocated but the rows stopped; failed only when allocation failed. The problem is empty when
// the picture is complete.
PictureFile read_whole_in_rows(RowReader &reader)
{
    PictureFile result;
    bool complete = false;
    result.picture = read_all_rows(reader, complete);
    result.icc_profile = reader.info.icc_profile;
    result.notes = reader.info.notes;
    result.problem = complete ? "" : reader.problem;
    result.status = complete         ? ReadStatus::complete
                    : result.picture ? ReadStatus::incomplete
                                     : ReadStatus::failed;
    return result;
}

// What the header says beyond the rows: the orientation, read as for every other picture, and a
// profile libpng refused.
void take_row_facts(const std::string &file, const std::string &format, RowPictureInfo &info)
{
    const StoredPicture stored = read_stored_picture(file, format);
    // Kept at 1 or more, so read_all_rows sets the orientation option only for a picture that is
    // not upright.
    info.orientation = std::max(1, exif_orientation(stored));
    // The note is added only when the row reader found no usable profile of its own.
    if (stored.profile_dropped && info.icc_profile.empty())
        info.notes.push_back("its colour profile cannot be read or does not fit and is left out");
}

// The order matters: feed, close, judge completeness, convert colours, then fill missing rows
// last, because the conversion may decode the file again.
void decode(const std::string &file, GdkPixbufFormat *format, std::FILE *stream, double max_megapixels,
            PictureFile &result)
{
    LoadProgress progress;
    progress.max_megapixels = max_megapixels;
    GdkPixbufLoader *loader = loader_for(format);
    // Each handler gets &progress, which lives until the loader is released at the end of this
    // function.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &progress);
    g_signal_connect(loader, "area-prepared", G_CALLBACK(on_area_prepared), &progress);
    g_signal_connect(loader, "area-updated", G_CALLBACK(on_area_updated), &progress);
    GError *error = nullptr;
    const bool fed = feed_loader(loader, stream, progress, &error);
    const std::vector<bool> rows = close_loader(loader, progress, fed, &error);
    // This is the format the loader detected from the data, which stands in when the header named
    // none.
    const std::string read_format = format_name(gdk_pixbuf_loader_get_format(loader));
    if (progress.too_large) {
        result.status = ReadStatus::too_large;
        result.problem = size_problem(progress.width, progress.height, max_megapixels);
    } else {
        take_picture(loader, rows, error, result);
        // Delivering every row is not enough: the file must also pass file_reaches_its_end for the
        // detected format, or it counts as incomplete.
        if (result.status == ReadStatus::complete && !file_reaches_its_end(file, read_format)) {
            result.status = ReadStatus::incomplete;
            result.problem = FILE_ENDS_EARLY;
        }
    }
    // Freed only after take_picture has copied the error's message.
    g_clear_error(&error);
    if (result.picture) {
        take_header_facts(file, read_format, result);
        // After the conversion, which may decode the file again, missing rows included.
        fill_missing_rows(result.picture.get(), rows);
    }
    g_object_unref(loader);
}

} // namespace

bool over_megapixel_limit(double width, double height, double max_megapixels)
{
    // For example, 16000 x 12000 = 192e6 passes a limit of 200, while 20000 x 10001 = 200.02e6 is
    // refused; a limit of 0 refuses nothing.
    return max_megapixels > 0 && width * height > max_megapixels * 1e6;
}

PictureInRows open_picture_in_rows(const std::string &file, double max_megapixels)
{
    PictureInRows opened;
    PictureFile &refusal = opened.refusal;
    if (g_file_test(file.c_str(), G_FILE_TEST_IS_DIR)) {
        refusal.problem = "is a folder, not a picture";
        return opened;
    }
    // The header alone: a size or kind of picture refused here costs no decoding at all.
    int width = 0;
    int height = 0;
    // The format is null for a file GdkPixbuf does not recognise; the checks below are then
    // skipped and the file is read whole by the loader.
    opened.format = gdk_pixbuf_get_file_info(file.c_str(), &width, &height);
    if (opened.format && gdk_pixbuf_format_is_scalable(opened.format)) {
        refusal.problem = "is a scalable (vector) picture; only photographs can be retouched";
        return opened;
    }
    if (opened.format && over_megapixel_limit(width, height, max_megapixels)) {
        refusal.status = ReadStatus::too_large;
        refusal.problem = size_problem(width, height, max_megapixels);
        return opened;
    }
    const std::string type = opened.format ? format_name(opened.format) : "";
    // Anything other than jpeg or png is marked whole, and refusal keeps its default failed
    // status.
    if (type != "jpeg" && type != "png") {
        opened.rows.opening = RowOpening::whole;
        return opened;
    }
    // From here the stream belongs to the row reader: an opened reader closes it later, and any
    // other outcome closes it inside opened_rows.
    std::FILE *stream = g_fopen(file.c_str(), "rb");
    if (!stream) {
        refusal.problem = std::string("cannot open: ") + g_strerror(errno);
        return opened;
    }
    opened.rows =
        type == "jpeg" ? open_jpeg_rows(stream, max_megapixels) : open_png_rows(stream, max_megapixels);
    if (opened.rows.opening == RowOpening::opened)
        take_row_facts(file, type, opened.rows.reader->info);
    // Uses the size the row reader parsed from the header, the one its own limit check refused.
    if (opened.rows.opening == RowOpening::too_large) {
        refusal.status = ReadStatus::too_large;
        refusal.problem = size_problem(opened.rows.info.width, opened.rows.info.height, max_megapixels);
    } else {
        // For opened or whole the caller acts on `rows`, not on this problem.
        refusal.problem = opened.rows.problem;
    }
    return opened;
}

PictureFile read_picture_file(const std::string &file, double max_megapixels)
{
    PictureInRows opened = open_picture_in_rows(file, max_megapixels);
    if (opened.rows.opening == RowOpening::opened)
        return read_whole_in_rows(*opened.rows.reader);
    // too_large or failed: refusal already holds the status and the problem.
    if (opened.rows.opening != RowOpening::whole)
        return std::move(opened.refusal);
    PictureFile result;
    // The file is opened a second time, since the row reader's stream was closed when that reader
    // was let go.
    std::FILE *stream = g_fopen(file.c_str(), "rb");
    if (!stream) {
        result.problem = std::string("cannot open: ") + g_strerror(errno);
        return result;
    }
    decode(file, opened.format, stream, max_megapixels, result);
    std::fclose(stream);
    return result;
}

UprightPicture read_upright_picture(const std::string &file, double max_megapixels)
{
    UprightPicture picture;
    picture.read = read_picture_file(file, max_megapixels);
    if (!picture.read.picture)
        return picture;
    const gchar *orientation = gdk_pixbuf_get_option(picture.read.picture.get(), "orientation");
    // Values outside 1 to 8 are clamped, so "9" gives 8 and "0" gives 1.
    picture.orientation = orientation ? std::clamp(std::atoi(orientation), 1, 8) : 1;
    // Takes ownership of the returned reference; a null result leaves upright empty while
    // read.picture stays.
    picture.upright.reset(gdk_pixbuf_apply_embedded_orientation(picture.read.picture.get()));
    return picture;
}
