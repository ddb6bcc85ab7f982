// Which file names may be opened and saved, and in which image type a name is saved: the suffix
// after the last "." decides, in any letter case.  Shared by the window and the command line.
#pragma once

#include <string>

inline constexpr const char *LOAD_SUFFIXES[] = {"jpg", "xpm", "png", "jpeg", "tif",
                                                "tiff", "ras", "bmp", "gif"};
inline constexpr const char *SAVE_SUFFIXES[] = {"jpeg", "jpg", "png", "ico", "bmp"};

// The last "." of the name, searching the whole name including its folders; the start of the
// name when it holds no "."; "" for no name.  Only a result that begins with "." is a suffix.
const char *file_suffix(const char *name);

// A to Z become a to z; every other byte stays.
void lowercase_ascii(std::string &text);

bool is_loadable_suffix(const char *name);
bool is_savable_suffix(const char *name);

// The saver's type for the name: its lower-cased suffix, "jpg" becoming "jpeg"; "" when the
// suffix is not savable.
std::string save_type_for_file(const char *name);

// The warnings shown for a refused name, listing the accepted suffixes.
std::string load_suffix_message();
std::string save_suffix_message();
