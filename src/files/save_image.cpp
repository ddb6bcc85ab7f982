/*
 * Writes files so that a failure leaves existing files as they were, and converts pictures with
 * alpha for types that keep none. FileWriter chooses one of three routes in open: a new file goes
 * to a mkstemp file beside it that is renamed into place at commit; an existing file is replaced
 * through a GIO replacement stream; an existing file with other hard links, or in a folder the
 * process cannot write, has its bytes gathered in memory and written over it at commit. Callers go
 * open, write (or the sink), commit; abandon runs after every commit and in the destructor,
 * undoing whatever route is still open. write_files_together keeps every writer open until all are
 * written, then commits them in order and restores the earlier ones when one fails.
 */
#include "files/save_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib/gstdio.h>

namespace {

// Takes the code as an argument so that callers can save errno before later calls change it.
void set_errno_error(GError **error, int code)
{
    g_set_error_literal(error, G_FILE_ERROR, g_file_error_from_errno(code), g_strerror(code));
}

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and any
// other failure or a zero-byte write returns false.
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
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing a file that appeared
    // after open.
    bool moved = renameat2(AT_FDCWD, temporary, AT_FDCWD, filename, RENAME_NOREPLACE) == 0;
    // File systems that cannot rename without replacing: check first, then rename.
    if (!moved && errno == EINVAL) {
        // errno is set by hand so the shared branch below reports this case like renameat2's own
        // refusal.
        if (g_file_test(filename, G_FILE_TEST_EXISTS))
            errno = EEXIST;
        else
            moved = g_rename(temporary, filename) == 0;
    }
    if (moved)
        return true;
    // publish_temporary matches G_FILE_ERROR_EXIST to fall back to copying when replacing was
    // asked.
    if (errno == EEXIST)
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_EXIST, "already exists");
    else
        set_errno_error(error, errno);
    return false;
}

// The file a chain of symbolic links ends at, or the name itself.
std::string file_named_by(const char *filename)
{
    // realpath resolves every link; when it fails, for instance for a dangling link, the name is
    // returned as given, and its malloc'd result is released with std::free.
    char *target = realpath(filename, nullptr);
    std::string name = target ? target : filename;
    std::free(target);
    return name;
}

// The name a chain of symbolic links ends at, whether or not a file is there.
std::string end_of_links(const std::string &filename)
{
    std::string name = filename;
    // One hop per turn, at most 40, so a loop of links ends; a relative target is joined to its
    // link's folder, so "/a/p.png" pointing at "../b/p.png" becomes "/a/../b/p.png".
    for (int hop = 0; hop < 40 && g_file_test(name.c_str(), G_FILE_TEST_IS_SYMLINK); ++hop) {
        gchar *target = g_file_read_link(name.c_str(), nullptr);
        if (!target)
            break;
        gchar *folder = g_path_get_dirname(name.c_str());
        gchar *joined = g_path_is_absolute(target) ? g_strdup(target) : g_build_filename(folder, target, nullptr);
        name = joined;
        g_free(joined);
        g_free(folder);
        g_free(target);
    }
    return name;
}

// A symbolic link into a folder that is not there cannot be written through; said plainly, not
// as the system's "too many levels of symbolic links".
bool refuse_link_into_missing_folder(const char *filename, GError **error)
{
    // Only a dangling link is examined; any other name returns false without touching `error`.
    if (!g_file_test(filename, G_FILE_TEST_IS_SYMLINK) || g_file_test(filename, G_FILE_TEST_EXISTS))
        return false;
    const std::string target = end_of_links(filename);
    gchar *folder = g_path_get_dirname(target.c_str());
    // A dangling link into an existing folder is not refused: open then creates it through a
    // temporary file.
    const bool missing = !g_file_test(folder, G_FILE_TEST_IS_DIR);
    if (missing)
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOENT,
                    "is a symbolic link to '%s', whose folder '%s' does not exist", target.c_str(), folder);
    g_free(folder);
    return missing;
}

// GIO writes a temporary file beside the target and renames it into place on closing, with the
// target's permissions.  (For a file with other hard links, or in a folder that takes no new file,
// it would write in place, emptying the file at once: those go through overwrite_in_place.)
GOutputStream *open_replacement(const char *filename, GError **error)
{
    // The resolved name makes GIO write beside the real file, leaving the link itself as it is.
    GFile *file = g_file_new_for_path(file_named_by(filename).c_str());
    GFileOutputStream *stream = g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, error);
    g_object_unref(file);
    return stream ? G_OUTPUT_STREAM(stream) : nullptr;
}

