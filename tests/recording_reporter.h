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

// Installs the recording reporter for the lifetime of the object and restores the previous one.
class RecordingReporter {
public:
    RecordingReporter()
    {
        recorded_reports.clear();
        previous_ = set_reporter(record);
    }
    ~RecordingReporter()
    {
        set_reporter(previous_);
        recorded_reports.clear();
    }
    RecordingReporter(const RecordingReporter &) = delete;
    RecordingReporter &operator=(const RecordingReporter &) = delete;

    const std::vector<Report> &reports() const { return recorded_reports; }

private:
    static void record(ReportKind kind, const std::string &text) { recorded_reports.push_back({kind, text}); }

    Reporter previous_;
};
