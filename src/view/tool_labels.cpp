/*
 * Keeps the labels of the three mode buttons and their menu items in step with the editor's mode
 * flags. Each update does nothing for a widget that is null, so it can run before the window is
 * built.
 */
#include "view/tool_labels.h"

#include "view/editor_state.h"

namespace {

void set_label(GtkWidget *button, int mode, const char *when_set, const char *when_clear)
{
    if (button)
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(button), mode ? when_set : when_clear);
}

void set_active(GtkWidget *item, bool active)
{
    if (item)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), active);
}

} // namespace

void update_show_skin_label()
{
    set_label(editor.show_skin_button, editor.show_skin_selection, "Hide Skin \nSelection",
              "Show Skin \nSelection");
    set_active(editor.show_skin_item, editor.show_skin_selection);
}

void update_original_label()
{
    set_label(editor.original_button, editor.show_transformed, "Show\nOriginal", "Show\nTransformed");
    set_active(editor.show_transformed_item, editor.show_transformed);
}

void update_add_skin_label()
{
    set_label(editor.add_skin_button, editor.add_skin_mode, "Add\nSkin", "Remove\nSkin");
    // Only the item of the current painting mode is set active; the other item is not touched
    // here.
    set_active(editor.add_skin_mode ? editor.add_skin_item : editor.remove_skin_item, true);
}
