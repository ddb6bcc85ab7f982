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

// Installs a reporter that collects the engine's reports, from any thread, for as long as it
// lives, and restores the previous one.
class CollectedReports {
public:
    CollectedReports();
    ~CollectedReports();
    CollectedReports(const CollectedReports &) = delete;
    CollectedReports &operator=(const CollectedReports &) = delete;

    // The reports so far, one a line.
    std::string text() const;

private:
    Reporter previous_;
};