// Whether GIO would replace the file in place, emptying it as it opens it: the file has other hard
// links, or its folder takes no new file.
bool replaced_in_place(const std::string &file)
{
    GStatBuf info;
    // Anything that cannot be stat'ed or is not a regular file takes the GIO route.
    if (g_stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    gchar *folder = g_path_get_dirname(file.c_str());
    const bool folder_writable = access(folder, W_OK) == 0;
    g_free(folder);
    return info.st_nlink > 1 || !folder_writable;
}

bool write_all_at_start(int fd, const std::string &bytes)
{
    // Steps run in order and stop at the first failure; ftruncate drops old bytes past the new end
    // (old 10 000, new 6 000: the last 4 000 go), and fsync puts them on disk before success is
    // reported.
    return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes.data(), bytes.size()) &&
           ftruncate(fd, off_t(bytes.size())) == 0 && fsync(fd) == 0;
}

// Writes the new bytes over the file itself.  Its old bytes are read first and written back when
// the new ones do not fit, so that a failure leaves the file as it was.
bool overwrite_in_place(const std::string &file, const std::string &bytes, GError **error)
{
    gchar *old = nullptr;
    gsize old_size = 0;
    // If the old contents cannot be read, nothing has been written yet and the file stays as it
    // was.
    if (!g_file_get_contents(file.c_str(), &old, &old_size, error)) {
        g_prefix_error(error, "cannot keep its old contents to restore on failure: ");
        return false;
    }
    const std::string old_bytes(old, old_size);
    g_free(old);
    // Opened without O_TRUNC, so the file keeps its bytes until they are overwritten, and keeps
    // its inode, links and permissions.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        set_errno_error(error, errno);
        return false;
    }
    bool written = write_all_at_start(fd, bytes);
    if (!written) {
        // Saved before the restore, whose calls may change errno, so the error reports the new
        // bytes' failure.
        const int code = errno;
        const bool restored = write_all_at_start(fd, old_bytes);
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(code), "%s; %s", g_strerror(code),
                    restored ? "the file keeps its old contents" : "its old contents could not be written back");
    }
    // A close failure is reported only when the writing succeeded, so it never hides the write
    // error.
    if (close(fd) != 0 && written) {
        set_errno_error(error, errno);
        written = false;
    }
    return written;
}

// A cancelled close removes GIO's temporary file and leaves the old file as it was.
void abandon_replacement(GOutputStream *stream)
{
    // The close's own error is ignored, and the stream's reference is dropped here, so callers
    // must not use it again.
    GCancellable *cancelled = g_cancellable_new();
    g_cancellable_cancel(cancelled);
    g_output_stream_close(stream, cancelled, nullptr);
    g_object_unref(cancelled);
    g_object_unref(stream);
}

// The finished temporary file's contents replace the file through GIO.
bool replace_with_copy(const char *filename, const char *temporary, GError **error)
{
    // Used when the temporary file cannot take the name: its bytes are copied through a GIO
    // replacement stream, which keeps the target's mode and links.
    GOutputStream *output = open_replacement(filename, error);
    if (!output)
        return false;
    GFile *source = g_file_new_for_path(temporary);
    GFileInputStream *input = g_file_read(source, nullptr, error);
    g_object_unref(source);
    // CLOSE_SOURCE closes the input; the output is closed below only after a full copy, so a
    // failed copy never replaces the file.
    const bool copied = input && g_output_stream_splice(output, G_INPUT_STREAM(input),
                                                        G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, nullptr, error) >= 0;
    if (input)
        g_object_unref(input);
    if (!copied) {
        abandon_replacement(output);
        return false;
    }
    // Closing is what moves GIO's temporary file into place; a failure here leaves the old file.
    const bool closed = g_output_stream_close(output, nullptr, error);
    g_object_unref(output);
    return closed;
}

// Adapts a ByteSink to the saver's C callback; the sink travels as user data and must outlive the
// save call.
gboolean to_sink(const gchar *bytes, gsize size, GError **error, gpointer sink)
{
    return (*static_cast<const ByteSink *>(sink))(bytes, size, error);
}

// The saver's keys and values as the null-terminated lists it takes.
struct SaverOptions {
    // Pointers into the options' strings, valid only while `options` lives unchanged; const_cast
    // because the saver takes char **.
    std::vector<char *> keys;
    std::vector<char *> values;
    explicit SaverOptions(const std::vector<SaveOption> &options)
    {
        for (const SaveOption &option : options) {
            keys.push_back(const_cast<char *>(option.key.c_str()));
            values.push_back(const_cast<char *>(option.value.c_str()));
        }
        // The trailing null ends each list, as the saver's vector API expects.
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
};

} // namespace

