/*
 * Builds the main window in code. A WindowBuilder collects every widget under a name as it is
 * made, together with the shared tooltips, accelerator group and parameter adjustments; the build
 * functions pack the menu bar, toolbar, canvas, parameter table and status bar into one vertical
 * box, top to bottom. Once all widgets exist, signals are connected by name, the names are filed
 * as object data on the window so that find_widget_by_name can reach any of them from any widget,
 * and the sliders are given the spin buttons' adjustments before their value signals are
 * connected. Last, the widgets the editor drives are stored in the shared editor state.
 */
#include "app/main_window.h"

#include <utility>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "app/about_help.h"
#include "app/export_command.h"
#include "app/file_commands.h"
#include "core/i18n.h"
#include "app/pixmaps.h"
#include "retouch/params.h"
#include "view/canvas.h"
#include "view/edit_commands.h"
#include "view/editor_state.h"
#include "view/mask_painting.h"
#include "view/view_commands.h"

namespace {

// Both the scroller and the drawing area request this size, 500 by 410 pixels, as their minimum.
constexpr int CANVAS_WIDTH = 500;
constexpr int CANVAS_HEIGHT = 410;
// Pointer motion, motion hints, button press, button release and leave notify.
constexpr int CANVAS_EVENTS = GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                              GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK;

// The tips are only marked for translation here; each is translated where it is handed to a
// widget.
const char *const ADD_SKIN_TIP = N_(
    "You can override automatic skin detection\nby drawing on the picture to mark which\nregions are "
    "or are not skin.\nThe button shows the painting mode:\n\"Add Skin\" marks what you paint as skin,\n"
    "\"Remove Skin\" marks it as not skin.\nClick it to change the mode.");
const char *const ORIGINAL_TIP = N_(
    "This button toggles between\n\"Show Transformed\" mode\nwhere the image on the canvas is the\n"
    "transformed image or\n\"Show Original\" mode where the\noriginal image is displayed on the canvas.");
// Save writes the working copy, not the opened picture.
const char *const SAVE_TIP = N_(
    "Save the retouched picture at the preview size, which the Preview Speed Up reduces.\n"
    "Export Full Size writes the picture at its full size.");
const char *const THRESHOLD_TIP = N_(
    "The spin button controls the threshold\nfor which a pixel is considered to be skin.\nThe smaller "
    "the number the more pixels will be recognised\nas skin.\nThis spin button is connected to slider to "
    "the left.");
const char *const SMOOTHING_TIP = N_(
    "This spin button controls the amount of smoothing \nmeasured in pixels. The larger the number, the "
    "more\nsmoothing will occur.\nThe spin button is connected to the slider to the left.");
const char *const DISTORTION_TIP = N_(
    "This spin button controls the amount of allowable distortion.\nThe larger the number the greater "
    "the transformed image can deviate from the orginal.\nThe spin button is connected to slider to the "
    "left.");
const char *const SPEED_UP_TIP = N_(
    "This spin button controls the rate at which the image processing\nis performed on the canvas.\nThe "
    "larger this number, the faster the processing, but the more distorted the preview image will be.\n"
    "This value does not affect the quality of the saved image.\nIt only affects the quality of the "
    "image viewed on the screen.\n\nThis spin button is useful when you are previewing and tweaking "
    "parameters on large images.  If the image is too large to fit on the screen then this number "
    "should be greater than 1, otherwise it should be set to 1. The value will depend upon the speed "
    "of your computer, and your personal preference.\n\n");

// Shared by the Export menu item and the toolbar's Export button.
const char *const EXPORT_TIP =
    N_("Retouch the picture at its full size, with the painted masks and the turns, and save it.");

// Lives only while the window is built; the widgets it names are then filed on the window itself.
struct WindowBuilder {
    GtkWidget *window = nullptr;
    GtkTooltips *tooltips = nullptr;
    GtkAccelGroup *accel_group = nullptr;
    // Searched linearly; with two entries under one name, the first would be found.
    std::vector<std::pair<const char *, GtkWidget *>> named; // in creation order
    // One slot per declared parameter, indexed by the parameter's number; only parameters given a
    // spin button get an adjustment, so the others stay null.
    GtkAdjustment *adjustments[std::size(RETOUCH_PARAMETERS)] = {};
};

// Files the widget under its name and shows it; menus show when they pop up, and the caller shows
// the window once it is complete.
GtkWidget *keep(WindowBuilder &b, const char *name, GtkWidget *widget)
{
    // Menus show themselves when they pop up, and the window is shown by the caller, so neither is
    // shown here.
    if (!GTK_IS_MENU(widget) && !GTK_IS_WINDOW(widget))
        gtk_widget_show(widget);
    b.named.emplace_back(name, widget);
    return widget;
}

// Compares by text, so any pointer to an equal name finds the widget.
GtkWidget *named(const WindowBuilder &b, const char *name)
{
    for (const auto &[key, widget] : b.named)
        if (g_str_equal(key, name))
            return widget;
    return nullptr;
}

GtkAdjustment *adjustment_of(const WindowBuilder &b, ParameterId id)
{
    // Null for a parameter whose spin button has not been made.
    return b.adjustments[int(id)];
}

GtkWidget *stock_menu_item(WindowBuilder &b, GtkWidget *menu, const char *name, const char *stock,
                           const char *tip)
{
    // The stock id gives the item its label and icon, and its stock accelerator, if any, goes into
    // the shared group.
    GtkWidget *item = keep(b, name, gtk_image_menu_item_new_from_stock(stock, b.accel_group));
    gtk_container_add(GTK_CONTAINER(menu), item);
    // A null tip leaves the item without one, as the Help item is.
    if (tip)
        gtk_tooltips_set_tip(b.tooltips, item, tip, nullptr);
    return item;
}

GtkWidget *submenu(WindowBuilder &b, GtkWidget *menubar, const char *item_name, const char *label,
                   const char *menu_name)
{
    // The item is filed before its menu, and the menu is attached as its submenu.
    GtkWidget *item = keep(b, item_name, gtk_menu_item_new_with_mnemonic(label));
    gtk_container_add(GTK_CONTAINER(menubar), item);
    GtkWidget *menu = keep(b, menu_name, gtk_menu_new());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    return menu;
}

GtkWidget *edit_menu_item(WindowBuilder &b, GtkWidget *menu, const char *name, const char *stock,
                          const char *label, const char *tip)
{
    GtkWidget *item = keep(b, name, gtk_image_menu_item_new_with_mnemonic(label));
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU));
    gtk_container_add(GTK_CONTAINER(menu), item);
    gtk_tooltips_set_tip(b.tooltips, item, tip, nullptr);
    // Items made here start insensitive; the editor state keeps undo and redo, which it can enable
    // later.
    gtk_widget_set_sensitive(item, FALSE);
    return item;
}

