/*
 * Drives the status bar and the busy cursor from the editor state. Each message has its own
 * context id, so a new message replaces only the earlier text of its own kind. BusyStatus shows
 * its text and watch cursor only for work of at least BUSY_PIXELS, and only when the bar and the
 * window exist. Its destructor undoes only what the constructor showed.
 */
#include "view/status_line.h"

#include <gtk/gtk.h>

#include "core/i18n.h"
#include "view/editor_state.h"

namespace {

GtkStatusbar *status_bar()
{
    return editor.statusbar ? GTK_STATUSBAR(editor.statusbar) : nullptr;
}

guint context(GtkStatusbar *bar, const char *name)
{
    return gtk_statusbar_get_context_id(bar, name);
}

GdkWindow *main_gdk_window()
{
    return editor.main_window ? gtk_widget_get_window(GTK_WIDGET(editor.main_window)) : nullptr;
}

} // namespace

BusyStatus::BusyStatus(const char *text, std::size_t pixels)
{
    GtkStatusbar *bar = status_bar();
    GdkWindow *window = main_gdk_window();
    // Example: a 1200 x 800 picture is 960000 pixels, below 1000000, so nothing is shown.
    if (pixels < BUSY_PIXELS || !bar || !window)
        return;
    shown_ = true;
    gtk_statusbar_push(bar, context(bar, "work"), text);
    GdkCursor *watch = gdk_cursor_new(GDK_WATCH);
    gdk_window_set_cursor(window, watch);
    gdk_cursor_unref(watch);
    // Only the window's own redraw is run here, never its input: the handler is not re-entered.
    gdk_window_process_updates(window, TRUE);
    gdk_flush();
}

BusyStatus::~BusyStatus()
{
    // shown_ is still false when the constructor returned early, and then there is nothing to take
    // down.
    if (!shown_)
        return;
    if (GtkStatusbar *bar = status_bar())
        gtk_statusbar_pop(bar, context(bar, "work"));
    if (GdkWindow *window = main_gdk_window())
        gdk_window_set_cursor(window, nullptr);
}

std::size_t working_pixels()
{
    // The product is taken in size_t, so a large picture does not overflow int.
    return std::size_t(editor.retouch.working_width) * std::size_t(editor.retouch.working_height);
}

void show_preview_radius()
{
    GtkStatusbar *bar = status_bar();
    if (!bar)
        return;
    const RetouchSettings settings = editor_settings();
    const int radius = settings.smoothing_radius;
    const double speed_up = editor_parameter(ParameterId::speed_up);
    gchar *text = nullptr;
    // There are three cases: smoothing is off, the preview radius comes to 0 at this speed-up, or
    // the radius is positive.
    if (settings.smoothing == 0)
        text = g_strdup(_("Smoothing is 0: the picture is not smoothed."));
    else if (radius == 0)
        text = g_strdup_printf(_("The preview smooths with radius 0 (%d / speed-up %.2f) and looks unchanged; "
                                 "the full-size picture is smoothed with the full radius of %d pixels."),
                               settings.smoothing, speed_up, settings.smoothing);
    else
        text = g_strdup_printf(_("The preview smooths with radius %d (%d / speed-up %.2f)."), radius,
                               settings.smoothing, speed_up);
    const guint id = context(bar, "preview radius");
    // Popping before pushing keeps repeated calls from stacking messages in this context.
    gtk_statusbar_pop(bar, id);
    gtk_statusbar_push(bar, id, text);
    g_free(text);
}

void show_file_note(const char *text)
{
    GtkStatusbar *bar = status_bar();
    if (!bar)
        return;
    const guint id = context(bar, "file note");
    gtk_statusbar_pop(bar, id);
    gtk_statusbar_push(bar, id, text);
}

const char *flattened_transparency_note()
{
    return _("The picture's transparent parts were flattened over white: JPEG and BMP keep no transparency "
             "(PNG, TIFF and ICO do).");
}

void show_picture_notes(const std::string &filename, const std::vector<std::string> &notes)
{
    GtkStatusbar *bar = status_bar();
    if (!bar || notes.empty())
        return;
    gchar *name = g_filename_display_basename(filename.c_str());
    std::string text = name;
    g_free(name);
    const char *separator = ": ";
    for (const std::string &note : notes) {
        // The first note follows ": " and the rest follow "; ", as in "a.jpg: x; y".
        text += separator + note;
        separator = "; ";
    }
    const guint id = context(bar, "picture notes");
    gtk_statusbar_pop(bar, id);
    gtk_statusbar_push(bar, id, text.c_str());
}
