// The Help menu: the help message and independent about boxes.
#include "app/about_help.h"
#include "app_fixture.h"

namespace {

using AboutHelpTest = AppTest;

std::vector<GtkWidget *> about_dialogs()
{
    std::vector<GtkWidget *> found;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *item = toplevels; item; item = item->next)
        if (GTK_IS_ABOUT_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found.push_back(GTK_WIDGET(item->data));
    g_list_free(toplevels);
    return found;
}

TEST_F(AboutHelpTest, HelpShowsWhereTheDocumentationIs)
{
    click("help1");
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_INFO);
    EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), "To activate on-line help go to \nthe 'Lumivell' Program Group"));
    EXPECT_TRUE(g_str_has_suffix(messages[0].text.c_str(), "."));
}

TEST_F(AboutHelpTest, EachAboutIsItsOwnDialog)
{
    click("about1");
    click("about1");
    std::vector<GtkWidget *> dialogs = about_dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialogs[0]);
    EXPECT_STREQ(gtk_about_dialog_get_version(about), "1.0");
    EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Lumivell (TM)");
    EXPECT_STREQ(gtk_about_dialog_get_translator_credits(about), "translator-credits");
    EXPECT_NE(gtk_about_dialog_get_logo(about), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(about), "aboutdialog1"), about);
    gtk_dialog_response(GTK_DIALOG(dialogs[0]), GTK_RESPONSE_CANCEL);
    pump();
    dialogs = about_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    gtk_dialog_response(GTK_DIALOG(dialogs[0]), GTK_RESPONSE_CANCEL);
    pump();
    EXPECT_TRUE(about_dialogs().empty());
}

} // namespace