void add_accelerator(WindowBuilder &b, GtkWidget *item, guint key, GdkModifierType modifiers,
                     GtkAccelFlags flags = GTK_ACCEL_VISIBLE)
{
    // With the default flag the key is shown in the menu; a flag of 0 adds an alternative key that
    // works but is not shown.
    gtk_widget_add_accelerator(item, "activate", b.accel_group, key, modifiers, flags);
}

constexpr GdkModifierType CONTROL = GDK_CONTROL_MASK;
// Ctrl+Shift, used by Save As and by the painting modes.
constexpr GdkModifierType CONTROL_SHIFT = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

// The painting mode as two radio items; the toolbar's mode button follows them and they follow it.
void add_mode_items(WindowBuilder &b, GtkWidget *menu)
{
    GtkWidget *separator = keep(b, "edit_menu_separator", gtk_separator_menu_item_new());
    gtk_container_add(GTK_CONTAINER(menu), separator);
    // A group started from null makes Add Skin its first member, which GTK makes the active one at
    // the start.
    GtkWidget *add = keep(b, "add_skin_item", gtk_radio_menu_item_new_with_mnemonic(nullptr, _("_Add Skin")));
    GtkWidget *remove = keep(b, "remove_skin_item", gtk_radio_menu_item_new_with_mnemonic_from_widget(
                                                        GTK_RADIO_MENU_ITEM(add), _("Re_move Skin")));
    for (GtkWidget *item : {add, remove})
        gtk_container_add(GTK_CONTAINER(menu), item);
    gtk_tooltips_set_tip(b.tooltips, add, _("Strokes on the picture mark skin."), nullptr);
    gtk_tooltips_set_tip(b.tooltips, remove, _("Strokes on the picture mark what is not skin."), nullptr);
    // Ctrl+Shift+A and Ctrl+Shift+R; Ctrl+R without Shift rotates the view.
    add_accelerator(b, add, GDK_A, CONTROL_SHIFT);
    add_accelerator(b, remove, GDK_R, CONTROL_SHIFT);
}

GtkWidget *view_item(WindowBuilder &b, GtkWidget *menu, const char *name, const char *stock, const char *label)
{
    GtkWidget *item = keep(b, name, gtk_image_menu_item_new_with_mnemonic(label));
    // Without a stock id the item has a label only.
    if (stock)
        gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU));
    gtk_container_add(GTK_CONTAINER(menu), item);
    return item;
}

