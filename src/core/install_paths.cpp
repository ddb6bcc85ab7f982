/*
 * Chooses where the program's data files live. The running executable's path is read from
 * /proc/self/exe. When that path lies under the build tree, the build folders are used; otherwise
 * each folder is found relative to the executable's own folder.
 */
#include "core/install_paths.h"

#include <glib.h>

namespace {

std::string running_program()
{
    // An unreadable link gives "", which never starts with the build tree's path, so the installed
    // branch is taken.
    gchar *program = g_file_read_link("/proc/self/exe", nullptr);
    std::string path = program ? program : "";
    g_free(program);
    return path;
}

bool running_from_build_tree(const std::string &program)
{
    // The separator is appended so that a sibling folder whose name merely extends the build
    // tree's name is not taken for it.
    const std::string build_tree = std::string(LUMIVELL_BUILD_TREE) + G_DIR_SEPARATOR_S;
    return g_str_has_prefix(program.c_str(), build_tree.c_str());
}

// The installed files are found from the program's own folder, so an installed tree works under
// any prefix it was installed to (and when moved as a whole).
std::string installed_dir(const std::string &program, const char *relative_to_program_dir)
{
    gchar *program_dir = g_path_get_dirname(program.c_str());
    gchar *dir = g_build_filename(program_dir, relative_to_program_dir, nullptr);
    std::string found = dir;
    g_free(dir);
    g_free(program_dir);
    return found;
}

} // namespace

std::string program_file_dir(const char *build_dir, const char *installed_relative_dir)
{
    const std::string program = running_program();
    if (running_from_build_tree(program))
        return build_dir;
    return installed_dir(program, installed_relative_dir);
}

std::string pixmap_dir()
{
    return program_file_dir(LUMIVELL_BUILD_PIXMAP_DIR, LUMIVELL_INSTALLED_PIXMAP_DIR);
}

std::string locale_dir()
{
    return program_file_dir(LUMIVELL_BUILD_LOCALE_DIR, LUMIVELL_INSTALLED_LOCALE_DIR);
}

std::string documentation_uri()
{
    const std::string dir = program_file_dir(LUMIVELL_BUILD_DOC_DIR, LUMIVELL_INSTALLED_DOC_DIR);
    gchar *file = g_build_filename(dir.c_str(), "README.md", nullptr);
    // Canonicalising makes the path absolute and resolves ".." parts, as g_filename_to_uri needs
    // an absolute name.
    gchar *canonical = g_canonicalize_filename(file, nullptr);
    gchar *uri = g_filename_to_uri(canonical, nullptr, nullptr);
    // A path that cannot be turned into a URI yields "".
    std::string found = uri ? uri : "";
    g_free(uri);
    g_free(canonical);
    g_free(file);
    return found;
}
