// Open and Save through the real file choosers: suffix rules, what is written, and bad input.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/file_commands.h"
#include "core/file_types.h"
#include "app_fixture.h"
#include "retouch/preview.h"
#include "labelled_pictures.h"
#include "view/picture_state.h"

namespace {

using FileCommandsTest = AppTest;

// Returns up to length bytes from the start of the file, reading the whole file first. A file that
// can't be read gives an empty string, which never equals a non-empty expected start. A shorter
// file gives all its bytes, so comparing with 1 << 20 (one mebibyte) works as whole-file equality
// for these small pictures.
std::string file_start(const std::string &path, std::size_t length)
{
    gchar *contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &size, nullptr))
        return "";
    // Clamped so a short file is copied as it is: a 2-byte file asked for 4 bytes yields those 2
    // bytes.
    std::string start(contents, std::min<gsize>(size, length));
    g_free(contents);
    return start;
}

bool exists(const std::string &path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// Creates the folder, and any missing parents, under the scratch area with owner-only access, and
// returns its path. A folder that already exists is kept.
std::string make_folder(const std::string &name)
{
    const std::string path = scratch_path(name);
    g_mkdir_with_parents(path.c_str(), 0700);
    return path;
}

TEST_F(FileCommandsTest, OpensNamesWhoseSuffixIsLoadableInAnyCase)
{
    const std::string folder = make_folder("open-cases");
    PixbufPtr photo = make_photo(120, 90);
    // Upper, lower and mixed case suffixes and several loadable types, all written with PNG
    // content.
    for (const char *name : {"Photo.JPG", "photo.Jpeg", "photo.jpg", "photo.gif", "photo.TIF"}) {
        // The reader goes by the content, whatever the suffix says.
        const std::string path = write_picture(photo.get(), std::string("open-cases/") + name, "png");
        // A 64 x 64 picture is loaded first, so the width check below proves that this open
        // replaced it.
        load_picture(write_photo("blank-before.png", 64, 64));
        open_through_chooser(path);
        EXPECT_TRUE(shown_messages().empty()) << name;
        EXPECT_EQ(editor.full_image_file, path);
        EXPECT_EQ(editor.full_width, 120) << name;
    }
}

TEST_F(FileCommandsTest, RefusesOtherSuffixesWithTheLoadWarning)
{
    // The dot in the folder name checks that only the file name's suffix is judged, not a dot
    // elsewhere in the path.
    const std::string folder = make_folder("holiday.pics");
    PixbufPtr photo = make_photo(50, 40);
    // Only the last suffix counts (jpg.txt), and an empty suffix and no suffix are both refused.
    // Ico can be saved but is not in the loading list.
    for (const char *name : {"photo.jpg.txt", "photo.", "photo", "photo.ico"}) {
        const std::string path = write_picture(photo.get(), std::string("holiday.pics/") + name);
        // Kept to prove that a refused open leaves the current working image object in place.
        GdkPixbuf *working = editor.retouch.working_image.get();
        open_through_chooser(path);
        const std::vector<ShownMessage> messages = shown_messages();
        ASSERT_EQ(messages.size(), 1u) << name;
        EXPECT_EQ(messages[0].type, GTK_MESSAGE_WARNING);
        EXPECT_EQ(messages[0].text, "Not a valid file type or suffix.\nValid suffixes for loading are jpg, xpm, "
                                    "png, jpeg, tif, tiff, ras, bmp or gif.");
        EXPECT_EQ(editor.retouch.working_image.get(), working);
        EXPECT_FALSE(picture_loaded()) << name;
        // Closed so that the next name starts with no dialogs and the single-message count holds
        // for each case.
        close_message_dialogs();
    }
}

TEST_F(FileCommandsTest, SavesInTheTypeTheSuffixNames)
{
    load_picture(write_photo("source.png", 200, 150));
    const std::string folder = make_folder("save-types");
    struct Case {
        const char *name;
        std::string magic;
    };
    // Each case pairs a saved name with the bytes the file must start with. The ICO bytes are
    // built with an explicit length of 4 because they contain NUL characters, which would end a
    // plain string literal.
    const Case cases[] = {{"out.PNG", "\x89PNG"}, {"out.jpg", "\xff\xd8\xff"}, {"out.Jpeg", "\xff\xd8\xff"},
                          {"out.bmp", "BM"}, {"out.ico", std::string("\0\0\1\0", 4)}};
    for (const Case &c : cases) {
        const std::string path = folder + "/" + c.name;
        save_through_chooser(path);
        EXPECT_TRUE(shown_messages().empty()) << c.name;
        EXPECT_EQ(file_start(path, c.magic.size()), c.magic) << c.name;
    }
    // GIF can be loaded but is not in the saving list, so it is refused before anything is
    // written.
    save_through_chooser(folder + "/out.gif");
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_WARNING);
    EXPECT_EQ(messages[0].text, "Not a valid file type or suffix for saving.\nValid suffixes for saving are "
                                "jpeg, jpg, png, ico or bmp.");
    EXPECT_FALSE(exists(folder + "/out.gif"));
}

