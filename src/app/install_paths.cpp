/*
 * Picks the build tree's or the installed folders for pixmaps and translations, depending on
 * whether the running executable's path, read from /proc/self/exe, lies inside the build tree.
 */
#include "app/install_paths.h"

#include <glib.h>

namespace {

bool running_from_build_tree()
{
    gchar *program = g_file_read_link("/proc/self/exe", nullptr);
    if (!program)
        return false;
    // The trailing separator keeps a sibling folder from matching: with a build tree of /src/b, a
    // program at /src/bc/x is not inside it.
    const std::string build_tree = std::string(LUMIVELL_BUILD_TREE) + G_DIR_SEPARATOR_S;
    const bool inside = g_str_has_prefix(program, build_tree.c_str());
    g_free(program);
    return inside;
}

} // namespace

std::string pixmap_dir()
{
    return running_from_build_tree() ? LUMIVELL_BUILD_PIXMAP_DIR : LUMIVELL_INSTALLED_PIXMAP_DIR;
}

std::string locale_dir()
{
    return running_from_build_tree() ? LUMIVELL_BUILD_LOCALE_DIR : LUMIVELL_INSTALLED_LOCALE_DIR;
}
