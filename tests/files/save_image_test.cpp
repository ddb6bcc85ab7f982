// Writing files: new files whole or not at all, replacing as a careful editor does, long names,
// and sets of files written together.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/save_image.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace {

using Names = std::vector<std::string>;

// The GLib error text is copied out only when the caller asked for it; g_clear_error then frees
// the error and leaves the pointer null either way.
bool write(const std::string &file, const std::string &text, bool replace, std::string *message = nullptr)
{
    GError *error = nullptr;
    const bool written = write_file(file.c_str(), text.data(), text.size(), replace, &error);
    if (error && message)
        *message = error->message;
    g_clear_error(&error);
    return written;
}

mode_t mode_of(const std::string &file)
{
    // g_lstat does not follow symbolic links, which lets the link test see the link itself rather
    // than its target.
    GStatBuf info;
    EXPECT_EQ(g_lstat(file.c_str(), &info), 0) << file;
    return info.st_mode;
}

// Writes the text into the file of a set.
std::function<bool(FileWriter &, GError **)> bytes_of(std::string text)
{
    // The lambda holds its own copy of text, because the function parameter is gone once bytes_of
    // returns and the callback runs later inside the set.
    return [text](FileWriter &file, GError **error) { return file.write(text.data(), text.size(), error); };
}

// Writes "new" into both files together; the file named in the failure, or "" when written.
std::string write_pair(const std::string &first, const std::string &second, bool replace, GError **error)
{
    std::vector<OutputFile> files;
    files.push_back({first, bytes_of("new")});
    files.push_back({second, bytes_of("new")});
    std::string failed;
    // write_files_together names the file that failed in `failed`; this helper reports success as
    // "".
    return write_files_together(files, replace, failed, error) ? "" : failed;
}

TEST(WriteFile, NewFilesAppearWholeAndExistingOnesOnlyWhenAsked)
{
    ScratchFolder scratch;
    EXPECT_TRUE(write(scratch.path("new.png"), "first", false));
    std::string message;
    // Without replace, an existing name is refused with the message "already exists", and the
    // first contents must survive untouched.
    EXPECT_FALSE(write(scratch.path("new.png"), "second", false, &message));
    EXPECT_EQ(message, "already exists");
    EXPECT_EQ(file_contents(scratch.path("new.png")), "first");
    EXPECT_TRUE(write(scratch.path("new.png"), "third", true));
    EXPECT_EQ(file_contents(scratch.path("new.png")), "third");
    EXPECT_FALSE(write(scratch.path("no/such/folder.png"), "x", true));
    // After a failed write and several replacements, only the one named file remains, with nothing
    // left behind in the folder.
    EXPECT_EQ(scratch.names(), Names{"new.png"});
}

TEST(WriteFile, ReplacingKeepsTheFilesModeAndWritesThroughLinks)
{
    ScratchFolder scratch;
    const std::string secret = scratch.path("secret.png");
    ASSERT_TRUE(write(secret, "old", false));
    g_chmod(secret.c_str(), 0600);
    ASSERT_TRUE(write(secret, "new", true));
    // Masking with 07777 drops the file-type bits and keeps the permission bits plus setuid,
    // setgid and sticky, so the replaced file must still read as 0600.
    EXPECT_EQ(mode_of(secret) & 07777, 0600u);
    EXPECT_EQ(file_contents(secret), "new");

    // The link target is relative, so it resolves against the folder holding the link.
    ASSERT_EQ(symlink("secret.png", scratch.path("link.png").c_str()), 0);
    ASSERT_TRUE(write(scratch.path("link.png"), "through the link", true));
    EXPECT_TRUE(S_ISLNK(mode_of(scratch.path("link.png")))) << "the link is still a link";
    EXPECT_EQ(file_contents(secret), "through the link");
    EXPECT_EQ(mode_of(secret) & 07777, 0600u);

    ASSERT_EQ(link(secret.c_str(), scratch.path("hard.png").c_str()), 0);
    ASSERT_TRUE(write(secret, "both names", true));
    // If the new contents were put under a new inode, hard.png would still show "new"; here both
    // names must show the new text.
    EXPECT_EQ(file_contents(scratch.path("hard.png")), "both names") << "hard links stay one file";
    EXPECT_EQ(scratch.names(), (Names{"hard.png", "link.png", "secret.png"}));
}

TEST(WriteFile, AWritableFileInAReadOnlyFolderIsReplacedInPlace)
{
    // Root ignores folder permissions, so a read-only folder would not block anything and the test
    // would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    ScratchFolder scratch;
    g_mkdir(scratch.path("locked").c_str(), 0700);
    const std::string file = scratch.path("locked/photo.png");
    ASSERT_TRUE(write(file, "old contents", false));
    // At 0500 nothing new can be created in the folder, so the only way to succeed is to write
    // into the existing file.
    g_chmod(scratch.path("locked").c_str(), 0500);
    EXPECT_TRUE(write(file, "new", true));
    // Write access comes back before the check so that ScratchFolder can remove the folder
    // afterwards.
    g_chmod(scratch.path("locked").c_str(), 0700);
    EXPECT_EQ(file_contents(file), "new");
}

TEST(WriteFile, NamesUpToTheLongestTheFolderTakes)
{
    ScratchFolder scratch;
    const long longest = pathconf(scratch.folder().c_str(), _PC_NAME_MAX);
    for (long length : {longest - 7, longest - 1, longest}) {
        // The ".png" takes 4 characters of the length; for a folder allowing 255, the longest name
        // is 251 'n's followed by ".png".
        const std::string name = std::string(std::size_t(length) - 4, 'n') + ".png";
        EXPECT_TRUE(write(scratch.path(name), "new", false)) << length;
        EXPECT_TRUE(write(scratch.path(name), "again", true)) << length;
        EXPECT_EQ(file_contents(scratch.path(name)), "again");
        // Each name is removed so that the final check can expect an empty folder.
        g_unlink(scratch.path(name).c_str());
    }
    EXPECT_TRUE(scratch.names().empty());
}

