// The installed program: installed into a temporary prefix and started from an unrelated folder,
// it finds its pixmaps and its catalogue next to itself.
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "app_fixture.h"
#include "pointer_input.h"

namespace {

struct Finished {
    bool succeeded = false;
    std::string output; // standard output and standard error
};

Finished run(const std::vector<std::string> &arguments)
{
    std::vector<gchar *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<gchar *>(argument.c_str()));
    argv.push_back(nullptr);
    gchar *out = nullptr;
    gchar *err = nullptr;
    gint status = -1;
    Finished finished;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                     nullptr))
        finished.succeeded = g_spawn_check_wait_status(status, nullptr);
    finished.output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    return finished;
}

// What an installed window wrote to its error stream until its window was made.
struct WindowRun {
    bool shown = false;
    std::string errors;
};

WindowRun start_installed_window(const std::string &program, const std::string &folder)
{
    gchar *argv[] = {const_cast<gchar *>(program.c_str()), nullptr};
    gchar **envp = g_get_environ();
    envp = g_environ_setenv(envp, "LANG", "C.UTF-8", TRUE);
    envp = g_environ_setenv(envp, "LANGUAGE", "de", TRUE);
    GPid pid = 0;
    gint error_fd = -1;
    WindowRun window;
    GError *error = nullptr;
    if (!g_spawn_async_with_pipes(folder.c_str(), argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                  nullptr, nullptr, &error_fd, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        g_strfreev(envp);
        return window;
    }
    // The window is made only after the pixmaps have been looked for.  (The tests' own window
    // has the same title, in German as in English.)
    const auto other_window = [] { return find_other_toplevel_titled("Lumivell", GTK_WIDGET(editor.main_window)); };
    window.shown = pump_until([&] { return other_window() != 0; }, 30);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    // Gone from the screen too, before the next one is looked for.
    EXPECT_TRUE(pump_until([&] { return other_window() == 0; }));
    char buffer[4096];
    for (ssize_t n; (n = read(error_fd, buffer, sizeof buffer)) > 0;)
        window.errors.append(buffer, std::size_t(n));
    close(error_fd);
    g_strfreev(envp);
    return window;
}

class InstallTest : public ::testing::Test {
protected:
    static std::string prefix;

    static void SetUpTestSuite()
    {
        prefix = scratch_path("prefix");
        const Finished install = run({LUMIVELL_CMAKE, "--install", LUMIVELL_BUILD_TREE, "--prefix", prefix});
        ASSERT_TRUE(install.succeeded) << install.output;
    }

    static std::string installed(const std::string &relative) { return prefix + "/" + relative; }
};

std::string InstallTest::prefix;

TEST_F(InstallTest, PutsEachFileInItsGnuFolder)
{
    for (const char *file :
         {"bin/lumivell", "bin/lumivell-retouch", "share/lumivell/pixmaps/outline.png",
          "share/lumivell/pixmaps/selectskin.png", "share/lumivell/pixmaps/spotson.png",
          "share/lumivell/pixmaps/lmv.ico", "share/locale/de/LC_MESSAGES/lumivell.mo",
          "share/applications/lumivell.desktop", "share/icons/hicolor/48x48/apps/lumivell.png",
          "share/man/man1/lumivell.1", "share/man/man1/lumivell-retouch.1", "share/doc/lumivell/README.md",
          "share/doc/lumivell/LICENSE"})
        EXPECT_TRUE(g_file_test(installed(file).c_str(), G_FILE_TEST_IS_REGULAR)) << file;
    EXPECT_TRUE(g_file_test(installed("bin/lumivell").c_str(), G_FILE_TEST_IS_EXECUTABLE));
}

#ifdef LUMIVELL_GIMP_PLUG_IN_DIR
// GIMP 2.10 looks for each plug-in in a folder of its own in its plug-in folder.
TEST_F(InstallTest, PutsTheGimpPlugInIntoGimpsPlugInFolder)
{
    EXPECT_TRUE(g_file_test(installed(LUMIVELL_GIMP_PLUG_IN_DIR "/lumivell-gimp").c_str(), G_FILE_TEST_IS_EXECUTABLE));
}
#endif

TEST_F(InstallTest, DesktopEntryIsValid)
{
    const std::string entry = installed("share/applications/lumivell.desktop");
    const Finished validation = run({"desktop-file-validate", entry});
    EXPECT_TRUE(validation.succeeded) << validation.output;
    EXPECT_EQ(validation.output, "");
    GKeyFile *keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_NONE, nullptr));
    g_autofree gchar *exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    g_autofree gchar *icon = g_key_file_get_string(keys, "Desktop Entry", "Icon", nullptr);
    g_autofree gchar *categories = g_key_file_get_string(keys, "Desktop Entry", "Categories", nullptr);
    EXPECT_STREQ(exec, "lumivell %f"); // "Open With" hands the file over
    EXPECT_STREQ(icon, "lumivell");
    EXPECT_TRUE(categories && g_str_has_prefix(categories, "Graphics;"));
    g_key_file_free(keys);
}

TEST_F(InstallTest, InstalledWindowFindsItsPixmapsAndCatalogueFromAnyFolder)
{
    const std::string elsewhere = scratch_path("elsewhere");
    g_mkdir(elsewhere.c_str(), 0700);
    const WindowRun complete = start_installed_window(installed("bin/lumivell"), elsewhere);
    EXPECT_TRUE(complete.shown);
    for (const char *complaint : {"Couldn't find pixmap file", "Bilddatei nicht gefunden", "Failed to load"})
        EXPECT_EQ(complete.errors.find(complaint), std::string::npos) << complete.errors;

    // Without one of its pictures the window complains in German: the catalogue was found.
    ASSERT_EQ(g_remove(installed("share/lumivell/pixmaps/outline.png").c_str()), 0);
    const WindowRun incomplete = start_installed_window(installed("bin/lumivell"), elsewhere);
    EXPECT_TRUE(incomplete.shown);
    EXPECT_NE(incomplete.errors.find("Bilddatei nicht gefunden: outline.png"), std::string::npos)
        << incomplete.errors;
}

} // namespace