bool type_keeps_alpha(const std::string &type)
{
    // An exact, case-sensitive match: "PNG" or "jpg" counts as keeping no alpha.
    return type == "png" || type == "tiff" || type == "ico";
}

bool flattens_transparency(const GdkPixbuf *picture, const std::string &type)
{
    // An 8-bit RGB pixbuf with alpha has four channels, so each alpha is at 4 * x + 3; the scan
    // stops at the first alpha below 255.
    if (!gdk_pixbuf_get_has_alpha(picture) || type_keeps_alpha(type))
        return false;
    const int width = gdk_pixbuf_get_width(picture);
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
        // Rows start at multiples of the rowstride, which can exceed width * 4.
        const guchar *pixel = gdk_pixbuf_read_pixels(picture) + std::ptrdiff_t(y) * gdk_pixbuf_get_rowstride(picture);
        for (int x = 0; x < width; ++x)
            if (pixel[4 * x + 3] != 255)
                return true;
    }
    return false;
}

PixbufPtr flattened_over_white(const GdkPixbuf *picture)
{
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    PixbufPtr flat(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    if (!flat)
        return nullptr;
    const int from_stride = gdk_pixbuf_get_rowstride(picture);
    const int to_stride = gdk_pixbuf_get_rowstride(flat.get());
    const guchar *from = gdk_pixbuf_read_pixels(picture);
    guchar *to = gdk_pixbuf_get_pixels(flat.get());
    for (int y = 0; y < height; ++y)
        flatten_row_over_white(from + std::ptrdiff_t(y) * from_stride, width, to + std::ptrdiff_t(y) * to_stride);
    return flat;
}

bool flatten_row_over_white(const guchar *rgba, int width, guchar *rgb)
{
    bool transparent = false;
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        transparent |= rgba[3] != 255;
        for (int c = 0; c < 3; ++c)
            rgb[c] = guchar((rgba[c] * rgba[3] + 255 * (255 - rgba[3]) + 127) / 255);
    }
    return transparent;
}

PixbufPtr with_alpha_of(const GdkPixbuf *colours, const GdkPixbuf *alpha_source)
{
    const int width = gdk_pixbuf_get_width(colours);
    const int height = gdk_pixbuf_get_height(colours);
    // The copy gets opaque alpha, which the loop then overwrites; `alpha_source` needs at least
    // four channels for index channels * x + 3.
    PixbufPtr combined(gdk_pixbuf_add_alpha(colours, FALSE, 0, 0, 0));
    if (!combined)
        return nullptr;
    const int channels = gdk_pixbuf_get_n_channels(alpha_source);
    for (int y = 0; y < height; ++y) {
        const guchar *a = gdk_pixbuf_read_pixels(alpha_source) + std::ptrdiff_t(y) * gdk_pixbuf_get_rowstride(alpha_source);
        guchar *p = gdk_pixbuf_get_pixels(combined.get()) + std::ptrdiff_t(y) * gdk_pixbuf_get_rowstride(combined.get());
        for (int x = 0; x < width; ++x)
            p[4 * x + 3] = a[channels * x + 3];
    }
    return combined;
}

PixbufPtr picture_for_type(const GdkPixbuf *picture, const std::string &type)
{
    if (gdk_pixbuf_get_has_alpha(picture) && !type_keeps_alpha(type))
        return flattened_over_white(picture);
    // Returns a new reference, not a copy, so callers unref the result on either branch.
    return PixbufPtr(GDK_PIXBUF(g_object_ref(const_cast<GdkPixbuf *>(picture))));
}

bool encode_image(const GdkPixbuf *image, const char *type, const std::vector<SaveOption> &options,
                  FileData &encoded, GError **error)
{
    SaverOptions saver(options);
    gchar *bytes = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_bufferv(const_cast<GdkPixbuf *>(image), &bytes, &size, type, saver.keys.data(),
                                    saver.values.data(), error))
        return false;
    // The saver's g_malloc'd buffer now belongs to `encoded` and is released with g_free; on
    // failure `encoded` stays untouched.
    encoded.bytes.reset(bytes);
    encoded.size = size;
    return true;
}

bool encode_image_to(const GdkPixbuf *image, const char *type, const std::vector<SaveOption> &options,
                     const ByteSink &sink, GError **error)
{
    SaverOptions saver(options);
    // A sink returning false stops the saver, which returns false with the sink's error.
    return gdk_pixbuf_save_to_callbackv(const_cast<GdkPixbuf *>(image), to_sink, const_cast<ByteSink *>(&sink),
                                        type, saver.keys.data(), saver.values.data(), error);
}