TEST_F(FileCommandsTest, SaveAsksBeforeReplacingAFile)
{
    // Opened through the chooser so the editor holds the name original.png, which the overwrite
    // question is then checked against.
    open_through_chooser(write_photo("original.png", 300, 200));
    const std::string path = write_photo("older-copy.png", 30, 20);
    const std::string before = file_start(path, 1 << 20);
    // The second argument answers the overwrite question. Declining must leave every byte of the
    // older copy as it was.
    ChooserAnswer kept = save_through_chooser(path, false);
    EXPECT_TRUE(kept.overwrite_asked);
    EXPECT_EQ(file_start(path, 1 << 20), before);
    ChooserAnswer replaced = save_through_chooser(path, true);
    EXPECT_TRUE(replaced.overwrite_asked);
    // The overwrite question must not contain the opened file's name.
    EXPECT_EQ(replaced.question.find("original"), std::string::npos) << replaced.question;
    EXPECT_NE(file_start(path, 1 << 20), before);
    EXPECT_TRUE(shown_messages().empty());
}

TEST_F(FileCommandsTest, SaveAsAnswersControlShiftS)
{
    load_picture(write_photo("keyed.png", 120, 90));
    ChooserAnswer answer{scratch_path("keyed-unsaved.png")};
    answer.accept = false;
    run_with_chooser(answer, [] { activate_keys(GDK_s, CONTROL_SHIFT); });
    EXPECT_TRUE(answer.answered) << "no chooser came up";
}

TEST_F(FileCommandsTest, SavingOverAFileKeepsItsModeAndItsLinks)
{
    open_through_chooser(write_photo("portrait.png", 300, 200));
    const std::string secret = write_photo("private.png", 10, 10);
    // Owner-only mode is set before saving so the check below shows whether the mode survives
    // being replaced.
    g_chmod(secret.c_str(), 0600);
    const std::string link = scratch_path("shortcut.png");
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    // The file is replaced twice, once by its own name and once through the symbolic link,
    // answering yes each time.
    for (const std::string &name : {secret, link})
        save_through_chooser(name, true);
    EXPECT_TRUE(shown_messages().empty());
    GStatBuf info;
    // g_lstat does not follow links, so this call sees the file itself and the later call sees the
    // link, not its target.
    ASSERT_EQ(g_lstat(secret.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "a private photograph stays private";
    ASSERT_EQ(g_lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link still names the file";
    // Reading through the real name shows that the save through the link wrote into the target at
    // the working width.
    PixbufPtr saved(gdk_pixbuf_new_from_file(secret.c_str(), nullptr));
    ASSERT_TRUE(saved);
    EXPECT_EQ(gdk_pixbuf_get_width(saved.get()), editor.retouch.working_width);
    // Removes only the link; the target stays in the scratch area.
    g_unlink(link.c_str());
}

// Save writes what Show Transformed shows: the full-size retouch, reduced to the working size.
TEST_F(FileCommandsTest, OpenShowRetouchSaveAndReloadGiveTheFullSizeResultReduced)
{
    // The source is a lossy JPEG, but the result is saved as PNG, which keeps pixels exactly, so
    // the comparison below can be exact.
    const std::string photo = write_picture(make_photo(900, 700).get(), "portrait.jpg", "jpeg");
    open_through_chooser(photo);
    ASSERT_TRUE(shown_messages().empty());
    click("original_button");
    gtk_adjustment_set_value(adjustment_of("smoothing_spin"), 24);
    pump();
    const std::string saved = scratch_path("retouched.png");
    save_through_chooser(saved);
    ASSERT_TRUE(shown_messages().empty());

    // The expected picture is built separately: the retouch is applied to the full image at full
    // size, then scaled by the applied speed-up.
    PixbufPtr expected = scale_to_working_size(full_size_result(editor.full_image.get()).get(),
                                               editor.applied_speed_up);
    PixbufPtr reloaded(gdk_pixbuf_new_from_file(saved.c_str(), nullptr));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(reloaded.get()), editor.retouch.working_width);
    // PNG is lossless, so the reloaded file must match the expected picture pixel for pixel.
    EXPECT_TRUE(same_pixels(expected.get(), reloaded.get()));
    // Saving again without changes writes the same pixels, also from the untouched view.
    click("original_button");
    const std::string again = scratch_path("again.png");
    save_through_chooser(again);
    PixbufPtr second(gdk_pixbuf_new_from_file(again.c_str(), nullptr));
    EXPECT_TRUE(same_pixels(reloaded.get(), second.get()));
}

TEST_F(FileCommandsTest, SpeedUpOneSavesTheOpenedSize)
{
    load_picture(write_photo("full.png", 700, 500));
    // At speed-up 1 the working size equals the opened size, so the saved picture must be 700 x
    // 500.
    gtk_adjustment_set_value(editor.speed_adjustment, 1);
    pump();
    const std::string saved = scratch_path("full-size.png");
    save_through_chooser(saved);
    PixbufPtr reloaded(gdk_pixbuf_new_from_file(saved.c_str(), nullptr));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(reloaded.get()), 700);
    EXPECT_EQ(gdk_pixbuf_get_height(reloaded.get()), 500);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(reloaded.get()));
}

