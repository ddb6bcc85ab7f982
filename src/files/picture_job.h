// One picture retouched at its full resolution, for every front end that retouches whole
// pictures: read upright with what its file carries, its faces learnt when asked, retouched, and
// every output written together safely.  lumivell-retouch runs a job for each picture, the
// window's Export Full Size one on its worker thread; the GIMP plug-in, whose pixels come from
// GIMP and go back to it, runs its retouch step alone (retouch_with_faces, retouch/full_retouch.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/probmap.h"
#include "files/metadata.h"
#include "files/read_picture.h"
#include "retouch/full_retouch.h"

struct FaceFinder;

// The progress of a job (for `retouch.progress`): the retouch takes it from 0 to here, and
// writing a picture retouched whole asks again with this value for every piece the encoder hands
// over, so that a cancel stops the encoding too; then JOB_ENCODED, and 1 once every output is in
// place.  A picture streamed in rows is encoded while it is retouched.
constexpr double JOB_RETOUCHED = 0.85;
constexpr double JOB_ENCODED = 0.95;

struct PictureJob {
    // The picture: `picture` when given (upright, as the window shows it before its own turns),
    // turned clockwise by `quarter_turns`; otherwise the file `input`, read upright.
    PixbufPtr picture;
    int quarter_turns = 0;
    std::string input;
    double max_megapixels = DEFAULT_MAX_MEGAPIXELS;
    // True when the picture (a JPEG or PNG file upright as stored, or the picture given) may be
    // retouched as its rows arrive and written as they leave, never whole in memory.  Even then a
    // file is read and retouched whole when its faces are to be learnt, its preview asked for, or
    // it is stored turned, and no picture streams into a type that cannot take its rows
    // (encoded_in_rows); job_streams_file tells beforehand.  Masks are scaled to a streamed
    // picture row by row, and its selection is encoded as stage A finds it.
    bool streams = false;
    // For a file: the masks fitted to its upright picture of this size, turned from the stored
    // one by the EXIF `orientation`; false stops the job, after saying why.  Unset: `add_mask`
    // and `remove_mask` as they are.
    std::function<bool(int width, int height, int orientation, PixbufPtr &add_mask, PixbufPtr &remove_mask)>
        fit_masks;
    PixbufPtr add_mask;          // white forces skin, in the upright (and turned) picture's frame at any
    PixbufPtr remove_mask;       //   size (scaled nearest-neighbour); null for none
    bool preview = false;  // write the retouch reduced as the window's Save writes it
    FaceFinder *faces = nullptr; // "Use Faces": the picture's own skin learnt from its faces with it
    // The values, threads, progress (see JOB_RETOUCHED) and reporter; its picture, masks, model,
    // selection and stream are set here.  The reporter is told every failure but the reading's
    // and the writing's, which the result holds.
    FullRetouchRequest retouch;
    // The outputs, written together or not at all: the retouched picture into `output` as
    // `format` says (its size is filled in here, and for a file its profile and EXIF source), and
    // with `selection` named the selection as a grey PNG (255 selected, 0 not).
    std::string output;
    RetouchedOutput format;
    std::string selection;
    bool replace = false; // existing outputs are replaced; otherwise one stops the job
    // Told what the reading and the writing leave out or change, as each becomes known.
    std::function<void(const std::string &note)> note;
    // Held while the outputs are written (for a streamed picture: the whole retouch).
    std::function<std::shared_ptr<void>()> hold_while_writing;
};

enum class JobEnd {
    written,    // every output is in place
    cancelled,  // the progress said stop: nothing new is left, a replaced file keeps its contents
    unreadable, // the file cannot be read or ends early: `read_status` and `problem` say how
    failed,     // the request's reporter (or fit_masks) has said why
    unwritten,  // an output cannot be written: `error` is set and `failed_file` names it
};

struct PictureJobResult {
    JobEnd end = JobEnd::failed;
    ReadStatus read_status = ReadStatus::complete;
    std::string problem;
    std::string failed_file;
    EncodeStep failed_step = EncodeStep::encoding; // unwritten: whether the metadata failed
    bool flattened = false; // written flattened over white: the type keeps no transparency
};

PictureJobResult run_picture_job(const PictureJob &job, GError **error);

// True when the job will stream its file `input`, as `streams` tells; the file is opened only
// when the rest allows it.
bool job_streams_file(const PictureJob &job);

// The mask as a picture lumivell-retouch takes with --add-mask or --remove-mask: white where the
// map forces (1.0), black elsewhere.  Null when it forces nothing or cannot be allocated (reported).
PixbufPtr forced_mask_picture(const ProbMap &mask);
