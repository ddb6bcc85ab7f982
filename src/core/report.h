// The one way the engine tells the user about a failure.  Each front end installs its own
// reporter: the window shows a message dialog, the command-line tool prints a line on standard
// error, the tests record what was said.
#pragma once

#include <string>

enum class ReportKind { warning, error };

using Reporter = void (*)(ReportKind kind, const std::string &text);

// Installs the reporter and returns the previous one.  Without one, reports go to standard error.
Reporter set_reporter(Reporter reporter);

void report(ReportKind kind, const std::string &text);

// printf-style convenience for the engine's fixed message texts.
void reportf(ReportKind kind, const char *format, ...) __attribute__((format(printf, 2, 3)));
