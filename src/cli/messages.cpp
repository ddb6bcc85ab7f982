#include "cli/messages.h"

#include <cstdarg>
#include <cstdio>

#include <glib.h>

#include "cli/interruption.h"

namespace {

// Each worker thread retouches one picture at a time; its reports name it.
thread_local const std::string *current_picture = nullptr;
thread_local int current_errors = 0;

// One call per line: stdio locks the stream for it, so threads' lines do not interleave.  Nobody
// reads the lines any more when it fails (a closed pipe or terminal): the batch ends.
void write_line(const std::string &line)
{
    if (std::fputs(line.c_str(), stderr) == EOF)
        interrupt_for_lost_standard_error();
}

} // namespace

std::string text_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = g_strdup_vprintf(format, args);
    va_end(args);
    std::string result = text;
    g_free(text);
    return result;
}

std::string shown_name(const std::string &file)
{
    gchar *display = g_filename_display_name(file.c_str());
    std::string shown = display;
    g_free(display);
    // A file name may hold any byte but '/' and NUL: a line break or an escape sequence in it
    // must not act on the terminal.
    for (char &c : shown)
        if ((c >= 0 && c < 0x20) || c == 0x7f)
            c = '?';
    return shown;
}

void print_error(const std::string &text)
{
    std::string line = "lumivell-retouch: " + text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    for (char &c : line)
        if (c == '\n')
            c = ' ';
    line += '\n';
    write_line(line);
}

void print_progress(int done, int total, const std::string &name)
{
    write_line(text_printf("[%d/%d] %s\n", done, total, shown_name(name).c_str()));
}

void print_report(ReportKind kind, const std::string &text)
{
    if (kind == ReportKind::error)
        ++current_errors;
    print_error(current_picture ? shown_name(*current_picture) + ": " + text : text);
}

ReportingFor::ReportingFor(const std::string &name)
{
    current_picture = &name;
    current_errors = 0;
}

ReportingFor::~ReportingFor()
{
    current_picture = nullptr;
}

int ReportingFor::errors_reported() const
{
    return current_errors;
}
