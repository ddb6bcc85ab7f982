// One picture through the retouch as the command line asks: a picture job (files/picture_job.h).
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/output_names.h"
#include "core/pixel.h"
#include "skin/face_detection.h"

#include "cli/picture_files.h"

// The pictures named by --add-mask and --remove-mask; null pictures when not given.  A mask is
// meant upright, as the picture is shown.
struct Masks {
    std::string add_file;
    std::string remove_file;
    UprightPicture add;
    UprightPicture remove;
};

// True when the job's picture will be retouched as it is read and written, never whole in memory.
bool picture_streams(const Job &job, const CommandLine &command_line);

// Reads the masks the command line names; false after printing why one cannot be read.
bool read_masks(const CommandLine &command_line, Masks &masks);

// The mask for a picture shown `width` x `height` and stored turned by `orientation`: the upright
// mask when its proportions are the picture's (to a pixel of rounding, as a scaled copy has them);
// otherwise the stored mask turned with the picture when its proportions are the stored
// picture's.  Null with `problem` saying which sizes fit when neither does.
PixbufPtr mask_for_picture(const UprightPicture &mask, const std::string &file, int width, int height,
                           int orientation, std::string &problem);

// Retouches the job's input as the command line asks, on `threads` threads (1: this one), and
// writes its output (and selection); with a face finder the picture's skin is learnt from its
// faces.  Failures are printed on standard error, naming the file; false then, and no partial file
// is left.
bool retouch_picture(const Job &job, const CommandLine &command_line, const Masks &masks, FaceFinder *finder,
                     int threads);
