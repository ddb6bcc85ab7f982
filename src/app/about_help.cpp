#include "app/about_help.h"

#include "app/i18n.h"
#include "app/message_dialog.h"
#include "app/pixmaps.h"
#include "app/product.h"

GtkWidget *build_about_dialog()
{
    const char *authors[] = {LUMIVELL_AUTHOR, nullptr};
    const char *translators = _("translator-credits");
    GtkWidget *dialog = gtk_about_dialog_new();
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_version(about, LUMIVELL_VERSION);
    gtk_about_dialog_set_program_name(about, _("Lumivell (TM)"));
    gtk_about_dialog_set_copyright(about, _(LUMIVELL_COPYRIGHT));
    gtk_about_dialog_set_license(about, _(LUMIVELL_TERMS));
    gtk_about_dialog_set_website(about, LUMIVELL_WEBSITE);
    gtk_about_dialog_set_authors(about, authors);
    gtk_about_dialog_set_translator_credits(about, translators);
    PixbufPtr logo = load_pixmap_pixbuf("lmv.ico");
    if (logo)
        gtk_about_dialog_set_logo(about, logo.get());
    g_object_set_data(G_OBJECT(dialog), "aboutdialog1", dialog);
    return dialog;
}

void on_about1_activate(GtkMenuItem *, gpointer)
{
    GtkWidget *dialog = build_about_dialog();
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void on_help1_activate(GtkMenuItem *, gpointer)
{
    show_message_dialog(GTK_MESSAGE_INFO,
                        "To activate on-line help go to \nthe 'Lumivell' Program Group on your start menu and "
                        "select 'Documentation'.\ni.e. Start/All Programs/Lumivell/Documentation.\n\nUp to "
                        "date help and example photos can be found at \n" LUMIVELL_WEBSITE ".");
}