// Every view button of the toolbar, the two modes as check items that follow its buttons, and the
// zooms with the keys a photograph viewer has.
void build_view_menu(WindowBuilder &b, GtkWidget *menubar)
{
    GtkWidget *menu = submenu(b, menubar, "view_menu_item", _("_View"), "view_menu");
    // Check items start unchecked, matching the toolbar's initial modes.
    GtkWidget *transformed = keep(b, "show_transformed_item", gtk_check_menu_item_new_with_mnemonic(_("Show _Transformed")));
    GtkWidget *skin = keep(b, "show_skin_item", gtk_check_menu_item_new_with_mnemonic(_("Show Skin _Selection")));
    for (GtkWidget *item : {transformed, skin})
        gtk_container_add(GTK_CONTAINER(menu), item);
    // Ctrl+T shows the transformed picture and Ctrl+K the skin selection.
    add_accelerator(b, transformed, GDK_t, CONTROL);
    add_accelerator(b, skin, GDK_k, CONTROL);
    GtkWidget *separator = keep(b, "view_menu_separator", gtk_separator_menu_item_new());
    gtk_container_add(GTK_CONTAINER(menu), separator);
    GtkWidget *zoom_in = view_item(b, menu, "zoom_in_item", "gtk-zoom-in", _("Zoom _In"));
    // Ctrl++ is the key shown; Ctrl+= and the keypad's + also zoom in, so no Shift is needed where
    // + is a shifted key.
    add_accelerator(b, zoom_in, GDK_plus, CONTROL);
    add_accelerator(b, zoom_in, GDK_equal, CONTROL, GtkAccelFlags(0));
    add_accelerator(b, zoom_in, GDK_KP_Add, CONTROL, GtkAccelFlags(0));
    GtkWidget *zoom_out = view_item(b, menu, "zoom_out_item", "gtk-zoom-out", _("Zoom _Out"));
    // Ctrl+- is shown; the keypad's - also zooms out.
    add_accelerator(b, zoom_out, GDK_minus, CONTROL);
    add_accelerator(b, zoom_out, GDK_KP_Subtract, CONTROL, GtkAccelFlags(0));
    // view_item returns the item, so its accelerator is added in the same statement.
    add_accelerator(b, view_item(b, menu, "best_fit_item", "gtk-zoom-fit", _("_Best Fit")), GDK_0, CONTROL);
    add_accelerator(b, view_item(b, menu, "normal_size_item", "gtk-zoom-100", _("_100 %")), GDK_1, CONTROL);
    // Ctrl+R rotates; the icon is the stock redo arrow.
    add_accelerator(b, view_item(b, menu, "rotate_item", "gtk-redo", _("_Rotate")), GDK_r, CONTROL);
}

// Undo and redo of mask strokes; redo answers both usual keys.
void build_edit_menu(WindowBuilder &b, GtkWidget *menubar)
{
    GtkWidget *edit_menu = submenu(b, menubar, "edit_menu_item", _("_Edit"), "edit_menu");
    GtkWidget *undo = edit_menu_item(b, edit_menu, "undo_item", "gtk-undo", _("_Undo Stroke"),
                                     _("Take back the last mask stroke."));
    // Ctrl+Z takes back the last stroke.
    gtk_widget_add_accelerator(undo, "activate", b.accel_group, GDK_z, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    GtkWidget *redo = edit_menu_item(b, edit_menu, "redo_item", "gtk-redo", _("_Redo Stroke"),
                                     _("Paint the mask stroke taken back last again."));
    // Ctrl+Shift+Z is the shown key for redo; Ctrl+Y is added below as a hidden second key.
    gtk_widget_add_accelerator(redo, "activate", b.accel_group, GDK_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
                               GTK_ACCEL_VISIBLE);
    gtk_widget_add_accelerator(redo, "activate", b.accel_group, GDK_y, GDK_CONTROL_MASK, GtkAccelFlags(0));
    // The painting modes follow the undo and redo items, after a separator.
    add_mode_items(b, edit_menu);
}

void add_export_menu_item(WindowBuilder &b, GtkWidget *menu)
{
    // A plain label, so unlike the other menu items this one has no mnemonic.
    GtkWidget *item = keep(b, "export_item", gtk_image_menu_item_new_with_label(_("Export Full Size...")));
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), gtk_image_new_from_stock("gtk-convert", GTK_ICON_SIZE_MENU));
    gtk_container_add(GTK_CONTAINER(menu), item);
    // Ctrl+E opens the export's name chooser.
    gtk_widget_add_accelerator(item, "activate", b.accel_group, GDK_e, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    gtk_tooltips_set_tip(b.tooltips, item, _(EXPORT_TIP), nullptr);
}

void build_menu_bar(WindowBuilder &b, GtkWidget *vbox)
{
    GtkWidget *menubar = keep(b, "menu_bar", gtk_menu_bar_new());
    gtk_box_pack_start(GTK_BOX(vbox), menubar, FALSE, FALSE, 0);

    GtkWidget *file_menu = submenu(b, menubar, "file_menu_item", _("_File"), "file_menu");
    stock_menu_item(b, file_menu, "open_item", "gtk-open", _("Open an image"));
    // Save and Save As share one tip, and both lead to run_save_dialog.
    stock_menu_item(b, file_menu, "save_item", "gtk-save", _(SAVE_TIP));
    GtkWidget *save_as = stock_menu_item(b, file_menu, "save_as_item", "gtk-save-as", _(SAVE_TIP));
    // Save As gets Ctrl+Shift+S here.
    add_accelerator(b, save_as, GDK_s, CONTROL_SHIFT);
    add_export_menu_item(b, file_menu);
    GtkWidget *separator = keep(b, "file_menu_separator", gtk_separator_menu_item_new());
    gtk_container_add(GTK_CONTAINER(file_menu), separator);
    // The separator is made insensitive as well.
    gtk_widget_set_sensitive(separator, FALSE);
    stock_menu_item(b, file_menu, "quit_item", "gtk-quit", _("Quit the application."));

    build_edit_menu(b, menubar);
    build_view_menu(b, menubar);

    GtkWidget *help_menu = submenu(b, menubar, "help_menu_item", _("_Help"), "help_menu");
    // The Help item is the one stock item without a tip.
    stock_menu_item(b, help_menu, "help_item", "gtk-help", nullptr);
    // About is a plain item with a mnemonic and no icon.
    GtkWidget *about = keep(b, "about_item", gtk_menu_item_new_with_mnemonic(_("_About")));
    gtk_container_add(GTK_CONTAINER(help_menu), about);
    gtk_tooltips_set_tip(b.tooltips, about, _("Information about this program."), nullptr);
}

