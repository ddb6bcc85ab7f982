#include "files/picture_job.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <gio/gio.h>

#include "core/report.h"
#include "core/work_crew.h"
#include "files/retouch_in_rows.h"
#include "retouch/preview.h"
#include "skin/face_detection.h"
#include "skin/skin_classification.h"

namespace {

// The canvas buffer the window's loader fits a picture to.
constexpr int PREVIEW_DISPLAY_WIDTH = 640;
constexpr int PREVIEW_DISPLAY_HEIGHT = 480;

// A picture in memory handed out a row at a time, as a file's rows are.
class PictureRows : public RowReader {
  public:
    explicit PictureRows(const GdkPixbuf *picture) : view_(image_view(picture))
    {
        info.width = view_.width;
        info.height = view_.height;
        info.channels = view_.channels;
    }
    bool read_row(guchar *row) override
    {
        std::memcpy(row, view_.row(next_++), std::size_t(info.width) * std::size_t(info.channels));
        return true;
    }
    bool finish() override { return true; }

  private:
    ImageView view_;
    int next_ = 0;
};

// The upright picture ready for the retouch, with what its outputs carry over.
struct ReadyPicture {
    PixbufPtr working;
    PixbufPtr add_mask;
    PixbufPtr remove_mask;
    RetouchedOutput format;
};

// What the job gives; the picture and its masks to come.
ReadyPicture ready_for(const PictureJob &job)
{
    ReadyPicture ready;
    ready.add_mask = another_reference(job.add_mask);
    ready.remove_mask = another_reference(job.remove_mask);
    ready.format = job.format;
    return ready;
}

// What the window's Save writes for the picture, as a preview job writes it: the full-size
// retouch reduced to the working copy's size for the window's starting canvas, the selection with
// it (each pixel the one it covers the top left of).
bool reduce_to_preview(FullRetouchResult &result)
{
    const int width = gdk_pixbuf_get_width(result.retouched.get());
    const int height = gdk_pixbuf_get_height(result.retouched.get());
    const PreviewFit fit = fit_preview(width, height, PREVIEW_DISPLAY_WIDTH, PREVIEW_DISPLAY_HEIGHT);
    const WorkingSize size = working_size_for(width, height, fit.speed_up);
    result.retouched = scale_to_size(result.retouched.get(), size);
    if (!result.retouched)
        return false;
    if (result.selection.empty())
        return true;
    std::vector<guint8> reduced(std::size_t(size.width) * std::size_t(size.height));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            reduced[std::size_t(y) * size.width + x] =
                result.selection[std::size_t(std::int64_t(y) * height / size.height) * width +
                                 std::size_t(std::int64_t(x) * width / size.width)];
    result.selection = std::move(reduced);
    return true;
}

PictureJobResult unreadable(ReadStatus status, const std::string &problem)
{
    PictureJobResult result;
    result.end = JobEnd::unreadable;
    result.read_status = status;
    result.problem = problem;
    return result;
}

void tell_notes(const PictureJob &job, const std::vector<std::string> &notes)
{
    if (job.note)
        for (const std::string &note : notes)
            job.note(note);
}

// The masks fitted to the file's upright picture of this size, turned from the stored one by the
// EXIF `orientation`, and the profile and EXIF the outputs carry over; false when the job ends.
bool fit_to_file(const PictureJob &job, int width, int height, int orientation,
                 const std::string &icc_profile, ReadyPicture &ready)
{
    if (job.fit_masks && !job.fit_masks(width, height, orientation, ready.add_mask, ready.remove_mask))
        return false;
    ready.format.metadata.icc_profile = icc_profile;
    ready.format.metadata.exif_source = job.input;
    return true;
}

// The file read whole and turned upright, its masks fitted to it; false when the job ends there.
bool read_whole(const PictureJob &job, ReadyPicture &ready, PictureJobResult &result)
{
    UprightPicture read = read_upright_picture(job.input, job.max_megapixels);
    if (read.read.status != ReadStatus::complete) {
        result = unreadable(read.read.status, read.read.problem);
        return false;
    }
    tell_notes(job, read.read.notes);
    if (!read.upright) {
        report(ReportKind::error, "not enough memory to turn the picture upright");
        return false;
    }
    if (!fit_to_file(job, gdk_pixbuf_get_width(read.upright.get()), gdk_pixbuf_get_height(read.upright.get()),
                     read.orientation, read.read.icc_profile, ready))
        return false;
    ready.working = std::move(read.upright);
    return true;
}

// Writes the files together, held as the job asks, and tells the notes gathered meanwhile.
bool write_together(const PictureJob &job, const std::vector<OutputFile> &files,
                    const std::vector<std::string> &notes, std::string &failed_file, GError **error)
{
    bool written = false;
    {
        const std::shared_ptr<void> holding = job.hold_while_writing ? job.hold_while_writing() : nullptr;
        written = write_files_together(files, job.replace, failed_file, error);
    }
    tell_notes(job, notes);
    return written;
}

// The retouch's progress as the job's share of it.
std::function<bool(double)> retouch_share(const PictureJob &job)
{
    if (!job.retouch.progress)
        return nullptr;
    return [&progress = job.retouch.progress](double done) { return progress(done * JOB_RETOUCHED); };
}

// The selection plane encoded as its rows leave stage A, into memory, on a thread of its own:
// stage A's thread sets the pace of the whole run.  It is written beside the picture once the
// picture is.
struct SelectionInRows {
    std::string bytes;
    GError *error = nullptr; // the encoder's first
    GreyPngRows png;
    RowHandOver rows;

