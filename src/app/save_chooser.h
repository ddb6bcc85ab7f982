// The Save chooser's rules for every command that writes a retouched picture (Save, Save As,
// Export Full Size), and what the status bar says once it is written.  Below both commands.
#pragma once

#include <string>

#include <gtk/gtk.h>

// The chooser's local file name, or "" when it gives none (nothing chosen, or not a local file).
std::string chooser_filename(GtkFileChooser *chooser);

// What a command writes.
enum class RetouchedCopy {
    preview,   // Save: the retouched working copy, reduced by the preview speed-up
    full_size, // Export Full Size
};

// The name proposed for the retouched copy of a picture file: "<folder>/<name>-retouched.<suffix>",
// with the picture's own suffix when the window can save that type, else ".png".
std::string retouched_name(const std::string &picture_file);

// True when both names are the same existing file (two spellings, or a link and its target).
bool same_file(const std::string &first, const std::string &second);

// Asks for the file to write, proposing the retouched name beside the opened picture.  Choosing
// an existing file asks before replacing it; choosing the opened picture itself asks a question
// of its own that names it as the original, Cancel being the default, and Cancel goes back to the
// chooser.  A suffix that cannot be saved is refused with the save warning.  The accepted name,
// or "" when the user cancelled or the suffix was refused.
std::string choose_save_name(const char *title, RetouchedCopy copy);

// "Saved <file>: 640 × 480 pixels, 123.4 kB." (or "Exported ...") in the status bar, followed by
// the note on flattened transparency when the type kept none.
void show_written_file(RetouchedCopy copy, const std::string &name, int width, int height, bool flattened);