void add_tool_item(WindowBuilder &b, GtkWidget *toolbar, const char *name, GtkToolItem *item, const char *tip)
{
    // The tool item is filed and shown; a widget put inside it must be shown by its maker.
    keep(b, name, GTK_WIDGET(item));
    // Position -1 appends, so the toolbar's order is the order of these calls.
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), item, -1);
    if (tip)
        gtk_tool_item_set_tooltip(item, b.tooltips, tip, nullptr);
}

void add_pixmap_button(WindowBuilder &b, GtkWidget *toolbar, const char *name, const char *pixmap,
                       const char *label, const char *tip)
{
    // The pixmap is loaded for this window; the icon is not filed under a name, so it is shown
    // here.
    GtkWidget *icon = load_pixmap_image(b.window, pixmap);
    gtk_widget_show(icon);
    add_tool_item(b, toolbar, name, gtk_tool_button_new(icon, label), tip);
}

void add_stock_button(WindowBuilder &b, GtkWidget *toolbar, const char *name, const char *stock, const char *tip)
{
    // The stock id gives the button its icon and label.
    add_tool_item(b, toolbar, name, gtk_tool_button_new_from_stock(stock), tip);
}

// The method's check button, made from its declaration.
GtkToolItem *natural_item(WindowBuilder &b)
{
    // The check button's label and tip come from the method's declaration, which has no spin
    // button or slider.
    const RetouchParameter &method = retouch_parameter(ParameterId::method);
    GtkToolItem *item = gtk_tool_item_new();
    // Only the check button is filed under this name; its tool item is filed as natural_item by
    // the caller.
    GtkWidget *button = keep(b, "natural_button", gtk_check_button_new_with_label(_(method.label)));
    gtk_container_add(GTK_CONTAINER(item), button);
    gtk_tooltips_set_tip(b.tooltips, button, _(method.tooltip), nullptr);
    return item;
}

void build_toolbar(WindowBuilder &b, GtkWidget *vbox)
{
    GtkWidget *toolbar = keep(b, "toolbar", gtk_toolbar_new());
    // Toolbar buttons show both icon and label, which is why several labels hold a line break.
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_BOTH);
    // The window is never narrower than the toolbar: no action hides in an overflow menu.
    gtk_toolbar_set_show_arrow(GTK_TOOLBAR(toolbar), FALSE);
    // Queried so that the export and rotate icons match the stock buttons' size.
    const GtkIconSize icon_size = gtk_toolbar_get_icon_size(GTK_TOOLBAR(toolbar));
    gtk_box_pack_start(GTK_BOX(vbox), toolbar, FALSE, FALSE, 0);

    // A plain tool button, not a toggle; its clicks go to on_show_skin_button_clicked.
    add_pixmap_button(b, toolbar, "show_skin_button", "outline.png", _("Show Skin\nSelection"),
                      _("Click here to see \nwhich regions of \nthe image are recognised\nas skin."));
    // The Use Faces check button sits in a bare tool item so that it can stand in the toolbar.
    GtkToolItem *faces_item = gtk_tool_item_new();
    GtkWidget *use_faces = keep(b, "use_faces_button", gtk_check_button_new_with_label(_(USE_FACES.label)));
    gtk_container_add(GTK_CONTAINER(faces_item), use_faces);
    // A tool item passes its tip on only to a tool button: the check button gets its own.
    gtk_tooltips_set_tip(b.tooltips, use_faces, _(USE_FACES.tooltip), nullptr);
    // No tip is given to the tool item, since the check button carries its own.
    add_tool_item(b, toolbar, "use_faces_item", faces_item, nullptr);
    add_tool_item(b, toolbar, "natural_item", natural_item(b), nullptr);
    // The mode and Show Transformed buttons are plain tool buttons whose handlers are connected
    // below.
    add_pixmap_button(b, toolbar, "add_skin_button", "selectskin.png", _("Add\nSkin"), _(ADD_SKIN_TIP));
    add_pixmap_button(b, toolbar, "original_button", "spotson.png", _("Show\nTransformed"), _(ORIGINAL_TIP));
    add_stock_button(b, toolbar, "open_button", "gtk-open", _("Open an image"));
    add_stock_button(b, toolbar, "save_button", "gtk-save", _(SAVE_TIP));
    GtkWidget *export_icon = gtk_image_new_from_stock("gtk-convert", icon_size);
    gtk_widget_show(export_icon);
    add_tool_item(b, toolbar, "export_button", gtk_tool_button_new(export_icon, _("Export\nFull Size")),
                  _(EXPORT_TIP));
    // Separates the file commands from the rotate button.
    add_tool_item(b, toolbar, "file_tools_separator", gtk_separator_tool_item_new(), nullptr);

    GtkWidget *rotate_icon = gtk_image_new_from_stock("gtk-redo", icon_size);
    gtk_widget_show(rotate_icon);
    GtkToolItem *rotate = gtk_tool_button_new(rotate_icon, _("Rotate"));
    // The rotate button is hidden while the toolbar is vertical.
    gtk_tool_item_set_visible_vertical(rotate, FALSE);
    add_tool_item(b, toolbar, "rotate_button", rotate, _("Rotate the canvas 90 degrees clockwise."));

    add_tool_item(b, toolbar, "view_tools_separator", gtk_separator_tool_item_new(), nullptr);
    add_stock_button(b, toolbar, "zoom_in_button", "gtk-zoom-in", _("Zoom in"));
    add_stock_button(b, toolbar, "zoom_out_button", "gtk-zoom-out", _("Zoom out"));
    // Best Fit has a menu item only, with no toolbar button.
    add_stock_button(b, toolbar, "normal_size_button", "gtk-zoom-100", _("Normal Size"));
}

