// How the engine tells the user about a failure.  Each request to the engine may carry a Reporter:
// the routine it goes to makes it the calling thread's reporter while it runs (ReportingTo), and
// what it calls on that thread reports through it.  The engine reports only from the thread that
// called it, never from its helper threads.  Each front end gives its own: the window shows a
// message dialog, the command-line tool prints a line naming the picture, the GIMP plug-in and the
// window's export collect what is said, the tests record it.
#pragma once

#include <string>

enum class ReportKind { warning, error };

// Where reports go: a function and the context it is called with.  A reporter without a function
// stands for the thread's reporter as it is.
struct Reporter {
    void (*say)(void *context, ReportKind kind, const std::string &text) = nullptr;
    void *context = nullptr;
};

// Makes the reporter this thread's reporter and returns the previous one.  Until a thread is given
// one, its reports go to standard error.
Reporter set_thread_reporter(Reporter reporter);
// This thread's reporter.
Reporter thread_reporter();

// This thread reports through the reporter while the object lives (unless it has no function),
// and through the previous one again afterwards.
class ReportingTo {
public:
    explicit ReportingTo(Reporter reporter);
    ~ReportingTo();
    ReportingTo(const ReportingTo &) = delete;
    ReportingTo &operator=(const ReportingTo &) = delete;

private:
    Reporter previous_;
};

void report(ReportKind kind, const std::string &text);

// printf-style convenience for the engine's fixed message texts.
void reportf(ReportKind kind, const char *format, ...) __attribute__((format(printf, 2, 3)));
