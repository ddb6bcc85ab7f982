// Where the program's own files are: the build tree's copies when the running program lies in the
// build tree, else the installed ones, found relative to the installed program.  Both places are
// fixed when the program is built.
#pragma once

#include <string>

std::string pixmap_dir();
std::string locale_dir();

// `build_dir` when the running program lies in the build tree, else the folder at
// `installed_relative_dir` from the running program's own folder.
std::string program_file_dir(const char *build_dir, const char *installed_relative_dir);
// The documentation the help and the about box name: the README, as a file:// address.
std::string documentation_uri();
