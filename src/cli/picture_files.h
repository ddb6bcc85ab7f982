// The batch's files: its pictures read with care, and each picture's results written together.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/output_names.h"
#include "core/pixel.h"
#include "files/retouch_in_rows.h"

// A picture as the batch reads it: turned upright by its EXIF orientation as the window turns it,
// and as stored.
struct InputPicture {
    PixbufPtr upright;   // null when it cannot be used
    PixbufPtr stored;    // the pixels as the file stores them
    int orientation = 1; // the EXIF orientation the turn followed, 1 to 8
    std::string icc_profile;
};

// Reads the picture.  Its colour profile is taken before the turn, which keeps no options.  The
// upright picture is null after printing why it cannot be used: it cannot be read, is incomplete,
// too large or scalable.  Notes (16-bit samples, unusable profiles) are printed unless the run is
// quiet.
InputPicture read_input(const std::string &file, const CommandLine &command_line);

// What the picture's output carries over from its photograph, for a picture of this size.
RetouchedOutput retouched_output(const Job &job, const CommandLine &command_line, int width, int height,
                                 const std::string &icc_profile);

// The reader's notes on standard error unless the run is quiet.
void print_notes(const std::string &file, const std::vector<std::string> &notes, const CommandLine &command_line);

// Writes the job's output as `retouch` streams the picture into it, which is the whole writing: the
// output appears once it is written in full, together with the job's selection, which
// `write_selection` writes once the picture is.  False after printing why (a file found
// incomplete names the input).
bool write_in_rows(const Job &job, const CommandLine &command_line,
                   const std::function<RowsResult(FileWriter &file, GError **error)> &retouch,
                   const std::function<bool(FileWriter &file, GError **error)> &write_selection = nullptr);

// Writes the retouched picture, with what it carries over from its photograph, and the job's
// selection plane (255 selected, 0 not; empty when not asked for) together: both or neither.  The
// picture is encoded straight into its file.  False after printing why.
bool write_outputs(const Job &job, const CommandLine &command_line, const GdkPixbuf *retouched,
                   const std::string &icc_profile, const std::vector<guint8> &selection);
