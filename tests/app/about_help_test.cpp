// The Help menu: the help message and independent about boxes.
#include <fstream>
#include <sstream>

#include "app/about_help.h"
#include "core/install_paths.h"
#include "app/product.h"
#include "app_fixture.h"

namespace {

using AboutHelpTest = AppTest;

std::vector<GtkWidget *> about_dialogs()
{
    return visible_toplevels_of_type(GTK_TYPE_ABOUT_DIALOG);
}

std::string licence_file()
{
    std::ifstream file(LUMIVELL_SOURCE_TREE "/LICENSE", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(AboutHelpTest, HelpShowsWhereTheDocumentationIs)
{
    click("help_item");
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_INFO);
    const std::string &text = messages[0].text;
    // Help for this program on this platform: how to select, paint, use faces, preview and export.
    EXPECT_TRUE(g_str_has_prefix(text.c_str(), "Lumivell softens the skin in portrait photographs.\n")) << text;
    for (const char *topic : {"Selecting:", "Painting:", "Use Faces", "Previewing:", "Exporting:", "Ctrl+E",
                              "Ctrl+Shift+S", "man lumivell"})
        EXPECT_NE(text.find(topic), std::string::npos) << topic;
    // Nothing of another platform, and no promise of files that are not shipped.
    for (const char *foreign : {"Start/", "Program Group", "start menu", "example photos"})
        EXPECT_EQ(text.find(foreign), std::string::npos) << foreign;
    // Until the project has a web site, the documentation is the README, which exists wherever the
    // program runs from (here the build tree).
    const std::string readme = documentation_uri();
    EXPECT_TRUE(g_str_has_suffix(text.c_str(), (readme + ".").c_str())) << text;
    EXPECT_TRUE(g_str_has_prefix(readme.c_str(), "file:///"));
    EXPECT_TRUE(g_str_has_suffix(readme.c_str(), "/README.md"));
    gchar *file = g_filename_from_uri(readme.c_str(), nullptr, nullptr);
    EXPECT_TRUE(file && g_file_test(file, G_FILE_TEST_IS_REGULAR)) << readme;
    g_free(file);
    close_message_dialogs();
    EXPECT_TRUE(shown_messages().empty());
}

TEST_F(AboutHelpTest, EachAboutIsItsOwnDialog)
{
    click("about_item");
    click("about_item");
    std::vector<GtkWidget *> dialogs = about_dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(dialogs[0]);
    EXPECT_STREQ(gtk_about_dialog_get_version(about), "1.0");
    EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Lumivell (TM)");
    EXPECT_STREQ(gtk_about_dialog_get_translator_credits(about), "translator-credits");
    EXPECT_NE(gtk_about_dialog_get_logo(about), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(about), "about_dialog"), about);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(about)), nullptr);
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(about)));
    gtk_dialog_response(GTK_DIALOG(dialogs[0]), GTK_RESPONSE_CANCEL);
    pump();
    const GtkWidget *second = dialogs[1];
    dialogs = about_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], second);
    gtk_dialog_response(GTK_DIALOG(dialogs[0]), GTK_RESPONSE_CANCEL);
    pump();
    EXPECT_TRUE(about_dialogs().empty());
}

TEST_F(AboutHelpTest, AboutBoxShowsTheProductSettings)
{
    GtkWidget *widget = build_about_dialog();
    GtkAboutDialog *about = GTK_ABOUT_DIALOG(widget);
    EXPECT_FALSE(gtk_widget_get_visible(widget));
    EXPECT_STREQ(gtk_about_dialog_get_copyright(about),
                 "Copyright (C) 2026 The Lumivell developers\nReleased under the MIT licence");
    EXPECT_EQ(gtk_about_dialog_get_license(about), licence_file()) << "the terms of use are the licence";
    EXPECT_EQ(gtk_about_dialog_get_website(about), documentation_uri());
    // The link opens through the program's hook (GTK 2 has none of its own).
    GtkAboutDialogActivateLinkFunc hook = gtk_about_dialog_set_url_hook(nullptr, nullptr, nullptr);
    EXPECT_NE(hook, nullptr);
    gtk_about_dialog_set_url_hook(hook, nullptr, nullptr);
    const gchar *const *authors = gtk_about_dialog_get_authors(about);
    ASSERT_NE(authors, nullptr);
    EXPECT_STREQ(authors[0], "The Lumivell developers");
    EXPECT_EQ(authors[1], nullptr);
    gtk_widget_destroy(widget);
}

} // namespace
