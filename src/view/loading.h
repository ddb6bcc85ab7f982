// Bringing a picture into the editor and keeping the working copy in step with it.
#pragma once

#include <string>

#include "engine/pixel.h"

// Reads the file, picks the speed-up and zoom that fit it to the canvas, rebuilds the working
// picture and shows it untransformed.  A file that cannot be read has been reported by
// read_image_file; the editor is then blank again.
void load_image_into_editor(const std::string &filename);

// The file's picture, or null after an error dialog naming the file and why it cannot be shown:
// the reader's message, a scalable format, a size over DEFAULT_MAX_MEGAPIXELS.  An incomplete
// picture is returned after a warning dialog, with the rows that never came in mid grey.
PixbufPtr read_image_file(const std::string &filename);

// Rebuilds the working picture from the full picture at the speed-up (an area factor), re-creates
// the working-size buffers when the size changes, resets the masks, runs stage A and recomposes.
void rescale_working_image(double speed);

// Turns the working picture a quarter clockwise (dropping alpha) and re-creates everything
// derived from it.  The full picture keeps its orientation.
void rotate_working_image();

// Shows the speed-up in force on the speed-up control without triggering a rebuild.
void show_speed_up_on_control();
