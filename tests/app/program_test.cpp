// The program itself, started as a user starts it: it ignores its command line, comes up with the
// blank canvas, and Quit ends it with status 0.
#include <sys/wait.h>

#include "app_fixture.h"
#include "pointer_input.h"

namespace {

TEST(ProgramTest, IgnoresItsArgumentsAndQuitsWithStatusZero)
{
    // An image name and a toolkit option on the command line change nothing.
    const std::string picture = write_photo("ignored.png", 300, 200);
    gchar *argv[] = {const_cast<gchar *>(LUMIVELL_PROGRAM), const_cast<gchar *>(picture.c_str()),
                     const_cast<gchar *>("--name=other"), nullptr};
    GPid child = 0;
    GError *error = nullptr;
    ASSERT_TRUE(g_spawn_async(scratch_dir().c_str(), argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &child, &error))
        << error->message;
    // The tests' own window has the same title.
    unsigned long theirs = 0;
    ASSERT_TRUE(pump_until([&] {
        theirs = find_other_toplevel_titled("Lumivell", GTK_WIDGET(editor.main_window));
        return theirs != 0;
    }));
    GdkWindow *window = gdk_window_foreign_new(theirs);
    ASSERT_NE(window, nullptr);
    gint width = 0, height = 0;
    ASSERT_TRUE(pump_until([&] {
        gdk_drawable_get_size(window, &width, &height);
        return width >= 500 && height >= 410;
    }));
    // The middle of the window lies on the canvas: the blank picture in the background colour.
    ASSERT_TRUE(pump_until([&] {
        GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, window, gdk_colormap_get_system(), width / 2,
                                                       height / 2, 0, 0, 1, 1);
        const Rgba pixel = shot ? get_pixel(shot, 0, 0) : Rgba{};
        if (shot)
            g_object_unref(shot);
        return pixel.r == BACKGROUND_COLOUR.r && pixel.g == BACKGROUND_COLOUR.g && pixel.b == BACKGROUND_COLOUR.b;
    }));
    g_object_unref(window);

    ASSERT_TRUE(pump_until([&] { return focus_window(theirs); }));
    type_control_q();
    int status = -1;
    ASSERT_TRUE(pump_until([&] { return waitpid(child, &status, WNOHANG) == child; }));
    g_spawn_close_pid(child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
