// What the window remembers between sessions, in a key file in the user's configuration folder
// ($XDG_CONFIG_HOME/lumivell/settings.ini): the window's size, the folder the Open chooser starts
// in, and the settings of REMEMBERED_SETTINGS.
#pragma once

#include <string>

// A control of the main window, remembered under its key by its kind: a toggle button (check or
// radio button) whether it is active, a spin button its value, a combo box its active entry.  The
// control's own handler takes a restored value in as if the user had set it.
struct RememberedSetting {
    const char *key;
    const char *widget;
};

// A new retouch setting joins with one line: its key and its control's widget name.
inline constexpr RememberedSetting REMEMBERED_SETTINGS[] = {
    {"use-faces", "use_faces_button"},
    {"natural", "natural_button"},
    {"texture", "texture_spin"},
};

// The key file the settings live in.
std::string settings_file();

// Sets the window and the controls from the key file; a missing file, key or value that does not
// fit leaves what stands.  Call it once the window is built, before it is shown.
void restore_settings();

// Writes the window's size, the last folder and the remembered controls to the key file; a failure
// is said on standard error (the program is quitting).
void remember_settings();
