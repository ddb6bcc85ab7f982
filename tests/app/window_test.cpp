// The window as start-up leaves it: every widget under its name, labels, tooltips, adjustments.
#include <glib/gstdio.h>

#include "app/main_window.h"
#include "app/pixmaps.h"
#include "app_fixture.h"

namespace {

// One text is shared by the save button and both save menu items.
const char *const SAVE_TIP = "Save the retouched picture at the preview size, which the Preview Speed Up "
                             "reduces.\nExport Full Size writes the picture at its full size.";

using WindowTest = AppTest;

// The names under which start-up files each widget on the window with g_object_set_data. The test
// below looks each one up.
const char *const WIDGET_NAMES[] = {
    "main_window", "window_box", "menu_bar", "file_menu_item", "file_menu", "open_item", "save_item",
    "save_as_item", "file_menu_separator", "quit_item", "help_menu_item", "help_menu", "help_item",
    "about_item", "toolbar", "show_skin_button", "add_skin_button", "original_button", "open_button",
    "save_button", "file_tools_separator", "rotate_button", "view_tools_separator", "zoom_in_button",
    "zoom_out_button", "normal_size_button", "canvas_scroller", "canvas_viewport", "canvas",
    "parameter_table", "threshold_label", "smoothing_label", "threshold_slider", "smoothing_slider",
    "distortion_label", "threshold_spin", "smoothing_spin", "distortion_spin", "distortion_slider",
    "speed_up_spin", "speed_up_label", "status_bar"};

// A tool item's tooltip sits on the button inside it, so the bin's child is read. The returned
// string is newly allocated and freed here, and a missing tooltip reads as "".
std::string tooltip_of(GtkWidget *widget)
{
    gchar *tip = gtk_widget_get_tooltip_text(GTK_IS_TOOL_ITEM(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget);
    std::string text = tip ? tip : "";
    g_free(tip);
    return text;
}

// Captures the warnings logged without a domain.
struct LoggedWarnings {
    std::vector<std::string> lines;
    guint handler;
    // The handler is for the default (null) domain at warning level and gets this object's
    // address. The object therefore must stay in place while the handler is installed, and the
    // destructor removes the handler so that later tests log as usual.
    LoggedWarnings()
    {
        handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING,
                                    [](const gchar *, GLogLevelFlags, const gchar *message, gpointer self) {
                                        static_cast<LoggedWarnings *>(self)->lines.push_back(message);
                                    },
                                    this);
    }
    ~LoggedWarnings() { g_log_remove_handler(nullptr, handler); }
};

TEST_F(WindowTest, EveryWidgetIsFiledUnderItsNameAndShown)
{
    GtkWidget *window = GTK_WIDGET(editor.main_window);
    for (const char *name : WIDGET_NAMES) {
        GtkWidget *widget = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(window), name));
        ASSERT_NE(widget, nullptr) << name;
        // Menus are skipped because a GtkMenu is visible only while it is popped up.
        if (!GTK_IS_MENU(widget)) {
            EXPECT_TRUE(gtk_widget_get_visible(widget)) << name;
        }
    }
    // The window files itself under "main_window" and also holds a GtkTooltips object under
    // "tooltips".
    EXPECT_EQ(g_object_get_data(G_OBJECT(window), "main_window"), window);
    EXPECT_TRUE(GTK_IS_TOOLTIPS(g_object_get_data(G_OBJECT(window), "tooltips")));
    EXPECT_STREQ(gtk_window_get_title(editor.main_window), "Lumivell");
    EXPECT_NE(gtk_window_get_icon(editor.main_window), nullptr);
}

TEST_F(WindowTest, EditorStateHoldsTheWidgetsItNeeds)
{
    EXPECT_EQ(editor.canvas, window_widget("canvas"));
    EXPECT_EQ(editor.canvas_scroller, window_widget("canvas_scroller"));
    EXPECT_EQ(editor.show_skin_button, window_widget("show_skin_button"));
    EXPECT_EQ(editor.add_skin_button, window_widget("add_skin_button"));
    EXPECT_EQ(editor.original_button, window_widget("original_button"));
    EXPECT_EQ(editor.speed_adjustment, adjustment_of("speed_up_spin"));
    // configured_canvas must be the same widget as canvas.
    EXPECT_EQ(editor.configured_canvas, editor.canvas);
}