void build_canvas(WindowBuilder &b, GtkWidget *vbox)
{
    // The scroller expands with the window; the canvas inside it scrolls when it is larger.
    GtkWidget *scrolled = keep(b, "canvas_scroller", gtk_scrolled_window_new(nullptr, nullptr));
    gtk_widget_set_size_request(scrolled, CANVAS_WIDTH, CANVAS_HEIGHT);
    gtk_box_pack_start(GTK_BOX(vbox), scrolled, TRUE, TRUE, 0);
    // A drawing area cannot scroll itself, so a viewport carries it inside the scroller.
    GtkWidget *viewport = keep(b, "canvas_viewport", gtk_viewport_new(nullptr, nullptr));
    gtk_container_add(GTK_CONTAINER(scrolled), viewport);
    GtkWidget *canvas = keep(b, "canvas", gtk_drawing_area_new());
    gtk_widget_set_size_request(canvas, CANVAS_WIDTH, CANVAS_HEIGHT);
    gtk_container_add(GTK_CONTAINER(viewport), canvas);
}

void attach(GtkWidget *table, GtkWidget *child, guint left, guint top, GtkAttachOptions x, GtkAttachOptions y)
{
    // Each child fills exactly one cell with no padding: left 2, top 3 spans columns 2 to 3 and
    // rows 3 to 4.
    gtk_table_attach(GTK_TABLE(table), child, left, left + 1, top, top + 1, x, y, 0, 0);
}

// No expansion or filling in that direction.
constexpr GtkAttachOptions NO_ATTACH = GtkAttachOptions(0);
constexpr GtkAttachOptions FILL = GTK_FILL;
constexpr GtkAttachOptions EXPAND = GTK_EXPAND;
// Expands and fills, used by the threshold slider so it takes the spare width.
constexpr GtkAttachOptions EXPAND_FILL = GtkAttachOptions(GTK_EXPAND | GTK_FILL);

GtkWidget *parameter_label(WindowBuilder &b, GtkWidget *table, const char *name, ParameterId id, guint row)
{
    // The label's text comes from the parameter's declaration; labels go in column 0.
    GtkWidget *label = keep(b, name, gtk_label_new(_(retouch_parameter(id).label)));
    attach(table, label, 0, row, FILL, NO_ATTACH);
    return label;
}

// The slider gets its adjustment only after the whole window exists.
GtkWidget *parameter_slider(WindowBuilder &b, GtkWidget *table, const char *name, guint row,
                            GtkAttachOptions x, GtkUpdateType policy)
{
    // Made without an adjustment, the slider gets a default one until connect_parameter_signals
    // gives it the spin button's.
    GtkWidget *slider = keep(b, name, gtk_hscale_new(nullptr));
    attach(table, slider, 1, row, x, FILL);
    // The value is not drawn beside the slider, since the spin button next to it shows it.
    gtk_scale_set_draw_value(GTK_SCALE(slider), FALSE);
    gtk_scale_set_digits(GTK_SCALE(slider), 0);
    // The threshold slider updates continuously; the others apply their value only after a pause.
    gtk_range_set_update_policy(GTK_RANGE(slider), policy);
    return slider;
}

// The spin button and its adjustment, both made from the parameter's one declaration.
GtkWidget *parameter_spin_button(WindowBuilder &b, GtkWidget *table, const char *name, ParameterId id,
                                 guint row, GtkAttachOptions x, const char *tip)
{
    const RetouchParameter &p = retouch_parameter(id);
    // Initial value, range, step and page sizes all come from the one declaration, so the spin
    // button and its slider agree.
    GtkAdjustment *adjustment = GTK_ADJUSTMENT(
        gtk_adjustment_new(p.initial, p.lower, p.upper, p.step, p.page, p.page_size));
    // Stored so the slider of the same row can share it later.
    b.adjustments[int(id)] = adjustment;
    GtkWidget *spin = keep(b, name, gtk_spin_button_new(adjustment, p.climb_rate, p.digits));
    attach(table, spin, 2, row, x, NO_ATTACH);
    // Only digits are accepted, and a value typed outside the range is not taken.
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(spin), GTK_UPDATE_IF_VALID);
    gtk_tooltips_set_tip(b.tooltips, spin, tip, nullptr);
    return spin;
}

