/*
 * Each thread holds one current reporter, which starts as a printer to standard error.
 * set_thread_reporter and ReportingTo swap it, and report and reportf send text through whichever
 * reporter is current. A reporter without a function resets the thread to standard error in
 * set_thread_reporter, but in ReportingTo it leaves the current one in place.
 */
#include "core/report.h"

#include <cstdarg>
#include <cstdio>

#include <glib.h>

namespace {

void print_to_stderr(void *, ReportKind kind, const std::string &text)
{
    std::fprintf(stderr, "lumivell: %s: %s", kind == ReportKind::error ? "error" : "warning",
                 text.c_str());
    // A newline is added only when the text lacks one, so messages ending in "\n" are not doubled
    // and an empty text still ends its line.
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
}

// Each thread's own: a request's reporter never reaches another thread.
thread_local Reporter current_reporter = {print_to_stderr, nullptr};

} // namespace

Reporter set_thread_reporter(Reporter reporter)
{
    const Reporter previous = current_reporter;
    current_reporter = reporter.say ? reporter : Reporter{print_to_stderr, nullptr};
    return previous;
}

Reporter thread_reporter()
{
    return current_reporter;
}

ReportingTo::ReportingTo(Reporter reporter) : previous_(current_reporter)
{
    if (reporter.say)
        current_reporter = reporter;
}

ReportingTo::~ReportingTo()
{
    // Restores the reporter seen at construction, even if set_thread_reporter was called
    // meanwhile, so nested ReportingTo objects must end in reverse order.
    current_reporter = previous_;
}

void report(ReportKind kind, const std::string &text)
{
    current_reporter.say(current_reporter.context, kind, text);
}

void reportf(ReportKind kind, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = g_strdup_vprintf(format, args);
    va_end(args);
    // report receives a std::string built from the buffer, so the buffer can be freed as soon as
    // report returns.
    report(kind, text);
    g_free(text);
}
