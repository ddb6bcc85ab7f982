// The program itself, started as a user or a file manager starts it: it opens the file its command
// line names, Quit ends it with status 0, and what it remembers comes back at the next start.
#include <csignal>
#include <sys/wait.h>

#include <glib/gstdio.h>

#include "app_fixture.h"
#include "pointer_input.h"
#include "support/scratch_folder.h"

namespace {

// A started program; one that a failed test leaves running is ended with it.
struct StartedProgram {
    GPid child = 0;
    unsigned long window = 0;
    bool ended = false;
    StartedProgram() = default;
    StartedProgram(const StartedProgram &) = delete;
    ~StartedProgram()
    {
        if (!child || ended)
            return;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        g_spawn_close_pid(child);
    }
};

void start_program(StartedProgram &program, const std::vector<std::string> &arguments, const std::string &config_home)
{
    std::vector<gchar *> argv = {const_cast<gchar *>(LUMIVELL_PROGRAM)};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<gchar *>(argument.c_str()));
    argv.push_back(nullptr);
    gchar **envp = g_environ_setenv(g_get_environ(), "XDG_CONFIG_HOME", config_home.c_str(), TRUE);
    GError *error = nullptr;
    EXPECT_TRUE(g_spawn_async(scratch_dir().c_str(), argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                              nullptr, &program.child, &error))
        << error->message;
    g_strfreev(envp);
}

// Waits for the program's window by its title (the tests' own window is left out).
bool find_window(StartedProgram &program, const char *title)
{
    return pump_until([&] {
        program.window = find_other_toplevel_titled(title, GTK_WIDGET(editor.main_window));
        return program.window != 0;
    }, 60);
}

bool has_size(const StartedProgram &program, int width, int height)
{
    int found_width = 0, found_height = 0;
    return window_size(program.window, found_width, found_height) && found_width == width && found_height == height;
}

// The exit status (-1 when it did not end normally within a minute).
int exit_status(StartedProgram &program)
{
    int status = -1;
    if (!pump_until([&] { return waitpid(program.child, &status, WNOHANG) == program.child; }, 60))
        return -1;
    program.ended = true;
    g_spawn_close_pid(program.child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ctrl+Q, then the exit status (-1 when it did not end normally).
int quit_program_by_key(StartedProgram &program)
{
    EXPECT_TRUE(pump_until([&] { return focus_window(program.window); }));
    type_control_q();
    return exit_status(program);
}

TEST(ProgramTest, OpensTheFileTypedOnItsCommandLineAndQuitsWithStatusZero)
{
    ScratchFolder config("lumivell-config-XXXXXX");
    // Typed as a user types it: relative to the working folder, with a space.
    write_photo("typed name.png", 300, 200);
    StartedProgram program;
    start_program(program, {"typed name.png"}, config.folder());
    ASSERT_TRUE(find_window(program, "typed name.png — Lumivell")) << "the file was not opened";
    EXPECT_EQ(quit_program_by_key(program), 0);
}

TEST(ProgramTest, MoreThanOneFileIsAUsageError)
{
    ScratchFolder config("lumivell-config-XXXXXX");
    StartedProgram program;
    start_program(program, {"one.png", "two.png"}, config.folder());
    EXPECT_EQ(exit_status(program), 2);
}

TEST(ProgramTest, WindowSizeFolderAndRetouchSettingsAreRememberedAcrossStarts)
{
    ScratchFolder config("lumivell-config-XXXXXX");
    const std::string folder = scratch_path("remembered folder");
    g_mkdir(folder.c_str(), 0700);
    gchar *folder_uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    const std::string uri = folder_uri;
    g_free(folder_uri);
    // What an earlier session left: Use Faces and Natural ticked, a Texture and a folder.
    g_mkdir(config.path("lumivell").c_str(), 0700);
    write_text(config.path("lumivell/settings.ini"),
               "[window]\nlast-folder=" + uri + "\n[settings]\nuse-faces=true\nnatural=true\ntexture=40\n");

    // First start: it takes them in; the window is made larger (than the least it needs), as a
    // user drags it.
    StartedProgram first;
    start_program(first, {}, config.folder());
    ASSERT_TRUE(find_window(first, "Lumivell"));
    resize_window(first.window, 1180, 960);
    ASSERT_TRUE(pump_until([&] { return has_size(first, 1180, 960); }));
    // The server sends the program its new size before the Ctrl+Q that follows.
    ASSERT_EQ(quit_program_by_key(first), 0);
    const std::string written = file_contents(config.path("lumivell/settings.ini"));
    EXPECT_NE(written.find("width=1180\n"), std::string::npos) << written;
    EXPECT_NE(written.find("height=960\n"), std::string::npos) << written;
    EXPECT_NE(written.find("last-folder=" + uri + "\n"), std::string::npos) << written;
    // Each went into its control and came back out of it.
    for (const char *setting : {"use-faces=true\n", "natural=true\n", "texture=40\n"})
        EXPECT_NE(written.find(setting), std::string::npos) << setting << written;

    // Second start: the window comes back at its size.
    StartedProgram second;
    start_program(second, {}, config.folder());
    ASSERT_TRUE(find_window(second, "Lumivell"));
    EXPECT_TRUE(pump_until([&] { return has_size(second, 1180, 960); }));
    EXPECT_EQ(quit_program_by_key(second), 0);
}

} // namespace