void build_parameter_table(WindowBuilder &b, GtkWidget *vbox)
{
    // Five rows by three columns: threshold, smoothing, distortion, speed up and texture, each
    // with label, slider and spin button, except that the speed up row has its label in column 1
    // and no slider.
    GtkWidget *table = keep(b, "parameter_table", gtk_table_new(5, 3, FALSE));
    gtk_box_pack_start(GTK_BOX(vbox), table, TRUE, TRUE, 0);

    parameter_label(b, table, "threshold_label", ParameterId::threshold, 0);
    parameter_label(b, table, "smoothing_label", ParameterId::smoothing, 1);
    GtkWidget *threshold_slider =
        parameter_slider(b, table, "threshold_slider", 0, EXPAND_FILL, GTK_UPDATE_CONTINUOUS);
    // A request of 512 by 19 pixels widens column 1, and so every slider in it.
    gtk_widget_set_size_request(threshold_slider, 512, 19);
    parameter_slider(b, table, "smoothing_slider", 1, FILL, GTK_UPDATE_DELAYED);
    parameter_label(b, table, "distortion_label", ParameterId::distortion, 2);
    parameter_spin_button(b, table, "threshold_spin", ParameterId::threshold, 0, EXPAND, _(THRESHOLD_TIP));
    parameter_spin_button(b, table, "smoothing_spin", ParameterId::smoothing, 1, EXPAND, _(SMOOTHING_TIP));
    parameter_spin_button(b, table, "distortion_spin", ParameterId::distortion, 2, EXPAND, _(DISTORTION_TIP));
    parameter_slider(b, table, "distortion_slider", 2, FILL, GTK_UPDATE_DELAYED);
    parameter_spin_button(b, table, "speed_up_spin", ParameterId::speed_up, 3, EXPAND, _(SPEED_UP_TIP));
    // Right-justified in the slider column, since speed up has no slider.
    GtkWidget *speed_label = keep(b, "speed_up_label", gtk_label_new(_("Preview Speed Up")));
    attach(table, speed_label, 1, 3, FILL, NO_ATTACH);
    gtk_label_set_justify(GTK_LABEL(speed_label), GTK_JUSTIFY_RIGHT);
    // The natural method's controls, insensitive while the method is classic.
    const RetouchParameter &texture = retouch_parameter(ParameterId::texture);
    // The three texture controls are made in the list and each is then made insensitive, matching
    // the method button, which starts unticked.
    for (GtkWidget *control : {parameter_label(b, table, "texture_label", ParameterId::texture, 4),
                               parameter_slider(b, table, "texture_slider", 4, FILL, GTK_UPDATE_DELAYED),
                               parameter_spin_button(b, table, "texture_spin", ParameterId::texture, 4,
                                                     EXPAND, _(texture.tooltip))})
        gtk_widget_set_sensitive(control, FALSE);
}

// A long status text wraps onto more lines rather than being cut off at a narrow window.
void build_status_bar(WindowBuilder &b, GtkWidget *vbox)
{
    GtkWidget *statusbar = keep(b, "status_bar", gtk_statusbar_new());
    gtk_box_pack_start(GTK_BOX(vbox), statusbar, FALSE, FALSE, 0);
    // The message area's labels are found by type; the list is a copy that must be freed.
    GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_statusbar_get_message_area(GTK_STATUSBAR(statusbar))));
    for (GList *child = children; child; child = child->next)
        if (GTK_IS_LABEL(child->data)) {
            gtk_label_set_ellipsize(GTK_LABEL(child->data), PANGO_ELLIPSIZE_NONE);
            gtk_label_set_line_wrap(GTK_LABEL(child->data), TRUE);
        }
    g_list_free(children);
}

void connect(const WindowBuilder &b, const char *name, const char *signal, GCallback handler)
{
    // The name must have been filed by keep; no handler gets user data.
    g_signal_connect(named(b, name), signal, handler, nullptr);
}

// The natural method's controls are sensitive while it is chosen.
void sensitise_natural_controls(GtkToggleButton *button, gpointer window)
{
    // The controls are found from the window by name, so the handler needs only the window.
    for (const char *name : {"texture_label", "texture_slider", "texture_spin"})
        if (GtkWidget *control = find_widget_by_name(GTK_WIDGET(window), name))
            gtk_widget_set_sensitive(control, gtk_toggle_button_get_active(button));
}

