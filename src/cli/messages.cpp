#include "cli/messages.h"

#include <cstdarg>
#include <cstdio>

#include <csignal>

#include <glib.h>
#include <unistd.h>

namespace {

// One call per line: stdio locks the stream for it, so threads' lines do not interleave.  Nobody
// reads the lines any more when it fails (a closed pipe or terminal): the batch ends as on SIGPIPE
// (cli/interruption.h), unless the process was started with SIGPIPE ignored.  A write to a closed
// pipe raises SIGPIPE in the writing thread alone, where it stays blocked; sent to the process, it
// reaches the thread that waits for interruptions.
void write_line(const std::string &line)
{
    if (std::fputs(line.c_str(), stderr) == EOF)
        kill(getpid(), SIGPIPE);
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

namespace {

void print_report(void *picture, ReportKind, const std::string &text)
{
    const auto *name = static_cast<const std::string *>(picture);
    print_error(name ? shown_name(*name) + ": " + text : text);
}

} // namespace

Reporter reporter_for(const std::string *name)
{
    return {print_report, const_cast<std::string *>(name)};
}
