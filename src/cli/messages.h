// What lumivell-retouch says on standard error: one line per failure, "lumivell-retouch: <text>",
// naming the picture it concerns.  Lines from several threads never mix.
#pragma once

#include <string>

#include "core/report.h"

std::string text_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The file's name as lines show it: in UTF-8 (GLib's display name), control characters as '?'.
std::string shown_name(const std::string &file);

// One line "lumivell-retouch: <text>"; line breaks inside the text become spaces.
void print_error(const std::string &text);

// "[done/total] name" on standard error.
void print_progress(int done, int total, const std::string &name);

// The reporter for the engine's reports about the picture named `name` (null for none): each
// becomes one line, prefixed with the picture's name.  The name must outlive the reporter's use.
Reporter reporter_for(const std::string *name);
