// The window in German.  The language is fixed when the window is built, so each test runs
// itself again in a process of its own with LANGUAGE=de, which builds its window in German.
#include "app_fixture.h"
#include "app/about_help.h"
#include "view/loading.h"

namespace {

// True in the child that run_in_german starts, or when the outer environment already sets
// LANGUAGE=de.
bool in_german_process()
{
    return g_strcmp0(g_getenv("LANGUAGE"), "de") == 0;
}

// Runs the named test of this program in a child process with the German catalogue chosen.
void run_in_german(const char *test_name)
{
    // The running test binary starts itself again; /proc/self/exe resolves to it wherever it was
    // launched from.
    gchar *program = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(program, nullptr);
    // The filter selects exactly this one test, which is why the child's output must report one
    // pass.
    const std::string filter = std::string("--gtest_filter=Translation.") + test_name;
    gchar *argv[] = {program, const_cast<gchar *>(filter.c_str()), nullptr};
    gchar **envp = g_get_environ();
    // The child gets a UTF-8 locale, and LANGUAGE chooses the German catalogue.
    envp = g_environ_setenv(envp, "LANG", "C.UTF-8", TRUE);
    envp = g_environ_setenv(envp, "LANGUAGE", "de", TRUE);
    gchar *output = nullptr;
    gint status = -1;
    GError *error = nullptr;
    // Stderr is dropped; only stdout is captured, both for the pass marker and for the failure
    // message.
    const bool ran = g_spawn_sync(nullptr, argv, envp, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &output,
                                  nullptr, &status, &error);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    // Both the exit status and the summary are checked. A misspelt test name matches nothing: the
    // child still exits 0, but it prints "[  PASSED  ] 0 tests", so the search below fails.
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
    EXPECT_NE(std::string(output ? output : "").find("[  PASSED  ] 1 test"), std::string::npos) << output;
    g_clear_error(&error);
    g_free(output);
    g_strfreev(envp);
    g_free(program);
}

std::string label_text(const char *name)
{
    return gtk_label_get_text(GTK_LABEL(window_widget(name)));
}

std::string menu_text(const char *name)
{
    // The menu item's label is its child, read with the mnemonic underscore kept, hence "_Datei".
    return gtk_label_get_label(GTK_LABEL(gtk_bin_get_child(GTK_BIN(window_widget(name)))));
}

// A tool item's tip sits on its button.
std::string tip_text(const char *name)
{
    // For a tool item the tip is read from its child button; other widgets carry it themselves. A
    // widget without a tip compares as an empty string.
    GtkWidget *widget = window_widget(name);
    g_autofree gchar *tip =
        gtk_widget_get_tooltip_text(GTK_IS_TOOL_ITEM(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget);
    return tip ? tip : "";
}

TEST(Translation, GermanLabelsAndTooltips)
{
    // In the parent process, the test only launches itself in German and reports the child's
    // result.
    if (!in_german_process())
        return run_in_german("GermanLabelsAndTooltips");
    // Line breaks, including a trailing one, are part of the translated strings and are compared
    // exactly.
    EXPECT_EQ(label_text("threshold_label"), "Schwelle der\nHauterkennung");
    EXPECT_EQ(label_text("smoothing_label"), "Glättung");
    EXPECT_EQ(label_text("distortion_label"), "Zulässige Verfälschung\n");
    EXPECT_EQ(label_text("speed_up_label"), "Vorschau-Beschleunigung");
    EXPECT_EQ(menu_text("file_menu_item"), "_Datei");
    EXPECT_EQ(menu_text("help_menu_item"), "_Hilfe");
    EXPECT_EQ(menu_text("about_item"), "Ü_ber");
    EXPECT_EQ(tool_label("show_skin_button"), "Hautauswahl\nzeigen");
    EXPECT_EQ(tool_label("add_skin_button"), "Haut\nhinzufügen");
    EXPECT_EQ(tool_label("original_button"), "Bearbeitet\nzeigen");
    EXPECT_EQ(tool_label("rotate_button"), "Drehen");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(window_widget("use_faces_button"))), "Gesichter nutzen");
    // rfind with position 0 returning 0 checks only that the long tip starts with this text.
    EXPECT_EQ(tip_text("use_faces_button").rfind("Ankreuzen, um die Gesichter im Bild zu finden\n", 0), 0u);
    EXPECT_EQ(tip_text("about_item"), "Informationen über dieses Programm.");
    EXPECT_EQ(tip_text("zoom_in_button"), "Vergrößern");
    EXPECT_EQ(tip_text("open_item"), "Ein Bild öffnen");
    EXPECT_EQ(tip_text("rotate_button"), "Die Leinwand um 90 Grad im Uhrzeigersinn drehen.");
    EXPECT_EQ(tip_text("add_skin_button").rfind("Sie können die automatische Hauterkennung übersteuern,\n", 0), 0u);
    EXPECT_EQ(tip_text("smoothing_spin").rfind("Dieses Zahlenfeld legt die Stärke der Glättung \n", 0), 0u);

    // The dialog is built directly, its translated fields are read, and then it is destroyed.
    GtkWidget *about = build_about_dialog();
    GtkAboutDialog *dialog = GTK_ABOUT_DIALOG(about);
    EXPECT_STREQ(gtk_about_dialog_get_program_name(dialog), "Lumivell (TM)");
    EXPECT_STREQ(gtk_about_dialog_get_version(dialog), "1.0");
    EXPECT_STREQ(gtk_about_dialog_get_copyright(dialog),
                 "Copyright (C) 2026 Die Lumivell-Entwickler\nVeröffentlicht unter der MIT-Lizenz");
    EXPECT_EQ(std::string(gtk_about_dialog_get_license(dialog)).rfind("MIT-Lizenz\n", 0), 0u);
    EXPECT_STREQ(gtk_about_dialog_get_translator_credits(dialog), "Die Lumivell-Entwickler");
    gtk_widget_destroy(about);
}

// The German labels are longer; the smallest window still fits a 1024-pixel screen.
TEST(Translation, GermanToolbarFitsTheSmallestWindow)
{
    if (!in_german_process())
        return run_in_german("GermanToolbarFitsTheSmallestWindow");
    // Settling first gives the toolbar and window their final allocations before the width is
    // measured.
    settle_window();
    EXPECT_LE(allocation_of(GTK_WIDGET(editor.main_window)).width, WIDEST_SMALLEST_WINDOW);
    expect_every_tool_item_shown();
}

TEST(Translation, HandlerLabelsAndTheReadersMessagesStayEnglishAndHelpIsGerman)
{
    if (!in_german_process())
        return run_in_german("HandlerLabelsAndTheReadersMessagesStayEnglishAndHelpIsGerman");
    // Each click switches a mode and swaps its tool label. The labels set by the handlers are
    // expected in English even in the German process.
    click("add_skin_button");
    EXPECT_EQ(tool_label("add_skin_button"), "Remove\nSkin");
    click("original_button");
    EXPECT_EQ(tool_label("original_button"), "Show\nOriginal");
    click("show_skin_button");
    EXPECT_EQ(tool_label("show_skin_button"), "Hide Skin \nSelection");

    // The help text, by contrast, is expected in German.
    click("help_item");
    std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind("Lumivell zeichnet die Haut in Porträtfotos weich.\n", 0), 0u);
    close_message_dialogs();

    // The message for a missing file is expected in the pixbuf library's English wording.
    read_image_file(scratch_path("missing.png"));
    pump();
    messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind("Failed to load pixbuf file: ", 0), 0u);
    close_message_dialogs();
}

} // namespace
