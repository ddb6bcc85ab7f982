/*
 * Runs the Save chooser shared by Save and Export Full Size, and reports the written file in the
 * status bar. choose_save_name opens a modal GTK file chooser that proposes retouched_name beside
 * the opened picture. It turns on overwrite confirmation and sends each confirmation to
 * confirm_overwrite, with the RetouchedCopy packed into the signal's user pointer. same_file
 * compares GIO file identities, so an existing file gets the warning about the original only when
 * it is the opened picture; other existing files get the chooser's own question. GLib strings pass
 * through owned_text, which copies and frees them.
 */
#include "app/save_chooser.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "app/message_dialog.h"
#include "core/file_types.h"
#include "core/i18n.h"
#include "view/editor_state.h"
#include "view/picture_state.h"
#include "view/status_line.h"

namespace {

// Copies a GLib-allocated string and frees it; null becomes "", so the result of a call that can
// fail may be passed straight in.
std::string owned_text(gchar *text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The file's identity (device and inode), or "" when it cannot be read.
std::string file_identity(const std::string &name)
{
    // Any failed query, a missing file included, gives "", which same_file never counts as a
    // match.
    GFile *file = g_file_new_for_path(name.c_str());
    GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_ID_FILE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    std::string identity;
    if (info) {
        const char *id = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_ID_FILE);
        identity = id ? id : "";
        g_object_unref(info);
    }
    g_object_unref(file);
    return identity;
}

std::string pixel_size_text(int width, int height)
{
    // The format is translated; owned_text frees the g_strdup_printf result.
    return owned_text(g_strdup_printf(_("%d × %d pixels"), width, height));
}

// Why the chosen file must not simply be replaced: it is the photograph the window retouches.
std::string original_explanation(RetouchedCopy copy)
{
    // Only Save's preview can be smaller than the photograph: a 640 × 427 working copy of a 4000 ×
    // 2667 original picks the longer text, while Export Full Size always gets the short one.
    const int width = editor.retouch.working_width;
    const int height = editor.retouch.working_height;
    const bool smaller = copy == RetouchedCopy::preview && (width < editor.full_width || height < editor.full_height);
    if (!smaller)
        return _("The retouched picture would take its place and the original photograph would be lost.");
    return owned_text(g_strdup_printf(
        _("Save writes the retouched preview, %s, smaller than the original's %s: the original photograph "
          "would be lost. Export Full Size writes the retouched picture at its full size."),
        pixel_size_text(width, height).c_str(), pixel_size_text(editor.full_width, editor.full_height).c_str()));
}

// The original's own question over the chooser; true when the user chose to replace it.
bool replace_original_agreed(GtkWindow *chooser, const std::string &name, RetouchedCopy copy)
{
    const std::string shown = owned_text(g_filename_display_basename(name.c_str()));
    // Modal over the chooser itself, so the chooser stays open beneath it and the reply decides
    // the chooser's next step.
    GtkWidget *question = gtk_message_dialog_new(chooser, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                 GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                                 _("“%s” is the original photograph. Replace it?"), shown.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", original_explanation(copy).c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(question), "gtk-cancel", GTK_RESPONSE_CANCEL, _("_Replace the Original"),
                           GTK_RESPONSE_ACCEPT, nullptr);
    // Cancel is the default, so a stray Enter keeps the original.
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    // Only ACCEPT agrees; closing the question counts as a refusal.
    const bool agreed = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(question);
    return agreed;
}

GtkFileChooserConfirmation confirm_overwrite(GtkFileChooser *chooser, gpointer copy)
{
    // The chooser emits this only for a name that already exists; for any file but the opened
    // picture, CONFIRM lets the chooser ask its standard question.
    const std::string name = chooser_filename(chooser);
    if (!same_file(name, editor.full_image_file))
        return GTK_FILE_CHOOSER_CONFIRMATION_CONFIRM;
    // ACCEPT_FILENAME takes the name without the chooser's own question; SELECT_AGAIN keeps the
    // chooser open for another name.
    return replace_original_agreed(GTK_WINDOW(chooser), name, RetouchedCopy(GPOINTER_TO_INT(copy)))
               ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME
               : GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

void propose_retouched_name(GtkFileChooser *chooser)
{
    // With no picture open, the chooser starts in GTK's default folder with no name.
    if (!picture_loaded())
        return;
    const std::string proposed = retouched_name(editor.full_image_file);
    // Folder and name are set separately; set_current_name takes display text (UTF-8), hence the
    // conversion of the base name.
    gtk_file_chooser_set_current_folder(chooser, owned_text(g_path_get_dirname(proposed.c_str())).c_str());
    const std::string base = owned_text(g_path_get_basename(proposed.c_str()));
    gtk_file_chooser_set_current_name(chooser, owned_text(g_filename_display_name(base.c_str())).c_str());
}

} // namespace

std::string chooser_filename(GtkFileChooser *chooser)
{
    // Also "" for a location that is not local, since gtk_file_chooser_get_filename gives null
    // then.
    return owned_text(gtk_file_chooser_get_filename(chooser));
}

std::string retouched_name(const std::string &picture_file)
{
    const std::string folder = owned_text(g_path_get_dirname(picture_file.c_str()));
    std::string name = owned_text(g_path_get_basename(picture_file.c_str()));
    // rfind takes the last dot: "/p/a.b.jpg" gives suffix ".jpg" and name "a.b".
    const std::size_t dot = name.rfind('.');
    const std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
    // A leading dot stays in the name: "/p/.jpg" keeps ".jpg" as its name and becomes
    // ".jpg-retouched" plus a suffix; with no dot, the suffix is "" and the name stays whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    name += "-retouched";
    // "/p/face.jpg" gives "/p/face-retouched.jpg" when is_savable_suffix accepts ".jpg"; a refused
    // suffix, or none, gets ".png", so "/p/face" gives "/p/face-retouched.png".
    name += is_savable_suffix(suffix.c_str()) ? suffix : ".png";
    return owned_text(g_build_filename(folder.c_str(), name.c_str(), nullptr));
}

bool same_file(const std::string &first, const std::string &second)
{
    // An empty name, such as full_image_file with no picture open, never matches.
    if (first.empty() || second.empty())
        return false;
    const std::string identity = file_identity(first);
    // Two names that both fail to resolve give "" each, and the emptiness test keeps them from
    // matching.
    return !identity.empty() && identity == file_identity(second);
}

std::string choose_save_name(const char *title, RetouchedCopy copy)
{
    GtkWidget *chooser =
        gtk_file_chooser_dialog_new(title, editor.main_window, GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-cancel",
                                    GTK_RESPONSE_CANCEL, "gtk-save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    // Overwrite confirmation must be on for "confirm-overwrite" to be emitted at all.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    // The enum travels as an integer in the user pointer; confirm_overwrite converts it back.
    g_signal_connect(chooser, "confirm-overwrite", G_CALLBACK(confirm_overwrite), GINT_TO_POINTER(int(copy)));
    propose_retouched_name(GTK_FILE_CHOOSER(chooser));
    std::string name;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        name = chooser_filename(GTK_FILE_CHOOSER(chooser));
        // Checked after the chooser has closed, so a refused suffix ends the command with the
        // warning rather than returning to the chooser.
        if (!is_savable_suffix(name.c_str())) {
            show_message_dialog(GTK_MESSAGE_WARNING, save_suffix_message());
            name.clear();
        }
    }
    // Destroyed on every path, Cancel included; the name was copied out before this.
    gtk_widget_destroy(chooser);
    return name;
}

void show_written_file(RetouchedCopy copy, const std::string &name, int width, int height, bool flattened)
{
    GStatBuf info;
    // The byte count shows as "?" when the written file cannot be stat'ed.
    const std::string bytes = g_stat(name.c_str(), &info) == 0 ? owned_text(g_format_size(info.st_size)) : "?";
    const std::string shown = owned_text(g_filename_display_name(name.c_str()));
    // preview means Save and full_size means Export, which picks the verb.
    const char *format = copy == RetouchedCopy::preview ? _("Saved %s: %s, %s.") : _("Exported %s: %s, %s.");
    std::string text = owned_text(g_strdup_printf(format, shown.c_str(), pixel_size_text(width, height).c_str(),
                                                  bytes.c_str()));
    // The note is added after a space, outside the translated sentence.
    if (flattened)
        text += std::string(" ") + flattened_transparency_note();
    show_file_note(text.c_str());
}
