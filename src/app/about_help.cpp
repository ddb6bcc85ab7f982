/*
 * Builds the Help menu's two answers: an about box filled from the product's constants, and a
 * message dialog with the translated usage text followed by the documentation's address. The about
 * box opens its website link through open_link, which shows an error dialog when the link cannot
 * be opened. Each About activation builds a fresh dialog, shown without running it, that destroys
 * itself on any response.
 */
#include "app/about_help.h"

#include "core/i18n.h"
#include "core/install_paths.h"
#include "app/message_dialog.h"
#include "app/pixmaps.h"
#include "app/product.h"

namespace {

// What the program does and how, from opening a picture to exporting it; the documentation's
// address follows.
const char *const HELP_TEXT = N_(
    "Lumivell softens the skin in portrait photographs.\n\n"
    "Opening: File > Open (Ctrl+O), a picture file dropped on the window, or one named on the command "
    "line (lumivell photo.jpg).\n\n"
    "Selecting: the skin is found by its colour. Show Skin Selection (Ctrl+K) tints what is taken for "
    "skin; the smaller the Skin Detection Threshold, the more is selected. Tick Use Faces to learn the "
    "skin colour from the faces in the picture as well.\n\n"
    "Painting: draw an outline around a region with the first mouse button. The mode button shows the "
    "painting mode: in Add Skin mode (Edit > Add Skin, Ctrl+Shift+A) the region becomes skin, in Remove "
    "Skin mode (Ctrl+Shift+R) it stops being skin. Undo Stroke (Ctrl+Z) and Redo Stroke (Ctrl+Shift+Z "
    "or Ctrl+Y) take strokes back and paint them again.\n\n"
    "Previewing: Show Transformed (Ctrl+T) shows the retouched picture. Smoothing sets how far the "
    "smoothing reaches, Allowable Distortion how much a colour may change. View > Zoom In (Ctrl++), "
    "Zoom Out (Ctrl+-), Best Fit (Ctrl+0), 100 % (Ctrl+1) and Rotate (Ctrl+R) change the view.\n\n"
    "Exporting: File > Export Full Size (Ctrl+E) writes the retouched picture at its full size, with "
    "its colour profile and metadata. Save (Ctrl+S) and Save As (Ctrl+Shift+S) write the retouched "
    "preview, which the Preview Speed Up makes smaller. Both propose a name ending in -retouched beside "
    "the photograph and ask before replacing the original.\n\n"
    "The manual page (man lumivell) and the README say more: ");

// GTK 2's about box opens its link only through the hook the program gives it.
void open_link(GtkAboutDialog *about, const gchar *link, gpointer)
{
    // Stays null when gtk_show_uri succeeds; on failure it carries the reason shown below.
    GError *error = nullptr;
    // The link is opened on the screen the about box is on.
    if (gtk_show_uri(gtk_widget_get_screen(GTK_WIDGET(about)), link, GDK_CURRENT_TIME, &error))
        return;
    // The text names the link and the library's reason; it is freed once the dialog has been
    // shown.
    gchar *text = g_strdup_printf("Could not open %s: %s\n", link, error->message);
    show_message_dialog(GTK_MESSAGE_ERROR, text);
    g_free(text);
    g_error_free(error);
}

} // namespace

GtkWidget *build_about_dialog()
{
    // The hook is process-wide, so each build installs it again before the box can show a link.
    gtk_about_dialog_set_url_hook(open_link, nullptr, nullptr);
    const char *authors[] = {LUMIVELL_AUTHOR, nullptr};
    // The lookup returns the catalogue's credits for this key, or the key itself when the
    // catalogue has no entry.
    const char *translators = _("translator-credits");
    GtkWidget *dialog = gtk_about_dialog_new();
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_version(about, LUMIVELL_VERSION);
    gtk_about_dialog_set_program_name(about, _("Lumivell (TM)"));
    gtk_about_dialog_set_copyright(about, _(LUMIVELL_COPYRIGHT));
    gtk_about_dialog_set_license(about, _(LUMIVELL_TERMS));
    // The website is the documentation's file address, the same one the help text ends with.
    gtk_about_dialog_set_website(about, documentation_uri().c_str());
    gtk_about_dialog_set_authors(about, authors);
    gtk_about_dialog_set_translator_credits(about, translators);
    PixbufPtr logo = load_pixmap_pixbuf("lmv.ico");
    // Without a loadable logo the box is built without one.
    if (logo)
        gtk_about_dialog_set_logo(about, logo.get());
    // The dialog files itself under this name, so find_widget_by_name started from any of its
    // children finds it.
    g_object_set_data(G_OBJECT(dialog), "about_dialog", dialog);
    return dialog;
}

void on_about_item_activate(GtkMenuItem *, gpointer)
{
    GtkWidget *dialog = build_about_dialog();
    // Any response, the close button included, destroys this dialog, so the next activation builds
    // a new one.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void on_help_item_activate(GtkMenuItem *, gpointer)
{
    // The help text is translated where it is used; it ends in ": ", so the address follows it and
    // a full stop closes it.
    gchar *text = g_strdup_printf("%s%s.", _(HELP_TEXT), documentation_uri().c_str());
    show_message_dialog(GTK_MESSAGE_INFO, text);
    g_free(text);
}
