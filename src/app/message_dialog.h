// Every message to the user is a non-modal message dialog over the main window.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "core/report.h"

// Parent main_window (none before it exists), destroyed with it, one Close button, destroyed on
// any response.  The text is shown as it stands: it is never used as a format.
void show_message_dialog(GtkMessageType type, const std::string &text);

// The window's reporter for the engine's reporting seam, on the main loop's thread.
void show_report_as_dialog(void *, ReportKind kind, const std::string &text);