// Runs after every widget exists, since each connection looks its widget up by name.
void connect_widget_signals(const WindowBuilder &b)
{
    // Destroying the window quits the program.
    connect(b, "main_window", "destroy", G_CALLBACK(on_main_window_destroy));
    // The handler's return value decides whether closing the window goes ahead.
    connect(b, "main_window", "delete_event", G_CALLBACK(on_main_window_delete_event));
    connect(b, "main_window", "drag_data_received", G_CALLBACK(on_main_window_drag_data_received));
    connect(b, "export_item", "activate", G_CALLBACK(on_export_item_activate));
    connect(b, "export_button", "clicked", G_CALLBACK(on_export_button_clicked));
    connect(b, "open_item", "activate", G_CALLBACK(on_open_item_activate));
    connect(b, "save_item", "activate", G_CALLBACK(on_save_item_activate));
    connect(b, "save_as_item", "activate", G_CALLBACK(on_save_as_item_activate));
    connect(b, "quit_item", "activate", G_CALLBACK(on_quit_item_activate));
    connect(b, "undo_item", "activate", G_CALLBACK(on_undo_item_activate));
    connect(b, "redo_item", "activate", G_CALLBACK(on_redo_item_activate));
    connect(b, "show_transformed_item", "toggled", G_CALLBACK(on_show_transformed_item_toggled));
    connect(b, "show_skin_item", "toggled", G_CALLBACK(on_show_skin_item_toggled));
    connect(b, "zoom_in_item", "activate", G_CALLBACK(on_zoom_in_item_activate));
    connect(b, "zoom_out_item", "activate", G_CALLBACK(on_zoom_out_item_activate));
    connect(b, "best_fit_item", "activate", G_CALLBACK(on_best_fit_activate));
    connect(b, "normal_size_item", "activate", G_CALLBACK(on_normal_size_item_activate));
    connect(b, "rotate_item", "activate", G_CALLBACK(on_rotate_item_activate));
    connect(b, "add_skin_item", "toggled", G_CALLBACK(on_paint_mode_item_toggled));
    connect(b, "remove_skin_item", "toggled", G_CALLBACK(on_paint_mode_item_toggled));
    connect(b, "help_item", "activate", G_CALLBACK(on_help_item_activate));
    connect(b, "about_item", "activate", G_CALLBACK(on_about_item_activate));
    connect(b, "show_skin_button", "clicked", G_CALLBACK(on_show_skin_button_clicked));
    connect(b, "add_skin_button", "clicked", G_CALLBACK(on_add_skin_button_clicked));
    connect(b, "use_faces_button", "toggled", G_CALLBACK(on_use_faces_button_toggled));
    connect(b, "natural_button", "toggled", G_CALLBACK(on_natural_button_toggled));
    // A second handler on the same button; GTK runs it after on_natural_button_toggled, in
    // connection order.
    g_signal_connect(named(b, "natural_button"), "toggled", G_CALLBACK(sensitise_natural_controls), b.window);
    connect(b, "original_button", "clicked", G_CALLBACK(on_original_button_clicked));
    connect(b, "open_button", "clicked", G_CALLBACK(on_open_button_clicked));
    connect(b, "save_button", "clicked", G_CALLBACK(on_save_button_clicked));
    connect(b, "rotate_button", "clicked", G_CALLBACK(on_rotate_button_clicked));
    connect(b, "zoom_in_button", "clicked", G_CALLBACK(on_zoom_in_button_clicked));
    connect(b, "zoom_out_button", "clicked", G_CALLBACK(on_zoom_out_button_clicked));
    connect(b, "normal_size_button", "clicked", G_CALLBACK(on_normal_size_button_clicked));
    // The canvas's event handlers; the events they need are added to its mask after the build.
    connect(b, "canvas", "configure_event", G_CALLBACK(on_canvas_configure_event));
    connect(b, "canvas", "expose_event", G_CALLBACK(on_canvas_expose_event));
    connect(b, "canvas", "button_press_event", G_CALLBACK(on_canvas_button_press_event));
    connect(b, "canvas", "button_release_event", G_CALLBACK(on_canvas_button_release_event));
    connect(b, "canvas", "motion_notify_event", G_CALLBACK(on_canvas_motion_notify_event));
    // Pressing and releasing the threshold slider have their own handlers besides its value
    // changes.
    connect(b, "threshold_slider", "button_press_event", G_CALLBACK(on_threshold_slider_button_press_event));
    connect(b, "threshold_slider", "button_release_event",
            G_CALLBACK(on_threshold_slider_button_release_event));
}

// Each entry keeps its own reference, released with the window; the window's own entry holds none.
void file_widgets_under_names(const WindowBuilder &b)
{
    // Each name becomes object data on the window, which find_widget_by_name reads.
    for (const auto &[name, widget] : b.named) {
        // The window gets no reference to itself, since such a reference would keep it from ever
        // being freed.
        if (widget == b.window)
            g_object_set_data(G_OBJECT(b.window), name, widget);
        else
            g_object_set_data_full(G_OBJECT(b.window), name, g_object_ref(widget), g_object_unref);
    }
    // The sink takes over the tooltips' initial floating reference, so the window alone owns them.
    g_object_set_data_full(G_OBJECT(b.window), "tooltips", g_object_ref_sink(b.tooltips), g_object_unref);
}

