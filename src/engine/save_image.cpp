#include "engine/save_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib/gstdio.h>

namespace {

void set_errno_error(GError **error, int code)
{
    g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(code), g_strerror(code));
}

bool write_all(int fd, const char *data, gsize size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= gsize(written);
    }
    return true;
}

// Moves the finished temporary file onto the target's name, which nothing may hold yet.
bool publish(const char *temporary, const char *filename, GError **error)
{
    bool moved = renameat2(AT_FDCWD, temporary, AT_FDCWD, filename, RENAME_NOREPLACE) == 0;
    // File systems that cannot rename without replacing: check first, then rename.
    if (!moved && errno == EINVAL) {
        if (g_file_test(filename, G_FILE_TEST_EXISTS))
            errno = EEXIST;
        else
            moved = g_rename(temporary, filename) == 0;
    }
    if (moved)
        return true;
    if (errno == EEXIST)
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_EXIST, "already exists");
    else
        set_errno_error(error, errno);
    return false;
}

// A new file, through a temporary file beside it renamed into place once flushed.
bool write_new_file(const char *filename, const void *data, gsize size, GError **error)
{
    gchar *folder = g_path_get_dirname(filename);
    // Short, so that it fits where the target's own name just fits.
    gchar *temporary = g_build_filename(folder, ".lumivell-XXXXXX", nullptr);
    bool ok = false;
    // The mode leaves the process's umask to decide the file's permissions, as for any new file.
    const int fd = g_mkstemp_full(temporary, O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(errno),
                    "cannot create a file in folder '%s': %s", folder, g_strerror(errno));
    } else {
        int code = 0;
        if (!write_all(fd, static_cast<const char *>(data), size) || fsync(fd) != 0)
            code = errno;
        if (close(fd) != 0 && code == 0)
            code = errno;
        if (code != 0)
            set_errno_error(error, code);
        else
            ok = publish(temporary, filename, error);
        if (!ok)
            g_unlink(temporary);
    }
    g_free(temporary);
    g_free(folder);
    return ok;
}

// The file a chain of symbolic links ends at, or the name itself.
std::string file_named_by(const char *filename)
{
    char *target = realpath(filename, nullptr);
    std::string name = target ? target : filename;
    std::free(target);
    return name;
}

// GIO writes a temporary file beside the target and renames it into place, with the target's
// permissions; for a file with other hard links, or in a folder that takes no new file, it
// writes in place.
bool replace_existing_file(const char *filename, const void *data, gsize size, GError **error)
{
    GFile *file = g_file_new_for_path(file_named_by(filename).c_str());
    GFileOutputStream *stream = g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error);
    g_object_unref(file);
    if (!stream)
        return false;
    GOutputStream *output = G_OUTPUT_STREAM(stream);
    bool ok = g_output_stream_write_all(output, data, size, nullptr, nullptr, error);
    if (ok) {
        ok = g_output_stream_close(output, nullptr, error);
    } else {
        // A cancelled close removes the temporary file and leaves the old file as it was.
        GCancellable *cancelled = g_cancellable_new();
        g_cancellable_cancel(cancelled);
        g_output_stream_close(output, cancelled, nullptr);
        g_object_unref(cancelled);
    }
    g_object_unref(stream);
    return ok;
}

} // namespace

bool encode_image(const GdkPixbuf *image, const char *type, const std::vector<SaveOption> &options,
                  FileData &encoded, GError **error)
{
    std::vector<char *> keys;
    std::vector<char *> values;
    for (const SaveOption &option : options) {
        keys.push_back(const_cast<char *>(option.key.c_str()));
        values.push_back(const_cast<char *>(option.value.c_str()));
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    gchar *bytes = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_bufferv(const_cast<GdkPixbuf *>(image), &bytes, &size, type, keys.data(),
                                    values.data(), error))
        return false;
    encoded.bytes.reset(bytes);
    encoded.size = size;
    return true;
}

bool write_file(const char *filename, const void *data, gsize size, bool replace, GError **error)
{
    if (replace && g_file_test(filename, G_FILE_TEST_EXISTS))
        return replace_existing_file(filename, data, size, error);
    GError *new_error = nullptr;
    if (write_new_file(filename, data, size, &new_error))
        return true;
    // The file appeared meanwhile, or the name is a symbolic link to a file not there yet.
    if (replace && g_error_matches(new_error, G_FILE_ERROR, G_FILE_ERROR_EXIST)) {
        g_error_free(new_error);
        return replace_existing_file(filename, data, size, error);
    }
    g_propagate_error(error, new_error);
    return false;
}

namespace {

// A file of the set as it was before the set was written.
struct Earlier {
    const std::string *name;
    bool existed = false;
    std::string contents;
};

bool exists_or_links(const std::string &name)
{
    return g_file_test(name.c_str(), G_FILE_TEST_EXISTS) || g_file_test(name.c_str(), G_FILE_TEST_IS_SYMLINK);
}

bool remember(const std::string &name, Earlier &earlier, GError **error)
{
    earlier.name = &name;
    earlier.existed = g_file_test(name.c_str(), G_FILE_TEST_EXISTS);
    if (!earlier.existed)
        return true;
    gchar *contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(name.c_str(), &contents, &size, error)) {
        g_prefix_error(error, "cannot keep its old contents to restore on failure: ");
        return false;
    }
    earlier.contents.assign(contents, size);
    g_free(contents);
    return true;
}

void restore(const Earlier &earlier)
{
    if (earlier.existed)
        write_file(earlier.name->c_str(), earlier.contents.data(), earlier.contents.size(), true, nullptr);
    else
        g_unlink(earlier.name->c_str());
}

} // namespace

bool write_files_together(const std::vector<OutputFile> &files, bool replace, std::string &failed,
                          GError **error)
{
    for (const OutputFile &file : files)
        if (!replace && exists_or_links(file.name)) {
            failed = file.name;
            g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_EXIST, "already exists");
            return false;
        }
    std::vector<Earlier> written;
    for (const OutputFile &file : files) {
        Earlier earlier;
        // The last file needs no way back: nothing after it can fail.
        const bool last = &file == &files.back();
        if ((!last && !remember(file.name, earlier, error)) ||
            !write_file(file.name.c_str(), file.data.bytes.get(), file.data.size, replace, error)) {
            failed = file.name;
            for (const Earlier &undo : written)
                restore(undo);
            return false;
        }
        written.push_back(std::move(earlier));
    }
    return true;
}

bool save_image_file(const GdkPixbuf *image, const char *filename, const char *type,
                     const std::vector<SaveOption> &options, bool replace, GError **error)
{
    FileData encoded;
    return encode_image(image, type, options, encoded, error) &&
           write_file(filename, encoded.bytes.get(), encoded.size, replace, error);
}