TEST_F(WindowTest, FindsTheCanvasFromAnyWidgetAndWarnsAboutUnknownNames)
{
    // The lookup reaches the canvas from widgets in the toolbar, the scroller, the menu and the
    // parameter table alike.
    for (const char *from : {"zoom_in_button", "canvas_scroller", "open_item", "speed_up_spin"})
        EXPECT_EQ(find_widget_by_name(window_widget(from), "canvas"), editor.canvas) << from;
    LoggedWarnings warnings;
    // An unknown name gives null and logs exactly one warning, with the name.
    EXPECT_EQ(find_widget_by_name(editor.canvas, "no_such_widget"), nullptr);
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_EQ(warnings.lines[0], "Widget not found: no_such_widget");
}

TEST_F(WindowTest, ToolButtonsHaveTheirLabelsAndTooltips)
{
    // At start-up the label has no space before the line break, unlike the labels set by clicks.
    EXPECT_EQ(tool_label("show_skin_button"), "Show Skin\nSelection");
    EXPECT_EQ(tool_label("add_skin_button"), "Add\nSkin"); // the mode it is in
    EXPECT_EQ(tool_label("original_button"), "Show\nTransformed");
    EXPECT_EQ(tool_label("rotate_button"), "Rotate");
    EXPECT_EQ(tooltip_of(window_widget("show_skin_button")),
              "Click here to see \nwhich regions of \nthe image are recognised\nas skin.");
    // The first 42 characters are the first line of the tooltip together with its line break.
    EXPECT_EQ(tooltip_of(window_widget("add_skin_button")).substr(0, 42),
              "You can override automatic skin detection\n");
    EXPECT_EQ(tooltip_of(window_widget("add_skin_button")).find("is says"), std::string::npos);
    EXPECT_EQ(tooltip_of(window_widget("save_button")), SAVE_TIP);
    EXPECT_EQ(tooltip_of(window_widget("rotate_button")), "Rotate the canvas 90 degrees clockwise.");
    EXPECT_EQ(tooltip_of(window_widget("normal_size_button")), "Normal Size");
    // The rotate button is hidden when the toolbar is vertical.
    EXPECT_FALSE(gtk_tool_item_get_visible_vertical(GTK_TOOL_ITEM(window_widget("rotate_button"))));
    EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(window_widget("toolbar"))), GTK_TOOLBAR_BOTH);
    EXPECT_STREQ(gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(window_widget("zoom_in_button"))),
                 "gtk-zoom-in");
    // The three interface pictures were found and drawn.
    for (const char *name : {"show_skin_button", "add_skin_button", "original_button"}) {
        GtkWidget *icon = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(window_widget(name)));
        EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(icon)), GTK_IMAGE_PIXBUF) << name;
    }
}

TEST_F(WindowTest, MenusHoldTheirItemsInOrder)
{
    GList *items = gtk_container_get_children(GTK_CONTAINER(window_widget("file_menu")));
    // export_item comes between Save As and the separator.
    std::vector<GtkWidget *> expected = {window_widget("open_item"),           window_widget("save_item"),
                                         window_widget("save_as_item"),        window_widget("export_item"),
                                         window_widget("file_menu_separator"), window_widget("quit_item")};
    std::vector<GtkWidget *> found;
    for (GList *item = items; item; item = item->next)
        found.push_back(static_cast<GtkWidget *>(item->data));
    g_list_free(items);
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(gtk_widget_get_sensitive(window_widget("file_menu_separator")));
    EXPECT_EQ(tooltip_of(window_widget("save_item")), SAVE_TIP);
    EXPECT_EQ(tooltip_of(window_widget("save_as_item")), SAVE_TIP);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(window_widget("export_item"))), "Export Full Size...");
    EXPECT_EQ(tooltip_of(window_widget("about_item")), "Information about this program.");
    // The Help menu is attached to its menu bar item.
    EXPECT_EQ(gtk_menu_get_attach_widget(GTK_MENU(window_widget("help_menu"))),
              window_widget("help_menu_item"));
}