// Connected only once the sliders share the adjustments, so that building triggers none of them.
void connect_parameter_signals(const WindowBuilder &b)
{
    // From here on the slider and the spin button of each row share one adjustment, so moving
    // either moves the other.
    gtk_range_set_adjustment(GTK_RANGE(named(b, "threshold_slider")),
                             adjustment_of(b, ParameterId::threshold));
    gtk_range_set_adjustment(GTK_RANGE(named(b, "smoothing_slider")), adjustment_of(b, ParameterId::smoothing));
    gtk_range_set_adjustment(GTK_RANGE(named(b, "distortion_slider")),
                             adjustment_of(b, ParameterId::distortion));
    // Value handlers are connected only now, after every initial value and every adjustment change
    // has been made.
    g_signal_connect(adjustment_of(b, ParameterId::threshold), "value_changed",
                     G_CALLBACK(on_threshold_value_changed), nullptr);
    g_signal_connect(adjustment_of(b, ParameterId::smoothing), "value_changed",
                     G_CALLBACK(on_smoothing_value_changed), nullptr);
    g_signal_connect(adjustment_of(b, ParameterId::distortion), "value_changed",
                     G_CALLBACK(on_distortion_value_changed), nullptr);
    g_signal_connect(adjustment_of(b, ParameterId::speed_up), "value_changed",
                     G_CALLBACK(on_speed_up_value_changed), nullptr);
    // The texture slider shares its spin button's adjustment like the others, while insensitive.
    gtk_range_set_adjustment(GTK_RANGE(named(b, "texture_slider")), adjustment_of(b, ParameterId::texture));
    g_signal_connect(adjustment_of(b, ParameterId::texture), "value_changed",
                     G_CALLBACK(on_texture_value_changed), nullptr);
}

void set_window_icon(GtkWidget *window)
{
    // Without a loadable icon the window keeps the default one.
    PixbufPtr icon = load_pixmap_pixbuf("lmv.ico");
    if (icon)
        gtk_window_set_icon(GTK_WINDOW(window), icon.get());
}

} // namespace

GtkWidget *build_main_window()
{
    WindowBuilder b;
    // The tooltips stay floating until file_widgets_under_names sinks them into the window.
    b.tooltips = gtk_tooltips_new();
    b.accel_group = gtk_accel_group_new();

    // The window is filed first under main_window, the name its signals are connected by.
    b.window = keep(b, "main_window", gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(GTK_WINDOW(b.window), _("Lumivell"));
    set_window_icon(b.window);
    GtkWidget *vbox = keep(b, "window_box", gtk_vbox_new(FALSE, 0));
    gtk_container_add(GTK_CONTAINER(b.window), vbox);

    // The vertical box is filled top to bottom in this order; only the canvas and the parameter
    // table expand.
    build_menu_bar(b, vbox);
    build_toolbar(b, vbox);
    build_canvas(b, vbox);
    build_parameter_table(b, vbox);
    build_status_bar(b, vbox);

    // Connected only after the whole tree is built, since every connection finds its widget by
    // name.
    connect_widget_signals(b);
    file_widgets_under_names(b);
    // Keyboard focus starts on the Show Skin Selection button.
    gtk_widget_grab_focus(named(b, "show_skin_button"));
    gtk_window_add_accel_group(GTK_WINDOW(b.window), b.accel_group);
    // The window now holds the accelerator group, so the builder's own reference is dropped.
    g_object_unref(b.accel_group);
    GtkWidget *canvas = named(b, "canvas");
    // The drawing area's event mask is widened while the window is still unrealised.
    gtk_widget_set_events(canvas, gtk_widget_get_events(canvas) | CANVAS_EVENTS);
    // Last, so that no value handler runs during the build.
    connect_parameter_signals(b);

    // The editor keeps its own pointers to the widgets it drives, so it needs no name lookups
    // later.
    editor.show_skin_button = named(b, "show_skin_button");
    editor.add_skin_button = named(b, "add_skin_button");
    editor.original_button = named(b, "original_button");
    editor.speed_adjustment = adjustment_of(b, ParameterId::speed_up);
    editor.canvas = canvas;
    editor.canvas_scroller = named(b, "canvas_scroller");
    editor.statusbar = named(b, "status_bar");
    editor.show_transformed_item = named(b, "show_transformed_item");
    editor.show_skin_item = named(b, "show_skin_item");
    editor.add_skin_item = named(b, "add_skin_item");
    editor.remove_skin_item = named(b, "remove_skin_item");
    editor.undo_item = named(b, "undo_item");
    editor.redo_item = named(b, "redo_item");
    // The five commands that need a picture, which the editor can enable or disable together.
    for (const char *name : {"save_item", "save_as_item", "save_button", "export_item", "export_button"})
        editor.picture_commands.push_back(named(b, name));
    // A picture file dropped anywhere on the window is opened.
    gtk_drag_dest_set(b.window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    // The window accepts dropped URIs, which on_main_window_drag_data_received turns into a file
    // to open.
    gtk_drag_dest_add_uri_targets(b.window);
    // The window is not shown yet; the caller shows it once it is complete.
    return b.window;
}

GtkWidget *find_widget_by_name(GtkWidget *widget, const char *name)
{
    // Walks up to the top, through the attach widget for a menu and the parent otherwise: a menu
    // item of the View menu goes to the menu, to View's item in the menu bar, to the menu bar, the
    // box and the window.
    for (;;) {
        GtkWidget *next = GTK_IS_MENU(widget) ? gtk_menu_get_attach_widget(GTK_MENU(widget))
                                              : gtk_widget_get_parent(widget);
        if (!next)
            break;
        widget = next;
    }
    // The name is looked up on the topmost widget, where file_widgets_under_names filed the main
    // window's widgets.
    auto *found = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(widget), name));
    // An unknown name logs a warning and yields null.
    if (!found)
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Widget not found: %s", name);
    return found;
}
