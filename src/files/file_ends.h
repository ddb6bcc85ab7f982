// Whether a picture file runs to the end its format marks.  Some decoders take a file that breaks
// off for a whole one: an interlaced PNG cut after its first pass has delivered every row, coarse,
// and a JPEG cut early in its scan is finished with grey.  The file's own structure tells.
#pragma once

#include <string>

// True unless the file is a PNG whose chunks end before its IEND chunk, or a JPEG whose data ends
// before the end-of-image marker after its scans.  `format` is GdkPixbuf's name ("png", "jpeg");
// other formats count as whole.
bool file_reaches_its_end(const std::string &file, const std::string &format);

// What is said of a file that ends before its picture, whichever decoder finds out.
constexpr const char *FILE_ENDS_EARLY = "the file ends before all of the picture could be read";
