// Labelled pictures for the skin model tools: SET_DIR/images/NAME.<any picture type> with
// SET_DIR/masks/NAME.png, an 8-bit grey mask of the same size where 255 is skin.
#pragma once

#include <string>
#include <vector>

#include "core/pixel.h"

struct LabelledPicture {
    PixbufPtr image;
    PixbufPtr mask; // read like any picture: its first sample carries the label
};

// The picture file names of a folder, sorted so that every run visits them in the same order.
std::vector<std::string> sorted_names(const std::string &folder);

// Reads a picture with GdkPixbuf, as the program does; null after a message naming the file.
PixbufPtr read_picture(const char *tool, const std::string &path);

// Writes a picture as PNG; false after a message naming the file.
bool save_png(const char *tool, GdkPixbuf *picture, const std::string &path);

// Reads SET_DIR/images/NAME and SET_DIR/masks/<NAME without its suffix>.png.  False, after a
// message, when either is missing or unreadable, or they differ in size or format.
bool read_labelled_picture(const char *tool, const std::string &set, const std::string &name,
                           LabelledPicture &picture);

// A mask sample of at least 128 marks skin.
constexpr bool is_skin_label(int sample)
{
    return sample >= 128;
}
