// Records what the engine reports while a test runs, instead of printing it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/report.h"

struct Report {
    ReportKind kind;
    std::string text;

    bool operator==(const Report &) const = default;
};

inline void PrintTo(const Report &report, std::ostream *out)
{
    *out << (report.kind == ReportKind::error ? "error " : "warning ") << '"' << report.text << '"';
}

inline std::vector<Report> recorded_reports;

// Makes the recording reporter this thread's for the lifetime of the object, then the previous one
// again.
class RecordingReporter {
public:
    RecordingReporter()
    {
        recorded_reports.clear();
        previous_ = set_thread_reporter({record, nullptr});
    }
    ~RecordingReporter()
    {
        set_thread_reporter(previous_);
        recorded_reports.clear();
    }
    RecordingReporter(const RecordingReporter &) = delete;
    RecordingReporter &operator=(const RecordingReporter &) = delete;

    const std::vector<Report> &reports() const { return recorded_reports; }

private:
    static void record(void *, ReportKind kind, const std::string &text) { recorded_reports.push_back({kind, text}); }

    Reporter previous_;
};
