// One run of the filter on a drawable: the whole drawable retouched at full resolution, the
// result written where GIMP's selection allows, progress in GIMP's status bar.  Under Use Faces
// the drawable's faces are learnt first unless `faces` already knows them.
#pragma once

#include <string>

#include <libgimp/gimp.h>

#include "core/report.h"
#include "gimp/controls.h"
#include "gimp/retouch.h"

struct SoftenOutcome {
    bool ok = false;
    std::string message; // what the engine reported, for the user
};

SoftenOutcome soften_drawable(gint32 drawable, const SoftenSettings &settings, DrawableFaces &faces);

// Collects what the engine reports on this thread, for as long as it lives, and what the requests
// given its reporter report on theirs.
class CollectedReports {
public:
    CollectedReports();
    CollectedReports(const CollectedReports &) = delete;
    CollectedReports &operator=(const CollectedReports &) = delete;

    Reporter reporter();
    // The reports so far, one a line.
    const std::string &text() const { return text_; }

private:
    static void collect(void *reports, ReportKind kind, const std::string &text);

    std::string text_;
    ReportingTo reporting_;
};
