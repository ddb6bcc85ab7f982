// The toolbar's overflow menu (Zoom Out and Normal Size live there at the default width) with real
// pointer input: whatever the pointer does while the menu is up, no grab is left on a widget that
// cannot take events, and the window takes the next click.
#include "app_fixture.h"
#include "pointer_input.h"

#include <functional>

namespace {

// The window is never narrower than the toolbar; with a toolbar that may overflow (as under a
// theme of larger icons) and the smallest window it does.
class OverflowMenuTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        gtk_toolbar_set_show_arrow(GTK_TOOLBAR(window_widget("toolbar")), TRUE);
        settle_window();
    }
    void TearDown() override
    {
        gtk_toolbar_set_show_arrow(GTK_TOOLBAR(window_widget("toolbar")), FALSE);
        AppTest::TearDown();
    }
};

GtkWidget *overflow_arrow()
{
    GtkWidget *found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(window_widget("toolbar")),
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
    move_pointer_to(editor.canvas, x, y);
    pump();
}

// Whatever happened, no grab is left on a widget that cannot take events, a menu still up is
// closed, and a real click on a tool button is taken.
void expect_window_takes_input(const char *what)
{
    GtkWidget *grab = gtk_grab_get_current();
    EXPECT_TRUE(!grab || gtk_widget_get_realized(grab)) << what;
    if (GtkWidget *still = shown_popup_menu())
        gtk_menu_shell_cancel(GTK_MENU_SHELL(gtk_bin_get_child(GTK_BIN(still))));
    pump();
    const int before = editor.show_skin_selection;
    point_at_centre_of(window_widget("show_skin_button"));
    press(1);
    release(1);
    EXPECT_TRUE(pump_until([&] { return editor.show_skin_selection != before; }, 2)) << what;
    click("show_skin_button");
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
        expect_window_takes_input(g.what);
    }
}

void stroke_on_canvas(unsigned button)
{
    point_at_canvas(100, 100);
    press(button);
    point_at_canvas(150, 160);
    point_at_canvas(200, 120);
    release(button);
}

// The toolbar laid out anew while its overflow menu is up: the menu is rebuilt under the pointer.
struct Relayout {
    const char *what;
    std::function<void()> change;
    std::function<void()> undo;
};

TEST_F(OverflowMenuTest, TheWindowTakesInputAfterTheToolbarIsLaidOutAnewUnderItsMenu)
{
    load_picture(write_photo("relayout.png", 400, 300));
    GtkToggleButton *faces = GTK_TOGGLE_BUTTON(window_widget("use_faces_button"));
    GtkWidget *rotate = window_widget("rotate_button");
    const Relayout changes[] = {
        {"a narrower window", [] { gtk_window_resize(editor.main_window, 300, 600); }, [] {}},
        {"a wider window", [] { gtk_window_resize(editor.main_window, 1200, 600); }, [] {}},
        {"a longer tool label", [] { click("show_skin_button"); }, [] { click("show_skin_button"); }},
        {"Use Faces toggled", [faces] { gtk_toggle_button_set_active(faces, TRUE); },
         [faces] { gtk_toggle_button_set_active(faces, FALSE); }},
        {"an overflown item hidden", [rotate] { gtk_widget_hide(rotate); }, [rotate] { gtk_widget_show(rotate); }},
    };
    for (const Relayout &r : changes) {
        GtkWidget *arrow = overflow_arrow();
        ASSERT_TRUE(arrow && gtk_widget_get_visible(arrow)) << r.what;
        point_at_centre_of(arrow);
        press(1);
        release(1);
        ASSERT_TRUE(shown_popup_menu()) << r.what;
        r.change();
        pump();
        stroke_on_canvas(1);
        expect_window_takes_input(r.what);
        r.undo();
        gtk_window_resize(editor.main_window, 1, 1);
        pump_until([] { return gtk_widget_get_visible(overflow_arrow()); }, 2);
    }
}

// The menu opened by the keyboard while a stroke is being painted, the stroke ending on its item.
TEST_F(OverflowMenuTest, TheWindowTakesInputAfterTheMenuOpensDuringAStroke)
{
    load_picture(write_photo("during-stroke.png", 400, 300));
    for (const unsigned button : {1u, 3u}) {
        point_at_canvas(100, 100);
        press(button);
        point_at_canvas(150, 160);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(overflow_arrow()), TRUE);
        pump();
        GtkWidget *popup = shown_popup_menu();
        if (GtkWidget *item = popup ? last_item_of(popup) : nullptr)
            point_at_centre_of(item);
        release(button);
        expect_window_takes_input(button == 1 ? "left stroke" : "right stroke");
    }
}

} // namespace
