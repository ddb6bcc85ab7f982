/*
 * Reads the labelled picture sets that the skin tools measure against, lists a folder's entries in
 * a fixed order, and writes result pictures as PNG. read_labelled_picture derives both paths from
 * one name and reads them through read_picture. It accepts the pair only when both are 8-bit RGB
 * or RGBA of equal size. Each failure prints the tool's name and the file before returning.
 */
#include "labelled_pictures.h"

#include <algorithm>
#include <cstdio>

std::vector<std::string> sorted_names(const std::string &folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened yields an empty list, without a message.
    if (GDir *dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char *name = g_dir_read_name(dir))
            names.emplace_back(name);
        g_dir_close(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

PixbufPtr read_picture(const char *tool, const std::string &path)
{
    GError *error = nullptr;
    PixbufPtr picture(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!picture) {
        std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), error->message);
        g_error_free(error);
    }
    return picture;
}

bool save_png(const char *tool, GdkPixbuf *picture, const std::string &path)
{
    GError *error = nullptr;
    if (gdk_pixbuf_save(picture, path.c_str(), "png", &error, nullptr))
        return true;
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), error->message);
    g_error_free(error);
    return false;
}

bool read_labelled_picture(const char *tool, const std::string &set, const std::string &name,
                           LabelledPicture &picture)
{
    const std::string image_path = set + "/images/" + name;
    // Only the last suffix is dropped: "a.b.jpg" gives "a.b.png", and a name without a dot keeps
    // all of it.
    const std::string mask_path = set + "/masks/" + name.substr(0, name.rfind('.')) + ".png";
    // Both files are read before the check, so each one that fails gets its own message.
    picture.image = read_picture(tool, image_path);
    picture.mask = read_picture(tool, mask_path);
    if (!picture.image || !picture.mask)
        return false;
    const GdkPixbuf *image = picture.image.get();
    const GdkPixbuf *mask = picture.mask.get();
    if (!is_8bit_rgb_or_rgba(image) || !is_8bit_rgb_or_rgba(mask) ||
        gdk_pixbuf_get_width(image) != gdk_pixbuf_get_width(mask) ||
        gdk_pixbuf_get_height(image) != gdk_pixbuf_get_height(mask)) {
        std::fprintf(stderr, "%s: %s: size or format does not match its mask\n", tool, image_path.c_str());
        return false;
    }
    return true;
}
