#include "engine/save_image.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

// Moves the finished temporary file onto the target, refusing to replace one unless asked.
bool publish(const char *temporary, const char *filename, bool replace, GError **error)
{
    bool moved = replace ? g_rename(temporary, filename) == 0
                         : renameat2(AT_FDCWD, temporary, AT_FDCWD, filename, RENAME_NOREPLACE) == 0;
    // File systems that cannot rename without replacing: check first, then rename.
    if (!moved && !replace && errno == EINVAL) {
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

bool write_file_atomically(const char *filename, const void *data, gsize size, bool replace,
                           GError **error)
{
    gchar *folder = g_path_get_dirname(filename);
    gchar *base = g_path_get_basename(filename);
    gchar *temporary = g_strdup_printf("%s/.%s.XXXXXX", folder, base);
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
            ok = publish(temporary, filename, replace, error);
        if (!ok)
            g_unlink(temporary);
    }
    g_free(temporary);
    g_free(base);
    g_free(folder);
    return ok;
}

bool save_image_file(const GdkPixbuf *image, const char *filename, const char *type,
                     const std::vector<SaveOption> &options, bool replace, GError **error)
{
    FileData encoded;
    return encode_image(image, type, options, encoded, error) &&
           write_file_atomically(filename, encoded.bytes.get(), encoded.size, replace, error);
}