FileWriter::~FileWriter()
{
    abandon();
}

void FileWriter::abandon()
{
    // open leaves exactly one route set; each is undone here and its field reset, so repeated
    // calls do nothing.
    if (stream_)
        abandon_replacement(stream_);
    stream_ = nullptr;
    if (descriptor_ >= 0)
        close(descriptor_);
    descriptor_ = -1;
    // Unlinked only while temporary_ still names it; publish_temporary clears it after a
    // successful rename.
    if (!temporary_.empty())
        g_unlink(temporary_.c_str());
    temporary_.clear();
    in_place_ = false;
    in_place_bytes_.clear();
}

bool FileWriter::open(const char *filename, bool replace, GError **error)
{
    // A reused writer first drops its previous file; filename_ and replace_ are kept for commit.
    abandon();
    filename_ = filename;
    replace_ = replace;
    if (refuse_link_into_missing_folder(filename, error))
        return false;
    if (g_file_test(filename, G_FILE_TEST_EXISTS)) {
        // The in-place route opens nothing: the file stays untouched until commit writes the
        // gathered bytes over it.
        if (replace && replaced_in_place(file_named_by(filename)))
            return in_place_ = true;
        if (replace)
            return (stream_ = open_replacement(filename, error)) != nullptr;
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_EXIST, "already exists");
        return false;
    }
    gchar *folder = g_path_get_dirname(filename);
    // Short, so that it fits where the target's own name just fits.
    gchar *temporary = g_build_filename(folder, ".lumivell-XXXXXX", nullptr);
    // The mode leaves the process's umask to decide the file's permissions, as for any new file.
    descriptor_ = g_mkstemp_full(temporary, O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor_ < 0)
        g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(errno),
                    "cannot create a file in folder '%s': %s", folder, g_strerror(errno));
    else
        temporary_ = temporary;
    g_free(temporary);
    g_free(folder);
    return descriptor_ >= 0;
}

bool FileWriter::write(const void *data, gsize size, GError **error)
{
    // A failed growth of the buffer throws bad_alloc, turned here into G_FILE_ERROR_NOMEM.
    if (in_place_) {
        try {
            in_place_bytes_.append(static_cast<const char *>(data), size);
        } catch (const std::bad_alloc &) {
            g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOMEM, "not enough memory to keep the new file");
            return false;
        }
        return true;
    }
    if (stream_)
        return g_output_stream_write_all(stream_, data, size, nullptr, nullptr, error);
    // After commit or abandon no route is open, so writing reports G_FILE_ERROR_BADF.
    if (descriptor_ < 0) {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_BADF, "the file is not open");
        return false;
    }
    if (!write_all(descriptor_, static_cast<const char *>(data), size)) {
        set_errno_error(error, errno);
        return false;
    }
    return true;
}

ByteSink FileWriter::sink()
{
    // The sink captures `this` and must not be called after the writer is destroyed.
    return [this](const char *bytes, gsize size, GError **error) { return write(bytes, size, error); };
}

bool FileWriter::publish_temporary(GError **error)
{
    // close runs even after a failed fsync, and descriptor_ is reset at once so abandon never
    // closes it twice; the first failure's code is reported.
    int code = fsync(descriptor_) == 0 ? 0 : errno;
    if (close(descriptor_) != 0 && code == 0)
        code = errno;
    descriptor_ = -1;
    if (code != 0) {
        set_errno_error(error, code);
        return false;
    }
    GError *publish_error = nullptr;
    if (publish(temporary_.c_str(), filename_.c_str(), &publish_error)) {
        // Cleared so abandon does not unlink the published file.
        temporary_.clear();
        return true;
    }
    // The file appeared meanwhile, or the name is a symbolic link to a file not there yet.
    if (replace_ && g_error_matches(publish_error, G_FILE_ERROR, G_FILE_ERROR_EXIST)) {
        g_error_free(publish_error);
        return replace_with_copy(filename_.c_str(), temporary_.c_str(), error);
    }
    // Otherwise the temporary file stays, and abandon, run after commit, removes it.
    g_propagate_error(error, publish_error);
    return false;
}

bool FileWriter::commit(GError **error)
{
    bool committed = false;
    if (in_place_) {
        // The name is resolved again, so links lead to the file they name at commit.
        committed = overwrite_in_place(file_named_by(filename_.c_str()), in_place_bytes_, error);
    } else if (stream_) {
        committed = g_output_stream_close(stream_, nullptr, error);
        g_object_unref(stream_);
        stream_ = nullptr;
    } else if (descriptor_ >= 0) {
        committed = publish_temporary(error);
    } else {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_BADF, "the file is not open");
    }
    // Runs whether or not the commit succeeded: it drops the in-place bytes, or unlinks a
    // temporary file left after a copy or a failed rename.
    abandon();
    return committed;
}

