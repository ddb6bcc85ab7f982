/*
 * Runs a built program directly through g_spawn_sync, with no shell, and collects its standard
 * output, standard error and exit status.
 */
#include "support/run_program.h"

#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

std::vector<std::string> RunResult::error_lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

RunResult run_program(const std::string &program, const std::vector<std::string> &arguments)
{
    // The program is both the file that is run and argv[0], and it must be given as a path. The
    // casts exist only because g_spawn_sync takes non-const strings.
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    gchar *out = nullptr;
    gchar *err = nullptr;
    int wait_status = 0;
    GError *error = nullptr;
    RunResult result;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                      &wait_status, &error)) {
        ADD_FAILURE() << "cannot run " << program << ": " << error->message;
        g_error_free(error);
        // After a failed spawn, status stays -1 and both outputs stay empty.
        return result;
    }
    result.out = out;
    result.err = err;
    g_free(out);
    g_free(err);
    // A program killed by a signal gets 128 plus the signal number, so signal 11 gives 139.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
    return result;
}
