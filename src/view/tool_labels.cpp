#include "view/tool_labels.h"

#include "view/editor_state.h"

namespace {

void set_label(GtkWidget *button, int mode, const char *when_set, const char *when_clear)
{
    if (button)
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(button), mode ? when_set : when_clear);
}

} // namespace

void update_show_skin_label()
{
    set_label(editor.show_skin_button, editor.show_skin_selection, "Hide Skin \nSelection",
              "Show Skin \nSelection");
}

void update_original_label()
{
    set_label(editor.original_button, editor.show_transformed, "Show\nOriginal", "Show\nTransformed");
}

void update_add_skin_label()
{
    set_label(editor.add_skin_button, editor.add_skin_mode, "Remove\nSkin", "Add\nSkin");
}