bool write_file(const char *filename, const void *data, gsize size, bool replace, GError **error)
{
    FileWriter file;
    // Each step runs only after the previous succeeded; on failure the destructor abandons the
    // file.
    return file.open(filename, replace, error) && file.write(data, size, error) && file.commit(error);
}

namespace {

// A file of the set as it was before the set was written.
struct Earlier {
    // Points into the caller's `files`, so it is valid only during write_files_together.
    const std::string *name = nullptr;
    bool existed = false;
    std::string contents;
    bool replaced = false; // the set's file has taken its name
};

bool exists_or_links(const std::string &name)
{
    // EXISTS follows links and is false for a dangling one, so IS_SYMLINK is needed to count it
    // too.
    return g_file_test(name.c_str(), G_FILE_TEST_EXISTS) || g_file_test(name.c_str(), G_FILE_TEST_IS_SYMLINK);
}

std::string contents_of(const std::string &name)
{
    gchar *contents = nullptr;
    gsize size = 0;
    // Empty on failure, so restore treats an unreadable file as changed unless its old contents
    // were empty.
    if (!g_file_get_contents(name.c_str(), &contents, &size, nullptr))
        return {};
    std::string text(contents, size);
    g_free(contents);
    return text;
}

bool remember(const std::string &name, Earlier &earlier, GError **error)
{
    earlier.name = &name;
    // A name with no file keeps no contents; restore removes it only once the set's file has taken
    // it.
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

// An existing file gets its old contents back where they changed (GIO's in-place replacing
// changes them before the commit); a new file of the set is removed again.
void restore(const Earlier &earlier)
{
    // The last file is never remembered, so its entry has no name and is skipped.
    if (!earlier.name)
        return;
    if (!earlier.existed) {
        if (earlier.replaced)
            g_unlink(earlier.name->c_str());
    } else if (earlier.replaced || contents_of(*earlier.name) != earlier.contents) {
        // Written back through write_file with replacing; a failure here is dropped, so the set's
        // own error is what gets reported.
        write_file(earlier.name->c_str(), earlier.contents.data(), earlier.contents.size(), true, nullptr);
    }
}

bool write_and_keep_open(const OutputFile &file, bool replace, FileWriter &writer, GError **error)
{
    // Writes the bytes but does not commit, so the writer stays open until every file of the set
    // is written.
    return writer.open(file.name.c_str(), replace, error) && file.write(writer, error);
}

} // namespace

bool write_files_together(const std::vector<OutputFile> &files, bool replace, std::string &failed,
                          GError **error)
{
    // Every name is checked before any file is read or opened, so a refusal touches nothing.
    for (const OutputFile &file : files) {
        if (refuse_link_into_missing_folder(file.name.c_str(), error)) {
            failed = file.name;
            return false;
        }
        if (!replace && exists_or_links(file.name)) {
            failed = file.name;
            g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_EXIST, "already exists");
            return false;
        }
    }
    // Old contents are kept before anything is opened: GIO's in-place replacing empties the file.
    std::vector<Earlier> earlier(files.size());
    std::vector<FileWriter> writers(files.size());
    // Clearing `writers` abandons every uncommitted writer; then only files below `at` are
    // restored. With three files and the second's commit failing, the first is restored and the
    // third's temporary file removed.
    auto give_up = [&](std::size_t at) {
        failed = files[at].name;
        writers.clear();
        std::for_each(earlier.begin(), earlier.begin() + std::ptrdiff_t(at), restore);
        return false;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The last file's old contents are not read: after its commit nothing is left to fail, and
        // a failed commit leaves it as it was.
        const bool last = i + 1 == files.size();
        if ((!last && !remember(files[i].name, earlier[i], error)) ||
            !write_and_keep_open(files[i], replace, writers[i], error))
            return give_up(i);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!writers[i].commit(error))
            return give_up(i);
        // Set only after a successful commit, so restore knows which names the set took.
        earlier[i].replaced = true;
    }
    return true;
}

bool save_image_file(const GdkPixbuf *image, const char *filename, const char *type,
                     const std::vector<SaveOption> &options, bool replace, GError **error)
{
    FileWriter file;
    // Encoded bytes go straight through the sink; only the in-place route gathers the whole file
    // in memory.
    return file.open(filename, replace, error) && encode_image_to(image, type, options, file.sink(), error) &&
           file.commit(error);
}
