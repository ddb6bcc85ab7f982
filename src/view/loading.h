// Bringing a picture into the editor and keeping the working copy in step with it.
#pragma once

#include <string>
#include <vector>

#include "core/pixel.h"

// The blank default: a 640 x 480 working picture and a full picture 640 x 480 times
// sqrt(speed_up), both in the background colour, with every derived buffer.  Touches no widget.
void init_editor_state();

// Reads the file, picks the speed-up and zoom that fit it to the canvas, rebuilds the working
// picture and shows it untransformed.  A file that cannot be read has been reported by
// read_image_file; the editor is then blank again.
void load_image_into_editor(const std::string &filename);

// The file's picture, or null after an error dialog naming the file and why it cannot be shown:
// the reader's message, a scalable format, a size over DEFAULT_MAX_MEGAPIXELS.  An incomplete
// picture is returned after a warning dialog, with the rows that never came in mid grey.  The
// picture is turned upright by its EXIF orientation, as lumivell-retouch turns it.  The RGB
// colour profile that describes its pixels goes to `icc_profile` and what the reading left out
// (an unusable profile, samples reduced to 8 bits) to `notes`, when given.
PixbufPtr read_image_file(const std::string &filename, std::string *icc_profile = nullptr,
                          std::vector<std::string> *notes = nullptr);

// Rebuilds the working picture from the full picture at the speed-up (an area factor), turned by
// the quarter turns in force, re-creates the working-size buffers when the size changes, resets
// the masks, runs stage A, starts a new stroke history and recomposes.
void rescale_working_image(double speed);

// The same rebuild, but the painted masks are carried over to the new working size by nearest
// neighbour, and the canvas buffer is left to the caller to size and compose.  False, with nothing
// changed, when the new picture cannot be made.
bool rebuild_keeping_masks(double speed);

// Turns the working picture and both masks a quarter clockwise (dropping alpha), re-creates the
// other working-size buffers and starts a new stroke history; the caller runs the stages and sizes
// and composes the canvas buffer.  The full picture keeps its orientation; the turn is remembered
// for later rebuilds.
void rotate_working_image();

// Shows the speed-up in force on the speed-up control; it is applied already, so the control's
// handler finds nothing to rebuild.
void show_speed_up_on_control();
