// The window tests share one real window under Xvfb, opened as the program opens it; every test
// starts from the state right after start-up (AppTest).
#include <memory>

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "app/start_up.h"
#include "app_fixture.h"
#include "support/scratch_folder.h"

namespace {

std::unique_ptr<ScratchFolder> scratch;

class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        scratch = std::make_unique<ScratchFolder>("lumivell-app-XXXXXX");
        ASSERT_FALSE(scratch->folder().empty());
        // File choosers keep a recently-used list in the user's data folder.
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = scratch->path(variable);
            g_mkdir(folder.c_str(), 0700);
            g_setenv(variable, folder.c_str(), TRUE);
        }
        ASSERT_EQ(g_chdir(scratch->folder().c_str()), 0);
        open_main_window();
        pump();
    }

    void TearDown() override { scratch.reset(); }
};

} // namespace

const std::string &scratch_dir()
{
    return scratch->folder();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);
    return RUN_ALL_TESTS();
}
