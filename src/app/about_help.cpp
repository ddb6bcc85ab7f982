#include "app/about_help.h"

#include "core/i18n.h"
#include "core/install_paths.h"
#include "app/message_dialog.h"
#include "app/pixmaps.h"
#include "app/product.h"

namespace {

// GTK 2's about box opens its link only through the hook the program gives it.
void open_link(GtkAboutDialog *about, const gchar *link, gpointer)
{
    GError *error = nullptr;
    if (gtk_show_uri(gtk_widget_get_screen(GTK_WIDGET(about)), link, GDK_CURRENT_TIME, &error))
        return;
    gchar *text = g_strdup_printf("Could not open %s: %s\n", link, error->message);
    show_message_dialog(GTK_MESSAGE_ERROR, text);
    g_free(text);
    g_error_free(error);
}

} // namespace

GtkWidget *build_about_dialog()
{
    gtk_about_dialog_set_url_hook(open_link, nullptr, nullptr);
    const char *authors[] = {LUMIVELL_AUTHOR, nullptr};
    const char *translators = _("translator-credits");
    GtkWidget *dialog = gtk_about_dialog_new();
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_version(about, LUMIVELL_VERSION);
    gtk_about_dialog_set_program_name(about, _("Lumivell (TM)"));
    gtk_about_dialog_set_copyright(about, _(LUMIVELL_COPYRIGHT));
    gtk_about_dialog_set_license(about, _(LUMIVELL_TERMS));
    gtk_about_dialog_set_website(about, documentation_uri().c_str());
    gtk_about_dialog_set_authors(about, authors);
    gtk_about_dialog_set_translator_credits(about, translators);
    PixbufPtr logo = load_pixmap_pixbuf("lmv.ico");
    if (logo)
        gtk_about_dialog_set_logo(about, logo.get());
    g_object_set_data(G_OBJECT(dialog), "about_dialog", dialog);
    return dialog;
}

void on_about_item_activate(GtkMenuItem *, gpointer)
{
    GtkWidget *dialog = build_about_dialog();
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void on_help_item_activate(GtkMenuItem *, gpointer)
{
    show_message_dialog(GTK_MESSAGE_INFO,
                        "To activate on-line help go to \nthe 'Lumivell' Program Group on your start menu and "
                        "select 'Documentation'.\ni.e. Start/All Programs/Lumivell/Documentation.\n\n"
                        "Save writes the retouched picture at the preview size, which the Preview Speed Up "
                        "reduces; Export Full Size writes the full-size picture.\n\nUp to "
                        "date help and example photos can be found at \n" + documentation_uri() + ".");
}
