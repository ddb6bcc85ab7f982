// From process start to the running window.
#pragma once

#include <string>

// Catalogue, toolkit, skin model, blank editor state, the main window built, the remembered
// settings restored, then the window shown.
void open_main_window();

// The picture file the command line names ("lumivell [FILE]"), as a local path ("" for a
// location that is not a local file); nothing when it names none.  More than one, or an option
// the program does not know, is a usage error, said on standard error; --help prints the usage.
struct CommandLine {
    bool usage_error = false;
    bool help = false;
    bool names_file = false;
    std::string file;
};
CommandLine read_command_line(int argc, char **argv);

// Reads the command line, opens the main window and the file the command line names (once the
// window is on the screen), then runs the main loop; the program ends from a handler, so this
// returns 0 only if the loop ever returns.  A usage error returns 2, --help 0, before
// any window opens.
int start_up(int argc, char **argv);
