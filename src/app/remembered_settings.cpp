/*
 * Saves and restores the main window's size, the Open chooser's last folder and the controls
 * listed in REMEMBERED_SETTINGS through a GLib key file. The window values go in one group and the
 * controls in another. Both directions find each control by name in the main window's object data
 * and choose the key file call by the widget's kind. restore_settings runs once the window is
 * built. remember_settings reloads the existing file before writing, so keys it does not set stay
 * in the file.
 */
#include "app/remembered_settings.h"

#include <cerrno>
#include <cstdio>

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "view/editor_state.h"
#include "view/picture_state.h"

namespace {

// The key file's two groups: the window's size and folder in the first, the remembered controls in
// the second.
constexpr const char *WINDOW_GROUP = "window";
constexpr const char *SETTINGS_GROUP = "settings";
// A missing or unreadable size reads as 0, so this floor also keeps the window at its built size
// when the file holds no size.
constexpr int SMALLEST_REMEMBERED_SIDE = 100;

// From the window's table of named widgets; a name it does not hold is no setting (yet).
GtkWidget *remembered_widget(const RememberedSetting &setting)
{
    return editor.main_window ? static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(editor.main_window), setting.widget))
                              : nullptr;
}

// Errors are dropped, so a missing group reads the same as a missing key.
bool has_key(GKeyFile *file, const char *group, const char *key)
{
    return g_key_file_has_key(file, group, key, nullptr);
}

void restore_control(GKeyFile *file, const RememberedSetting &setting)
{
    GtkWidget *widget = remembered_widget(setting);
    if (!widget || !has_key(file, SETTINGS_GROUP, setting.key))
        return;
    GError *error = nullptr;
    // Check and radio buttons both pass as toggle buttons; a widget of any other kind is left as
    // it is.
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
        const gboolean active = g_key_file_get_boolean(file, SETTINGS_GROUP, setting.key, &error);
        if (!error)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), active);
    } else if (GTK_IS_SPIN_BUTTON(widget)) {
        const double value = g_key_file_get_double(file, SETTINGS_GROUP, setting.key, &error);
        if (!error) // the adjustment keeps it in its range
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget), value);
    } else if (GTK_IS_COMBO_BOX(widget)) {
        // A stored -1 (no active entry) and an index past the model's end, such as 3 in a
        // three-entry list, are both ignored.
        const int entry = g_key_file_get_integer(file, SETTINGS_GROUP, setting.key, &error);
        GtkTreeModel *entries = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
        if (!error && entry >= 0 && entries && entry < gtk_tree_model_iter_n_children(entries, nullptr))
            gtk_combo_box_set_active(GTK_COMBO_BOX(widget), entry);
    }
    // A value that does not parse as the asked type, such as "abc" for a boolean, sets error and
    // leaves the control as it was; one free serves all three branches.
    if (error)
        g_error_free(error);
}

void remember_control(GKeyFile *file, const RememberedSetting &setting)
{
    GtkWidget *widget = remembered_widget(setting);
    if (!widget)
        return;
    // A combo box with nothing active stores -1, which restore_control refuses.
    if (GTK_IS_TOGGLE_BUTTON(widget))
        g_key_file_set_boolean(file, SETTINGS_GROUP, setting.key,
                               gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
    else if (GTK_IS_SPIN_BUTTON(widget))
        g_key_file_set_double(file, SETTINGS_GROUP, setting.key, gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget)));
    else if (GTK_IS_COMBO_BOX(widget))
        g_key_file_set_integer(file, SETTINGS_GROUP, setting.key, gtk_combo_box_get_active(GTK_COMBO_BOX(widget)));
}

void restore_window(GKeyFile *file)
{
    // With the errors ignored, a missing key gives 0; a stored 80 × 600 also fails the floor
    // below, and the window keeps its built size.
    const int width = g_key_file_get_integer(file, WINDOW_GROUP, "width", nullptr);
    const int height = g_key_file_get_integer(file, WINDOW_GROUP, "height", nullptr);
    // The toolkit keeps the window at least as large as its contents ask.
    if (width >= SMALLEST_REMEMBERED_SIDE && height >= SMALLEST_REMEMBERED_SIDE)
        gtk_window_resize(editor.main_window, width, height);
    // A folder is kept as a URI: a key file holds UTF-8, a file name need not be.
    gchar *uri = g_key_file_get_string(file, WINDOW_GROUP, "last-folder", nullptr);
    // A URI that is not a local file, or one that cannot be parsed, yields null and leaves
    // last_folder as it was.
    gchar *folder = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
    if (folder)
        editor.last_folder = folder;
    g_free(folder);
    g_free(uri);
}

void remember_window(GKeyFile *file)
{
    int width = 0;
    int height = 0;
    gtk_window_get_size(editor.main_window, &width, &height);
    g_key_file_set_integer(file, WINDOW_GROUP, "width", width);
    g_key_file_set_integer(file, WINDOW_GROUP, "height", height);
    // With no folder yet, no key is written, so a folder remembered by an earlier session stays in
    // the reloaded file.
    gchar *uri = editor.last_folder.empty() ? nullptr : g_filename_to_uri(editor.last_folder.c_str(), nullptr, nullptr);
    if (uri)
        g_key_file_set_string(file, WINDOW_GROUP, "last-folder", uri);
    g_free(uri);
}

} // namespace

std::string settings_file()
{
    // g_get_user_config_dir follows XDG_CONFIG_HOME, falling back to the .config folder in the
    // home folder.
    gchar *path = g_build_filename(g_get_user_config_dir(), "lumivell", "settings.ini", nullptr);
    std::string file = path;
    g_free(path);
    return file;
}

void restore_settings()
{
    GKeyFile *file = g_key_file_new();
    // A missing or malformed file, or no window yet, skips every restore; the controls keep the
    // values the window was built with.
    if (editor.main_window && g_key_file_load_from_file(file, settings_file().c_str(), G_KEY_FILE_NONE, nullptr)) {
        restore_window(file);
        for (const RememberedSetting &setting : REMEMBERED_SETTINGS)
            restore_control(file, setting);
    }
    g_key_file_free(file);
    // What the last session left is no new work.
    set_unsaved_work(false);
}

void remember_settings()
{
    if (!editor.main_window)
        return;
    const std::string path = settings_file();
    GKeyFile *file = g_key_file_new();
    // Keys of other versions stay.
    g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    remember_window(file);
    for (const RememberedSetting &setting : REMEMBERED_SETTINGS)
        remember_control(file, setting);
    gsize length = 0;
    // Serialises the whole file, including groups this code never touches and the comments kept at
    // load.
    gchar *contents = g_key_file_to_data(file, &length, nullptr);
    gchar *folder = g_path_get_dirname(path.c_str());
    GError *error = nullptr;
    // Mode 0700 makes any new configuration folder private to the user; errno is read right after
    // the failing call.
    if (g_mkdir_with_parents(folder, 0700) != 0)
        std::fprintf(stderr, "lumivell: cannot make the folder %s for the settings: %s\n", folder, g_strerror(errno));
    else if (!g_file_set_contents(path.c_str(), contents, gssize(length), &error))
        std::fprintf(stderr, "lumivell: the settings were not remembered: %s\n", error->message);
    // error is set only when g_file_set_contents failed; it writes through a temporary file, so a
    // failed write leaves the old settings whole.
    if (error)
        g_error_free(error);
    g_free(folder);
    g_free(contents);
    g_key_file_free(file);
}