    SelectionInRows(int width, int height)
        : png(width, height,
              [this](const char *data, gsize size, GError **) {
                  bytes.append(data, size);
                  return true;
              }),
          // After a failure the encoder refuses every row and keeps the first error.
          rows(std::size_t(width), [this](const guint8 *row) { png.write_row(row, &error); })
    {}
    ~SelectionInRows()
    {
        // The encoding thread may still set an error while it takes the last rows.
        rows.finish();
        g_clear_error(&error);
    }
    SelectionInRows(const SelectionInRows &) = delete;
    SelectionInRows &operator=(const SelectionInRows &) = delete;

    bool write(FileWriter &file, GError **file_error)
    {
        rows.finish();
        if (!png.finish(&error)) {
            g_propagate_error(file_error, error);
            error = nullptr;
            return false;
        }
        return file.write(bytes.data(), bytes.size(), file_error);
    }
};

// Retouches the rows as they are read and writes them as they leave, the selection beside them.
// The picture comes first: the selection is whole only once the picture is.
PictureJobResult stream_rows(const PictureJob &job, RowReader &reader, RetouchedOutput format,
                             FullRetouchRequest request, GError **error)
{
    RowsResult rows;
    std::vector<OutputFile> files = {{job.output, [&](FileWriter &file, GError **write_error) {
                                          rows = retouch_in_rows(reader, request, format, file.sink(),
                                                                 write_error);
                                          return rows.end == RowsEnd::written;
                                      }}};
    std::optional<SelectionInRows> selection;
    if (!job.selection.empty()) {
        selection.emplace(reader.info.width, reader.info.height);
        request.want_selection = false;
        request.selection_rows = [&](int, const guint8 *row) { selection->rows.give(row); };
        files.push_back({job.selection, [&](FileWriter &file, GError **write_error) {
                             return selection->write(file, write_error);
                         }});
    }
    PictureJobResult result;
    if (write_together(job, files, rows.notes, result.failed_file, error)) {
        result.end = JobEnd::written;
        result.flattened = rows.flattened;
    } else if (rows.end == RowsEnd::incomplete || rows.end == RowsEnd::cancelled) {
        g_clear_error(error);
        if (rows.end == RowsEnd::cancelled)
            result.end = JobEnd::cancelled;
        else
            result = unreadable(ReadStatus::incomplete, rows.problem);
    } else if (error && *error) {
        result.end = JobEnd::unwritten;
        result.failed_step = rows.failed_step;
    }
    return result;
}

// The selection plane (width * height bytes, row by row) encoded into its file.
bool write_selection(const std::vector<guint8> &selection, int width, int height, FileWriter &file,
                     GError **error)
{
    GreyPngRows png(width, height, file.sink());
    for (int y = 0; y < height; ++y)
        if (!png.write_row(selection.data() + std::size_t(y) * std::size_t(width), error))
            return false;
    return png.finish(error);
}

// Writes the picture retouched whole and its selection together.  A cancel comes through the
// progress while the picture is encoded.
PictureJobResult write_outputs(const PictureJob &job, const FullRetouchResult &retouched,
                               RetouchedOutput format, GError **error)
{
    const GdkPixbuf *picture = retouched.retouched.get();
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    format.metadata.width = width;
    format.metadata.height = height;
    const auto &progress = job.retouch.progress;
    bool cancelled = false;
    auto cancel = [&](GError **write_error) {
        cancelled = true;
        g_set_error_literal(write_error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
        return false;
    };
    std::vector<OutputFile> files;
    if (!job.selection.empty())
        files.push_back({job.selection, [&](FileWriter &file, GError **write_error) {
                             return write_selection(retouched.selection, width, height, file, write_error);
                         }});
    // The picture is encoded straight into its file, and comes last: it needs no copy kept to
    // restore on failure.
    PictureJobResult result;
    std::vector<std::string> notes;
    files.push_back(
        {job.output, [&](FileWriter &file, GError **write_error) {
             const ByteSink into_file = file.sink();
             const ByteSink unless_cancelled = [&](const char *bytes, gsize size, GError **sink_error) {
                 return progress(JOB_RETOUCHED) ? into_file(bytes, size, sink_error) : cancel(sink_error);
             };
             return write_retouched_picture(picture, format, progress ? unless_cancelled : into_file,
                                            result.failed_step, notes, write_error) &&
                    (!progress || progress(JOB_ENCODED) || cancel(write_error));
         }});
    if (write_together(job, files, notes, result.failed_file, error)) {
        result.end = JobEnd::written;
        result.flattened = flattens_transparency(picture, format.type);
    } else if (cancelled) {
        g_clear_error(error);
        result.end = JobEnd::cancelled;
    } else {
        result.end = JobEnd::unwritten;
    }
    return result;
}

// The request for the upright picture, its masks and the job's settings.
FullRetouchRequest retouch_request(const PictureJob &job, const ReadyPicture &ready)
{
    FullRetouchRequest request = job.retouch;
    request.add_mask = ready.add_mask.get();
    request.remove_mask = ready.remove_mask.get();
    request.want_selection = !job.selection.empty();
    request.progress = retouch_share(job);
    return request;
}

// The ready picture retouched and written; the picture given is written in rows as it is
// retouched when the job allows it, a file read whole is retouched whole.
PictureJobResult retouch_and_write(const PictureJob &job, ReadyPicture ready, GError **error)
{
    const FaceSkinModel faces = picture_faces(job.faces, ready.working.get());
    FullRetouchRequest request = retouch_request(job, ready);
    if (job.picture && job.streams && !job.preview && encoded_in_rows(ready.format.type)) {
        PictureRows rows(ready.working.get());
        const SkinModel model = skin_model_with(&faces);
        request.model = &model;
        return stream_rows(job, rows, ready.format, request, error);
    }
    request.picture = ready.working.get();
    FullRetouchResult retouched = retouch_with_faces(request, &faces);
    PictureJobResult result;
    if (retouched.cancelled || (job.retouch.progress && !job.retouch.progress(JOB_RETOUCHED))) {
        result.end = JobEnd::cancelled;
        return result;
    }
    if (!retouched.ok || (job.preview && !reduce_to_preview(retouched)))
        return result;
    // The photograph's pixels are no longer needed while the retouched picture is written.
    ready.working.reset();
    return write_outputs(job, retouched, ready.format, error);
}

// True when nothing but the file itself keeps the job from streaming it: its faces are learnt,
// and its preview reduced, from the whole picture.
bool may_stream_file(const PictureJob &job)
{
    return job.streams && !job.faces && !job.preview && encoded_in_rows(job.format.type);
}

// True when the file opened in rows upright as stored: a quarter turn's first row is a column.
bool opened_upright(const OpenedRows &rows)
{
    return rows.opening == RowOpening::opened && rows.reader->info.orientation == 1;
}

PictureJobResult stream_file(const PictureJob &job, RowReader &reader, GError **error)
{
    ReadyPicture ready = ready_for(job);
    if (!fit_to_file(job, reader.info.width, reader.info.height, 1, reader.info.icc_profile, ready))
        return {};
    tell_notes(job, reader.info.notes);
    return stream_rows(job, reader, ready.format, retouch_request(job, ready), error);
}

PictureJobResult retouch_file(const PictureJob &job, GError **error)
{
    if (may_stream_file(job)) {
        const PictureInRows opened = open_picture_in_rows(job.input, job.max_megapixels);
        if (opened_upright(opened.rows))
            return stream_file(job, *opened.rows.reader, error);
    }
    ReadyPicture ready = ready_for(job);
    PictureJobResult result;
    if (!read_whole(job, ready, result))
        return result;
    return retouch_and_write(job, std::move(ready), error);
}

} // namespace

PictureJobResult run_picture_job(const PictureJob &job, GError **error)
{
    const ReportingTo reporting(job.retouch.reporter);
    if (!job.picture)
        return retouch_file(job, error);
    ReadyPicture ready = ready_for(job);
    ready.working = turned_clockwise(job.picture.get(), job.quarter_turns);
    if (!ready.working)
        return {};
    return retouch_and_write(job, std::move(ready), error);
}

bool job_streams_file(const PictureJob &job)
{
    return may_stream_file(job) && opened_upright(open_picture_in_rows(job.input, job.max_megapixels).rows);
}

PixbufPtr forced_mask_picture(const ProbMap &mask)
{
    if (!mask.values || !std::count(mask.values, mask.values + mask.size(), 1.0))
        return nullptr;
    PixbufPtr picture = new_image(mask.width, mask.height, false);
    if (!picture)
        return nullptr;
    const ImageView view = image_view(picture.get());
    for (int y = 0; y < view.height; ++y) {
        const double *values = probmap_row(mask, y);
        guchar *p = view.row(y);
        for (int x = 0; x < view.width; ++x, p += 3)
            p[0] = p[1] = p[2] = values[x] == 1.0 ? 255 : 0;
    }
    return picture;
}
