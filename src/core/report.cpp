#include "core/report.h"

#include <cstdarg>
#include <cstdio>

#include <glib.h>

namespace {

void print_to_stderr(ReportKind kind, const std::string &text)
{
    std::fprintf(stderr, "lumivell: %s: %s", kind == ReportKind::error ? "error" : "warning",
                 text.c_str());
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
}

Reporter current_reporter = print_to_stderr;

} // namespace

Reporter set_reporter(Reporter reporter)
{
    Reporter previous = current_reporter;
    current_reporter = reporter ? reporter : print_to_stderr;
    return previous;
}

void report(ReportKind kind, const std::string &text)
{
    current_reporter(kind, text);
}

void reportf(ReportKind kind, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = g_strdup_vprintf(format, args);
    va_end(args);
    report(kind, text);
    g_free(text);
}