TEST_F(WindowTest, ParameterControlsStartAtTheirValues)
{
    struct Control {
        const char *spin, *slider;
        double value, lower, upper, step, page, page_size, climb;
        guint digits;
    };
    // The adjustments store 0.1 at float precision, so exact comparison needs the float-rounded
    // value, which differs from the double 0.1.
    const double tenth = double(0.1f);
    const Control controls[] = {
        {"threshold_spin", "threshold_slider", 50, 0, 100, 1, 1, 1, tenth, 0},
        {"smoothing_spin", "smoothing_slider", 10, 0, 100, 1, 10, 10, 1, 0},
        {"distortion_spin", "distortion_slider", 5, 0, 50, tenth, tenth, tenth, 1, 1},
        {"speed_up_spin", nullptr, 4, 1, 16, 1, 1, 1, 1, 2},
    };
    for (const Control &c : controls) {
        GtkSpinButton *spin = GTK_SPIN_BUTTON(window_widget(c.spin));
        GtkAdjustment *a = gtk_spin_button_get_adjustment(spin);
        EXPECT_EQ(gtk_adjustment_get_value(a), c.value) << c.spin;
        EXPECT_EQ(gtk_adjustment_get_lower(a), c.lower) << c.spin;
        EXPECT_EQ(gtk_adjustment_get_upper(a), c.upper) << c.spin;
        EXPECT_EQ(gtk_adjustment_get_step_increment(a), c.step) << c.spin;
        EXPECT_EQ(gtk_adjustment_get_page_increment(a), c.page) << c.spin;
        EXPECT_EQ(gtk_adjustment_get_page_size(a), c.page_size) << c.spin;
        // The climb rate is read from the struct field directly.
        EXPECT_EQ(spin->climb_rate, c.climb) << c.spin;
        EXPECT_EQ(gtk_spin_button_get_digits(spin), c.digits) << c.spin;
        EXPECT_TRUE(gtk_spin_button_get_numeric(spin)) << c.spin;
        EXPECT_EQ(gtk_spin_button_get_update_policy(spin), GTK_UPDATE_IF_VALID) << c.spin;
        if (c.slider) {
            GtkRange *slider = GTK_RANGE(window_widget(c.slider));
            EXPECT_EQ(gtk_range_get_adjustment(slider), a) << c.slider;
            EXPECT_FALSE(gtk_scale_get_draw_value(GTK_SCALE(slider))) << c.slider;
            EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(slider)), 0) << c.slider;
        }
    }
    // The digits settings show as "5.0" for distortion (1 digit) and "4.00" for speed-up (2
    // digits).
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(window_widget("distortion_spin"))), "5.0");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(window_widget("speed_up_spin"))), "4.00");
    // The threshold slider updates continuously while dragged. Smoothing and distortion update
    // only after a pause.
    EXPECT_EQ(gtk_range_get_update_policy(GTK_RANGE(window_widget("threshold_slider"))),
              GTK_UPDATE_CONTINUOUS);
    EXPECT_EQ(gtk_range_get_update_policy(GTK_RANGE(window_widget("smoothing_slider"))), GTK_UPDATE_DELAYED);
    EXPECT_EQ(gtk_range_get_update_policy(GTK_RANGE(window_widget("distortion_slider"))), GTK_UPDATE_DELAYED);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(window_widget("threshold_label"))),
                 "Skin Detection\nThreshold");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(window_widget("distortion_label"))), "Allowable Distortion\n");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(window_widget("speed_up_label"))), "Preview Speed Up");
    EXPECT_EQ(tooltip_of(window_widget("smoothing_slider")), "");
}

TEST_F(WindowTest, SliderAndSpinButtonMoveTogetherThroughOneHandler)
{
    // The slider and spin share one adjustment, so setting either moves the other. The settings
    // then follow through the one value-changed handler.
    GtkAdjustment *smoothing = adjustment_of("smoothing_spin");
    gtk_range_set_value(GTK_RANGE(window_widget("smoothing_slider")), 30);
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(window_widget("smoothing_spin"))), 30);
    EXPECT_EQ(editor_settings().smoothing, 30);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(window_widget("smoothing_spin")), 12);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(window_widget("smoothing_slider"))), 12);
    EXPECT_EQ(gtk_adjustment_get_value(smoothing), 12);
    EXPECT_EQ(editor_settings().smoothing, 12);
}

