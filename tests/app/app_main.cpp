// The window tests share one real window under Xvfb, opened as the program opens it; every test
// starts from the state right after start-up (AppTest).
#include <cstdlib>

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "app/start_up.h"
#include "app_fixture.h"

namespace {

std::string scratch;

void remove_tree(const std::string &path)
{
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        if (GDir *dir = g_dir_open(path.c_str(), 0, nullptr)) {
            while (const char *name = g_dir_read_name(dir))
                remove_tree(path + G_DIR_SEPARATOR_S + name);
            g_dir_close(dir);
        }
    }
    g_remove(path.c_str());
}

class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gchar *dir = g_dir_make_tmp("lumivell-app-XXXXXX", nullptr);
        ASSERT_NE(dir, nullptr);
        scratch = dir;
        g_free(dir);
        // File choosers keep a recently-used list in the user's data folder.
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = scratch + "/" + variable;
            g_mkdir(folder.c_str(), 0700);
            g_setenv(variable, folder.c_str(), TRUE);
        }
        ASSERT_EQ(g_chdir(scratch.c_str()), 0);
        open_main_window();
        pump();
    }

    void TearDown() override { remove_tree(scratch); }
};

} // namespace

const std::string &scratch_dir()
{
    return scratch;
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);
    return RUN_ALL_TESTS();
}
