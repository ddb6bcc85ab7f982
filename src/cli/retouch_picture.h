// One picture through the retouch: read, both stages, write.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/output_names.h"
#include "core/pixel.h"
#include "skin/face_detection.h"

// The pictures named by --add-mask and --remove-mask; null when not given.
struct Masks {
    PixbufPtr add;
    PixbufPtr remove;
};

// True when the job's picture will be retouched as it is read and written, never whole in memory.
bool picture_streams(const Job &job, const CommandLine &command_line);

// Reads the masks the command line names; false after printing why one cannot be read.
bool read_masks(const CommandLine &command_line, Masks &masks);

// Retouches the job's input as the command line asks, on `threads` threads (1: this one), and
// writes its output (and selection); with a face finder the picture's skin is learnt from its
// faces.  Failures are printed on standard error, naming the file; false then, and no partial file
// is left.
bool retouch_picture(const Job &job, const CommandLine &command_line, const Masks &masks, FaceFinder *finder,
                     int threads);
