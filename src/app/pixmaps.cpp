/*
 * Finds pixmap files by searching a list of directories and loads them as GTK images or owned
 * pixbufs. Directories pushed later are searched first, and the first one holding the file wins.
 * Both loaders treat a null or empty name as no image without warning, and log a warning when a
 * named file is found nowhere.
 */
#include "app/pixmaps.h"

#include <cstdio>
#include <list>

#include "core/i18n.h"

namespace {

std::list<std::string> pixmap_directories;

void warn_not_found(const char *filename)
{
    g_log(nullptr, G_LOG_LEVEL_WARNING, _("Couldn't find pixmap file: %s"), filename);
}

} // namespace

void push_pixmap_dir(const std::string &directory)
{
    pixmap_directories.push_front(directory);
}

std::string locate_pixmap_file(const char *filename)
{
    for (const std::string &directory : pixmap_directories) {
        gchar *path = g_strdup_printf("%s%s%s", directory.c_str(), G_DIR_SEPARATOR_S, filename);
        const bool exists = g_file_test(path, G_FILE_TEST_EXISTS);
        // The path is copied into a std::string before g_free releases the buffer.
        std::string found = exists ? path : "";
        g_free(path);
        if (exists)
            return found;
    }
    return "";
}

GtkWidget *load_pixmap_image(GtkWidget *, const char *filename)
{
    if (!filename || !filename[0])
        return gtk_image_new();
    const std::string path = locate_pixmap_file(filename);
    if (path.empty()) {
        warn_not_found(filename);
        return gtk_image_new();
    }
    return gtk_image_new_from_file(path.c_str());
}

PixbufPtr load_pixmap_pixbuf(const char *filename)
{
    if (!filename || !filename[0])
        return nullptr;
    const std::string path = locate_pixmap_file(filename);
    if (path.empty()) {
        warn_not_found(filename);
        return nullptr;
    }
    GError *error = nullptr;
    PixbufPtr pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!pixbuf) {
        // On failure GdkPixbuf fills error, which is printed and freed here; the null pixbuf is
        // still returned.
        std::fprintf(stderr, "Failed to load pixbuf file: %s: %s\n", path.c_str(), error->message);
        g_error_free(error);
    }
    return pixbuf;
}
