// Where the program's own files are: the build tree's copies when the running program lies in the
// build tree, else the installed ones, found relative to the installed program.  Both places are
// fixed when the program is built.
#pragma once

#include <string>

std::string pixmap_dir();
std::string locale_dir();
// The documentation the help and the about box name: the README, as a file:// address.
std::string documentation_uri();
