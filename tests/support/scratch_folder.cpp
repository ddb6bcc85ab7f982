/*
 * Makes a uniquely named folder in the temporary directory and deletes it, with everything inside,
 * when the object goes away.
 */
#include "support/scratch_folder.h"

#include <glib/gstdio.h>

#include "labelled_pictures.h"

namespace {

void remove_tree(const std::string &path)
{
    // A symbolic link to a folder is removed as a link and never followed, so nothing outside the
    // tree is deleted.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        if (GDir *dir = g_dir_open(path.c_str(), 0, nullptr)) {
            while (const char *name = g_dir_read_name(dir))
                remove_tree(path + "/" + name);
            g_dir_close(dir);
        }
    }
    g_remove(path.c_str());
}

} // namespace

ScratchFolder::ScratchFolder(const char *pattern)
{
    gchar *folder = g_dir_make_tmp(pattern, nullptr);
    // If the folder cannot be made, the name stays empty and the destructor removes nothing.
    folder_ = folder ? folder : "";
    g_free(folder);
}

ScratchFolder::~ScratchFolder()
{
    if (!folder_.empty())
        remove_tree(folder_);
}

std::vector<std::string> ScratchFolder::names() const
{
    return sorted_names(folder_);
}