// Each bad file gets its dialog, and the window goes on working afterwards.
struct BadFile {
    const char *what;
    std::function<std::string()> make;
    const char *error; // the start of the reader's message after the file name, or null: it loads
};

// On an expected error there must be exactly one error dialog, whose text starts with the reader's
// prefix, the file name and the expected message, and the working width must still be the 640
// pixels it was before the open. A file that should load must raise no dialog. In both cases the
// retouch buffers must be ready, and three buttons must work without raising a message.
void expect_handled(const BadFile &bad, const std::string &path)
{
    const std::vector<ShownMessage> messages = shown_messages();
    if (bad.error) {
        ASSERT_EQ(messages.size(), 1u) << bad.what;
        EXPECT_EQ(messages[0].type, GTK_MESSAGE_ERROR) << bad.what;
        // When bad.error is empty, the prefix ends after the file name, so any reader message is
        // accepted.
        const std::string prefix = "Failed to load pixbuf file: " + path + ": " + bad.error;
        EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), prefix.c_str())) << bad.what << ": " << messages[0].text;
        EXPECT_EQ(editor.retouch.working_width, 640) << bad.what;
    } else {
        EXPECT_TRUE(messages.empty()) << bad.what << ": " << (messages.empty() ? "" : messages[0].text);
    }
    EXPECT_TRUE(retouch_buffers_ready(editor.retouch)) << bad.what;
    close_message_dialogs();
    // These clicks exercise the window after the open; any message they raise fails the case.
    click("original_button");
    click("zoom_in_button");
    click("rotate_button");
    EXPECT_TRUE(shown_messages().empty()) << bad.what << ": " << (shown_messages().empty() ? "" : shown_messages()[0].text);
}

