// A picture file retouched in rows: decoded, retouched and encoded at once, each on threads of its
// own, so that neither the photograph nor the retouched picture is ever whole in memory.
#pragma once

#include <string>
#include <vector>

#include "files/metadata.h"
#include "files/picture_rows.h"
#include "retouch/full_retouch.h"

enum class RowsEnd {
    written,    // every row went through the encoder into the sink
    cancelled,  // the request's progress said stop
    incomplete, // the file broke off or ended early: `problem` says how
    unwritten,  // the encoder or the sink failed: `error` is set, `failed_step` tells which
    failed,     // the retouch failed and reported why
};

struct RowsResult {
    RowsEnd end = RowsEnd::failed;
    std::string problem;
    EncodeStep failed_step = EncodeStep::encoding;
    std::vector<std::string> notes; // metadata left out
    bool flattened = false;         // some pixel was not opaque and was flattened over white
};

// Retouches the reader's picture as `request` says (its picture and stream are set here) and
// writes it with `output` into `sink` as its rows are finished.  The output's size is the
// picture's, and so are its channels: a picture with alpha keeps it in a type that keeps alpha
// (PNG), and is flattened over white row by row in one that keeps none (JPEG).  A picture whose
// file turns out incomplete has gone partly into the sink: the caller writes through a FileWriter
// it commits only when the result is written.
RowsResult retouch_in_rows(RowReader &reader, FullRetouchRequest request, RetouchedOutput output,
                           const ByteSink &sink, GError **error);
