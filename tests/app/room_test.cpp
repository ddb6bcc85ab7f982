// Room: the smallest window fits a 1024-pixel-wide screen with every toolbar action in view, a long
// status text wraps inside it, and a larger window gives its room to the canvas.
#include "app_fixture.h"
#include "view/status_line.h"

namespace {

using RoomTest = AppTest;

TEST_F(RoomTest, TheSmallestWindowFitsA1024PixelScreenWithEveryToolInView)
{
    const GtkAllocation window = allocation_of(GTK_WIDGET(editor.main_window));
    EXPECT_LE(window.width, WIDEST_SMALLEST_WINDOW);
    expect_every_tool_item_shown();
    // The labels of the other modes fit too, and the window keeps its width whichever mode shows.
    const char *const mode_buttons[] = {"show_skin_button", "add_skin_button", "original_button"};
    for (const char *button : mode_buttons)
        click(button);
    settle_window();
    const int width = allocation_of(GTK_WIDGET(editor.main_window)).width;
    EXPECT_LE(width, WIDEST_SMALLEST_WINDOW);
    expect_every_tool_item_shown();
    for (const char *button : mode_buttons)
        click(button);
    settle_window();
    EXPECT_EQ(allocation_of(GTK_WIDGET(editor.main_window)).width, width);
}

TEST_F(RoomTest, ALongStatusTextWrapsInsideTheSmallestWindow)
{
    std::string long_text;
    for (int i = 0; i < 30; ++i)
        long_text += "a long status word ";
    show_file_note(long_text.c_str());
    pump();
    GtkWidget *label = status_label();
    ASSERT_TRUE(GTK_IS_LABEL(label));
    PangoLayout *layout = gtk_label_get_layout(GTK_LABEL(label));
    EXPECT_GT(pango_layout_get_line_count(layout), 1);
    int text_width = 0;
    int text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    // The window grows to take every line.
    EXPECT_TRUE(pump_until([&] { return allocation_of(label).height >= text_height; }, 5));
    const GtkAllocation shown = allocation_of(label);
    EXPECT_LE(text_width, shown.width);
    EXPECT_LE(shown.x + shown.width, allocation_of(GTK_WIDGET(editor.main_window)).width);
}

// Wider and taller, the canvas grows and the controls keep their natural size.
TEST_F(RoomTest, ALargerWindowGivesItsRoomToTheCanvas)
{
    const GtkAllocation canvas = allocation_of(editor.canvas_scroller);
    const GtkAllocation controls = allocation_of(window_widget("parameter_table"));
    gtk_window_resize(editor.main_window, 1260, 1000);
    ASSERT_TRUE(pump_until([&] { return allocation_of(GTK_WIDGET(editor.main_window)).width == 1260; }, 5));
    pump();
    EXPECT_EQ(allocation_of(window_widget("parameter_table")).height, controls.height);
    EXPECT_GT(allocation_of(editor.canvas_scroller).height, canvas.height + 200);
    GtkRequisition natural;
    GtkWidget *speed_up = window_widget("speed_up_spin");
    gtk_widget_size_request(speed_up, &natural);
    EXPECT_EQ(allocation_of(speed_up).width, natural.width);
    settle_window();
}

} // namespace