TEST(WriteFilesTogether, AllOrNothing)
{
    struct Case {
        bool first_exists;
        bool replace;
        Names expected;
        std::string first_after;
    };
    // "<unreadable>" is what file_contents returns for a file that does not exist; in every case
    // the second file's folder is missing, so the set must fail on the second file.
    const Case cases[] = {
        {false, false, {}, "<unreadable>"},
        {false, true, {}, "<unreadable>"},
        {true, true, {"first.png"}, "old"},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        if (c.first_exists) {
            ASSERT_TRUE(write(scratch.path("first.png"), "old", false));
        }
        EXPECT_EQ(write_pair(scratch.path("first.png"), scratch.path("missing/second.png"), c.replace, nullptr),
                  scratch.path("missing/second.png"));
        // Whether replacing or not, the first file must not be created, or kept with new contents,
        // once the second cannot be written.
        EXPECT_EQ(scratch.names(), c.expected);
        EXPECT_EQ(file_contents(scratch.path("first.png")), c.first_after);
    }
}

TEST(WriteFilesTogether, AnExistingFileStopsTheSetBeforeAnythingIsWritten)
{
    ScratchFolder scratch;
    ASSERT_TRUE(write(scratch.path("second.png"), "keep", false));
    GError *error = nullptr;
    EXPECT_EQ(write_pair(scratch.path("first.png"), scratch.path("second.png"), false, &error),
              scratch.path("second.png"));
    // The refusal is reported as G_FILE_ERROR_EXIST, and because the existing file is second in
    // the set, first.png must not have been written either.
    EXPECT_TRUE(g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_EXIST));
    g_clear_error(&error);
    EXPECT_EQ(scratch.names(), Names{"second.png"});

    // With replace allowed, the same pair succeeds and both files hold the new text.
    EXPECT_EQ(write_pair(scratch.path("first.png"), scratch.path("second.png"), true, nullptr), "");
    EXPECT_EQ(file_contents(scratch.path("first.png")), "new");
    EXPECT_EQ(file_contents(scratch.path("second.png")), "new");
}

} // namespace

namespace {

TEST(FileWriter, NothingTakesTheNameBeforeTheCommit)
{
    for (bool existed : {false, true}) {
        ScratchFolder scratch;
        const std::string file = scratch.path("photo.png");
        if (existed) {
            ASSERT_TRUE(write(file, "old", false));
        }
        {
            FileWriter writer;
            // The writer opens with replace set, yet its name must keep the old contents, or stay
            // absent, until a commit happens.
            ASSERT_TRUE(writer.open(file.c_str(), true, nullptr));
            ASSERT_TRUE(writer.write("new", 3, nullptr));
            EXPECT_EQ(file_contents(file), existed ? "old" : "<unreadable>");
        } // dropped uncommitted, as when the encoding fails or is cancelled
        // Letting the writer go out of scope without a commit leaves no file and no leftover name
        // in the folder.
        EXPECT_EQ(scratch.names(), existed ? Names{"photo.png"} : Names{});
        EXPECT_EQ(file_contents(file), existed ? "old" : "<unreadable>");
    }
}

TEST(WriteFilesTogether, AFileThatCannotBeEncodedLeavesTheSetAsItWas)
{
    for (bool first_existed : {false, true}) {
        ScratchFolder scratch;
        if (first_existed) {
            ASSERT_TRUE(write(scratch.path("first.png"), "old", false));
        }
        std::vector<OutputFile> files;
        files.push_back({scratch.path("first.png"), bytes_of("new")});
        // This callback writes part of its data and then fails with G_FILE_ERROR_NOSPC, the way an
        // encoder fails partway through.
        files.push_back({scratch.path("second.png"), [](FileWriter &file, GError **error) {
                             file.write("half", 4, nullptr);
                             g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOSPC, "no space");
                             return false;
                         }});
        std::string failed;
        EXPECT_FALSE(write_files_together(files, true, failed, nullptr));
        EXPECT_EQ(failed, scratch.path("second.png"));
        // The first file had been fully written before the second failed, yet it must be neither
        // created nor replaced.
        EXPECT_EQ(scratch.names(), first_existed ? Names{"first.png"} : Names{});
        EXPECT_EQ(file_contents(scratch.path("first.png")), first_existed ? "old" : "<unreadable>");
    }
}

// The saver's output handed over piece by piece is the file it writes to memory.
TEST(SaveImageFile, EncodesStraightIntoTheFile)
{
    ScratchFolder scratch;
    // 96 pixels a row: GdkPixbuf leaves the padding of BMP rows unwritten.
    PixbufPtr photo = make_photo(96, 61, true);
    for (const char *type : {"png", "bmp", "tiff", "jpeg"}) {
        FileData whole;
        // encode_image builds the entire file in memory; save_image_file must put exactly those
        // bytes on disk for every format.
        ASSERT_TRUE(encode_image(photo.get(), type, {}, whole, nullptr)) << type;
        const std::string file = scratch.path(std::string("photo.") + type);
        ASSERT_TRUE(save_image_file(photo.get(), file.c_str(), type, {}, false, nullptr)) << type;
        // EXPECT_TRUE on == keeps a failure from printing both binary files in full.
        EXPECT_TRUE(file_contents(file) == std::string(whole.bytes.get(), whole.size)) << type;
    }
}

} // namespace