TEST_F(WindowTest, SpinButtonsRefuseLettersAndKeepValidValues)
{
    GtkSpinButton *spin = GTK_SPIN_BUTTON(window_widget("threshold_spin"));
    gint end = 2;
    // Inserting letters at position 2 is refused because the spin is numeric, so the text stays
    // "50".
    gtk_editable_insert_text(GTK_EDITABLE(spin), "abc", 3, &end);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(spin)), "50");
    // 250 is above the upper bound of 100, so with GTK_UPDATE_IF_VALID the value stays 50. The
    // valid 40 is then taken, giving a threshold of 0.4.
    gtk_entry_set_text(GTK_ENTRY(spin), "250");
    gtk_spin_button_update(spin);
    EXPECT_EQ(gtk_spin_button_get_value(spin), 50);
    gtk_entry_set_text(GTK_ENTRY(spin), "40");
    gtk_spin_button_update(spin);
    EXPECT_EQ(gtk_spin_button_get_value(spin), 40);
    EXPECT_DOUBLE_EQ(editor_settings().skin_threshold, 0.4);
}

TEST_F(WindowTest, CanvasStartsBlankInTheBackgroundColour)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(editor.canvas, &allocation);
    EXPECT_GE(allocation.width, 500);
    EXPECT_GE(allocation.height, 410);
    EXPECT_EQ(gtk_widget_get_events(editor.canvas) & 0x230C, 0x230C);
    // The blank start-up picture is 1280x960 with a 640x480 working copy.
    EXPECT_EQ(editor.full_width, 1280);
    EXPECT_EQ(editor.full_height, 960);
    EXPECT_EQ(editor.retouch.working_width, 640);
    EXPECT_EQ(editor.retouch.working_height, 480);
    // The start-up distortion is 22.0, not the 22.1 that moving the spin to 5 gives through its
    // handler (5 × 442 / 100).
    EXPECT_DOUBLE_EQ(editor_settings().allowable_distortion, 22.0);
    // This pumps for half a second with a never-true condition, so the pending expose paints the
    // canvas before it is read.
    pump_until([] { return false; }, 0.5);
    // The window's contents are copied into a new pixbuf owned here and released at the end. The
    // sampled points all lie inside the allocation of at least 500x410.
    GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, gtk_widget_get_window(editor.canvas), nullptr, 0,
                                                   0, 0, 0, allocation.width, allocation.height);
    ASSERT_NE(shot, nullptr);
    for (auto [x, y] : {std::pair{0, 0}, {400, 5}, {250, 200}, {5, 350}}) {
        const Rgba pixel = get_pixel(shot, x, y);
        EXPECT_EQ(pixel.r, BACKGROUND_COLOUR.r);
        EXPECT_EQ(pixel.g, BACKGROUND_COLOUR.g);
        EXPECT_EQ(pixel.b, BACKGROUND_COLOUR.b);
    }
    g_object_unref(shot);
}

TEST_F(WindowTest, MissingPixmapsAreWarnedAboutAndGiveEmptyImages)
{
    LoggedWarnings warnings;
    GtkWidget *image = load_pixmap_image(nullptr, "no-such-picture.png");
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_EMPTY);
    // The image widget is created floating, so it is sunk to own it before unreffing it.
    g_object_ref_sink(image);
    g_object_unref(image);
    EXPECT_EQ(load_pixmap_pixbuf("no-such-picture.png"), nullptr);
    // Each of the two failed lookups logs its own warning.
    EXPECT_EQ(warnings.lines, std::vector<std::string>(2, "Couldn't find pixmap file: no-such-picture.png"));
    // An empty name gives null without logging a warning.
    EXPECT_EQ(load_pixmap_pixbuf(""), nullptr);
    EXPECT_EQ(warnings.lines.size(), 2u);
}

TEST_F(WindowTest, WorkingFolderComesFirstInThePixmapSearch)
{
    // The tests run in their scratch folder, so "./" is searched before the program's pixmaps.
    const std::string path = write_picture(make_photo(8, 8).get(), "outline.png");
    // The path found in the working folder is built as "." plus the separator plus "/outline.png",
    // so it carries both.
    EXPECT_EQ(locate_pixmap_file("outline.png"), std::string(".") + G_DIR_SEPARATOR_S + "/outline.png");
    g_remove(path.c_str());
    // After the local copy is removed, the same name is found among the program's pixmaps.
    const std::string installed = locate_pixmap_file("outline.png");
    EXPECT_NE(installed, "");
    EXPECT_TRUE(g_str_has_suffix(installed.c_str(), "/outline.png"));
}

} // namespace
