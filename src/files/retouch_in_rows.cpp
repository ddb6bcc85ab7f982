#include "files/retouch_in_rows.h"

#include <gio/gio.h>

RowsResult retouch_in_rows(RowReader &reader, FullRetouchRequest request, RetouchedOutput output,
                           const ByteSink &sink, GError **error)
{
    const RowPictureInfo &info = reader.info;
    output.metadata.width = info.width;
    output.metadata.height = info.height;
    RowsResult result;
    RowStream stream;
    stream.width = info.width;
    stream.height = info.height;
    stream.channels = info.channels;
    stream.read_row = [&](int, guchar *row) { return reader.read_row(row); };
    // Whatever the encoder reports is its own thread's: it is told here, after the run.
    stream.write_rows = [&](const RowPull &next_row) {
        return write_encoded_picture(rows_encoder(next_row, info.width, info.height, 3, output), output, sink,
                                     result.failed_step, result.notes, error);
    };
    request.picture = nullptr;
    request.stream = &stream;
    const FullRetouchResult retouched = retouch_full_picture(request);
    if (retouched.ok && reader.finish()) {
        result.end = RowsEnd::written;
    } else if (!reader.problem.empty()) {
        result.end = RowsEnd::incomplete;
        result.problem = reader.problem;
    } else if (retouched.cancelled) {
        result.end = RowsEnd::cancelled;
    } else if (error && *error && !g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        result.end = RowsEnd::unwritten;
        return result;
    }
    // The encoder stopped because the run did.
    if (error)
        g_clear_error(error);
    return result;
}
