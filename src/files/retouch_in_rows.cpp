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
    // The retouch keeps the alpha, which takes part in it; a type without alpha gets the rows flat.
    const bool flatten = info.channels == 4 && !type_keeps_alpha(output.type);
    std::vector<guchar> flat_row(flatten ? std::size_t(info.width) * 3 : 0);
    // Whatever the encoder reports is its own thread's: it is told here, after the run.
    stream.write_rows = [&](const RowPull &next_row) {
        const RowPull flat_rows = [&]() -> const guchar * {
            const guchar *row = next_row();
            if (!row)
                return nullptr;
            result.flattened |= flatten_row_over_white(row, info.width, flat_row.data());
            return flat_row.data();
        };
        return write_encoded_picture(rows_encoder(flatten ? flat_rows : next_row, info.width, info.height,
                                                  flatten ? 3 : info.channels, output),
                                     output, sink, result.failed_step, result.notes, error);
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
