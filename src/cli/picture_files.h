// What the batch says about its pictures' files: the masks read with care, and the job's end on
// standard error.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/output_names.h"
#include "files/picture_job.h"

// Reads a picture as the batch reads it, turned upright by its EXIF orientation as every front
// end turns it, and kept as stored.  The upright picture is null after printing why it cannot be
// used: it cannot be read, is incomplete, too large or scalable.  Notes (16-bit samples, unusable
// profiles) are printed unless the run is quiet.
UprightPicture read_input(const std::string &file, const CommandLine &command_line);

// The reader's or the writer's note on standard error unless the run is quiet.
void print_note(const std::string &file, const std::string &note, const CommandLine &command_line);

// How the job's outputs are written: the type its name chooses, the quality, whether to strip.
RetouchedOutput output_format(const Job &job, const CommandLine &command_line);

// Prints why the picture job did not end written, or the note that its transparency was
// flattened; true when it was written.  Takes the error.
bool print_job_end(const Job &job, const CommandLine &command_line, const PictureJobResult &result,
                   GError *error);