TEST_F(FileCommandsTest, BadInputGetsItsDialogAndTheProgramGoesOn)
{
    // Returns a maker rather than a path, so each file is written only after SetUp has reset the
    // fixture for that case.
    auto text_file = [](const char *name, const std::string &contents) {
        return [=] {
            const std::string path = scratch_path(name);
            write_text(path, contents);
            return path;
        };
    };
    auto truncated_jpeg = [] {
        const std::string path = write_picture(make_photo(400, 300).get(), "truncated.jpg", "jpeg");
        // Only the first 600 bytes are kept, cutting the JPEG data short.
        const std::string start = file_start(path, 600);
        write_text(path, start);
        return path;
    };
    // A null error means the file must load. An empty error means an error dialog with any
    // message. Otherwise the message must start with the given text.
    const BadFile cases[] = {
        {"zero bytes", text_file("empty.png", ""), ""},
        {"truncated jpeg", truncated_jpeg, "Error interpreting JPEG image file"},
        {"text named png", text_file("notes.png", "just some words\n"), ""},
        {"sun raster", text_file("old.ras", std::string("\x59\xa6\x6a\x95", 4).append(28, '\0')),
         "Unrecognized image file format"},
        {"16-bit png", [] { return write_png_form(scratch_path("deep.png"), 30, 20, PngForm::rgb16); }, nullptr},
        {"grey png", [] { return write_png_form(scratch_path("grey.png"), 30, 20, PngForm::grey); }, nullptr},
        {"palette png", [] { return write_png_form(scratch_path("palette.png"), 30, 20, PngForm::palette); },
         nullptr},
        {"rgba png", [] { return write_picture(make_photo(60, 40, true).get(), "rgba.png"); }, nullptr},
        {"one pixel", [] { return write_photo("dot.png", 1, 1); }, nullptr},
        {"one by 5000", [] { return write_photo("line.png", 1, 5000); }, nullptr},
        {"header claims 100000 x 100000",
         [] {
             // Only one short row follows a header that claims 100000 x 100000 pixels; an error
             // dialog with any text is expected.
             const std::string one_row = '\0' + std::string(12, '\x50');
             return write_png_bytes(scratch_path("huge.png"), 100000, 100000, 8, 2, one_row);
         },
         ""},
        {"name with spaces", [] { return write_photo("a name with spaces.png", 40, 30); }, nullptr},
        {"non-ASCII name", [] { return write_photo("Gesichtspflege-äöü-顔.png", 40, 30); },
         nullptr},
        {"per cent in name", text_file("bad %s %n %d.png", "not a picture"), ""},
    };
    for (const BadFile &bad : cases) {
        // SetUp runs again for each case, so every file starts from a fresh window and an empty
        // message list.
        SetUp();
        const std::string path = bad.make();
        open_through_chooser(path);
        expect_handled(bad, path);
    }
}

TEST_F(FileCommandsTest, FolderNamedLikeAPictureIsReported)
{
    // The folder's name passes the suffix check, so the failure comes from the reader, and its
    // message carries the folder's path.
    const std::string folder = make_folder("x.jpg");
    load_picture(folder);
    const std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), ("Failed to load pixbuf file: " + folder + ": ").c_str()))
        << messages[0].text;
    EXPECT_EQ(editor.retouch.working_width, 640);
}

TEST_F(FileCommandsTest, FailedSavesShowTheSaverErrorAndLeaveNothingBehind)
{
    load_picture(write_photo("source.png", 600, 400));
    const std::string folder = make_folder("ico-too-big");
    // The 600 x 400 picture is refused by the ICO saver; the error must name the file and mention
    // ICO.
    save_through_chooser(folder + "/icon.ico");
    std::vector<ShownMessage> messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, GTK_MESSAGE_ERROR);
    EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), ("Failed to save file: " + folder + "/icon.ico: ").c_str()))
        << messages[0].text;
    EXPECT_NE(messages[0].text.find("ICO"), std::string::npos) << messages[0].text;
    EXPECT_TRUE(sorted_names(folder).empty()); // no temporary file left behind
    close_message_dialogs();

    // A folder nobody may create files in, not even the superuser.
    save_through_chooser("/proc/retouched.png");
    messages = shown_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(g_str_has_prefix(messages[0].text.c_str(), "Failed to save file: /proc/retouched.png: "))
        << messages[0].text;
}

TEST_F(FileCommandsTest, FailedReplaceKeepsTheOldFile)
{
    load_picture(write_photo("source.png", 600, 400));
    // A valid 16 x 16 ICO is written first. Replacing it with the 600 x 400 picture fails like the
    // save above, and the old bytes must remain.
    const std::string path = write_picture(make_photo(16, 16).get(), "keep.ico", "ico");
    const std::string before = file_start(path, 1 << 20);
    save_through_chooser(path, true);
    ASSERT_EQ(shown_messages().size(), 1u);
    EXPECT_EQ(file_start(path, 1 << 20), before);
}

} // namespace
