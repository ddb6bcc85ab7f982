// The toolbar's overflow menu (Zoom Out and Normal Size live there at the default width) with real
// pointer input: whatever the pointer does while the menu is up, no grab is left on a widget that
// cannot take events, and the window takes the next click.
#include "app_fixture.h"
#include "pointer_input.h"

namespace {

using OverflowMenuTest = AppTest;

GtkWidget *overflow_arrow()
{
    GtkWidget *found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(window_widget("toolbar3")),
        [](GtkWidget *child, gpointer data) {
            if (GTK_IS_TOGGLE_BUTTON(child))
                *static_cast<GtkWidget **>(data) = child;
        },
        &found);
    return found;
}

GtkWidget *shown_popup_menu()
{
    GtkWidget *found = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *item = toplevels; item; item = item->next) {
        GtkWidget *window = GTK_WIDGET(item->data);
        if (gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP && gtk_widget_get_visible(window))
            found = window;
    }
    g_list_free(toplevels);
    return found;
}

GtkWidget *last_item_of(GtkWidget *popup)
{
    GList *items = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(popup))));
    GtkWidget *item = items ? GTK_WIDGET(g_list_last(items)->data) : nullptr;
    g_list_free(items);
    return item;
}

void point_at_centre_of(GtkWidget *widget)
{
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    const bool own_window = gtk_widget_get_has_window(widget);
    move_pointer_to(widget, (own_window ? 0 : a.x) + a.width / 2, (own_window ? 0 : a.y) + a.height / 2);
    pump();
}

void point_at_canvas(int x, int y)
{
    move_pointer_to(editor.da, x, y);
    pump();
}

// How the pointer goes on once the arrow has been pressed.
struct Gesture {
    const char *what;
    bool release_on_arrow; // a click on the arrow, or the button held from the arrow on
    unsigned button;       // of the drag that follows
    bool from_menu_item;   // the drag starts on the menu's item, else on the canvas
    bool to_menu_item;     // and ends on it, else on the canvas
};

const Gesture GESTURES[] = {
    {"click the arrow, stroke on the canvas", true, 1, false, false},
    {"click the arrow, right-button stroke", true, 3, false, false},
    {"hold from the arrow onto the canvas", false, 1, false, false},
    {"click the arrow, drag from the item to the canvas", true, 1, true, false},
    {"click the arrow, right drag from the item", true, 3, true, false},
    {"click the arrow, drag from the canvas onto the item", true, 1, false, true},
    {"click the arrow, right drag onto the item", true, 3, false, true},
};

TEST_F(OverflowMenuTest, TheWindowTakesInputAfterEveryGesture)
{
    load_picture(write_photo("overflow.png", 400, 300));
    GtkWidget *arrow = overflow_arrow();
    ASSERT_TRUE(arrow && gtk_widget_get_visible(arrow)) << "the default width overflows the toolbar";
    for (const Gesture &g : GESTURES) {
        point_at_centre_of(arrow);
        press(1);
        if (g.release_on_arrow)
            release(1);
        GtkWidget *popup = shown_popup_menu();
        ASSERT_TRUE(popup) << g.what;
        GtkWidget *item = last_item_of(popup);
        ASSERT_TRUE(item) << g.what;
        if (g.from_menu_item)
            point_at_centre_of(item);
        else
            point_at_canvas(100, 100);
        press(g.button);
        point_at_canvas(150, 160);
        if (g.to_menu_item)
            point_at_centre_of(item);
        else
            point_at_canvas(200, 120);
        release(g.button);
        if (!g.release_on_arrow)
            release(1);
        GtkWidget *grab = gtk_grab_get_current();
        EXPECT_TRUE(!grab || gtk_widget_get_realized(grab)) << g.what;
        // Escape closes a menu still up; then a real click on a tool button is taken.
        if (GtkWidget *still = shown_popup_menu())
            gtk_menu_shell_cancel(GTK_MENU_SHELL(gtk_bin_get_child(GTK_BIN(still))));
        pump();
        const int before = editor.show_skin_selection;
        point_at_centre_of(window_widget("show_skin_button"));
        press(1);
        release(1);
        EXPECT_TRUE(pump_until([&] { return editor.show_skin_selection != before; }, 2)) << g.what;
    }
}

} // namespace
