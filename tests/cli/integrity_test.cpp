// lumivell-retouch with pictures that are not what they claim and files that must not be lost:
// cut-off and huge pictures, vector files, colour profiles, 16-bit input, outputs that are
// inputs, outputs written together, replaced files, signals, and the names lines show.
#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include <glib/gstdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_fixtures.h"
#include "labelled_pictures.h"
#include "support/hostile_files.h"

namespace {

using Names = std::vector<std::string>;

// One failure line that names the file and says `what`, exit status 1, nothing written.
void expect_refused(const ScratchFolder &scratch, const std::string &input, const std::string &what,
                    const Names &options = {})
{
    // The folder's names are taken after the input exists, so the final comparison proves that no
    // output or temporary file was left.
    const Names before = scratch.names();
    Names arguments = {input};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult run = run_retouch(arguments);
    EXPECT_EQ(run.status, 1) << input;
    ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
    // rfind with position 0 is a prefix test: standard error must begin with the program's name
    // and then the input path.
    EXPECT_EQ(run.err.rfind("lumivell-retouch: " + input + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(what), std::string::npos) << run.err;
    EXPECT_EQ(scratch.names(), before);
}

TEST(Integrity, CutOffPicturesAreNotRetouched)
{
    ScratchFolder scratch;
    write_whole_pictures(scratch.folder(), 300, 200);
    // JPEG and PNG are retouched as they are read: the cut shows only after writing has begun.
    const std::pair<const char *, double> cuts[] = {{"whole.jpg", 0.43}, {"whole.jpg", 0.6},
                                                    {"whole.png", 0.5},  {"whole.png", 0.97},
                                                    {"whole.bmp", 0.5},  {"whole.gif", 0.5}};
    // Each cut copy is removed before the next one, so the folder never holds more than one.
    for (const auto &[whole, fraction] : cuts) {
        const std::string cut = write_cut_copy(scratch.path(whole), scratch.path(std::string("cut-") + whole),
                                               fraction);
        expect_refused(scratch, cut, "incomplete");
        g_unlink(cut.c_str());
    }
}

// Where a JPEG's entropy-coded data starts: after its first start-of-scan segment.
std::size_t jpeg_scan_start(const std::string &jpeg)
{
    // The two bytes after the FF DA marker are a big-endian length that counts themselves. So if
    // SOS is at 600 with length 12, the scan data starts at 600 + 2 + 12 = 614.
    const std::size_t sos = jpeg.find("\xff\xda");
    EXPECT_NE(sos, std::string::npos);
    return sos + 2 + (std::size_t(guchar(jpeg[sos + 2])) << 8 | guchar(jpeg[sos + 3]));
}

// Files some decoders take for whole: an interlaced PNG cut after its first pass delivers every
// row, coarse, and a JPEG cut early in its scan is finished with grey.
TEST(Integrity, InterlacedPngsAndJpegsCutInTheirScanAreNotRetouched)
{
    ScratchFolder scratch;
    const PixbufPtr photo = make_photo(120, 90);
    const std::string png = file_contents(write_interlaced_png(scratch.path("interlaced.png"), photo.get()));
    save_picture(photo.get(), scratch.path("baseline.jpg"), "jpeg");
    const std::string jpeg = file_contents(scratch.path("baseline.jpg"));
    // The uncut files must convert first, so a later refusal can come only from the cut. Their BMP
    // outputs are then removed so that expect_refused sees the inputs alone.
    const RunResult whole =
        run_retouch({scratch.path("interlaced.png"), scratch.path("baseline.jpg"), "-o", "%d/%s.bmp"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(g_unlink(scratch.path("interlaced.bmp").c_str()), 0);
    ASSERT_EQ(g_unlink(scratch.path("baseline.bmp").c_str()), 0);
    // Three PNG cuts: a third, nine tenths, and all but the last 12 bytes. Two JPEG cuts: 14 and
    // 1000 bytes into the entropy-coded data.
    const std::pair<std::string, std::size_t> cuts[] = {
        {"png", png.size() / 3}, {"png", png.size() * 9 / 10}, {"png", png.size() - 12},
        {"jpg", jpeg_scan_start(jpeg) + 14}, {"jpg", jpeg_scan_start(jpeg) + 1000}};
    for (const auto &[type, length] : cuts) {
        const std::string cut = scratch.path("cut." + type);
        // Every cut is a prefix of the same in-memory file, written under one name that is removed
        // after its case.
        write_text(cut, (type == "png" ? png : jpeg).substr(0, length));
        expect_refused(scratch, cut, "incomplete picture: the file ends before", {"-o", "%d/%s.bmp"});
        g_unlink(cut.c_str());
    }
}

TEST(Integrity, HugeHeadersAndVectorPicturesAreRefused)
{
    ScratchFolder scratch;
    // The header claims 30000 x 32768 = 983,040,000 pixels, which is reported as 983 megapixels
    // against the default limit of 200.
    expect_refused(scratch, write_jpeg_claiming(scratch.path("bomb.jpg"), 30000, 32768),
                   "983 megapixels) is more than the limit of 200 megapixels (--max-megapixels");
    expect_refused(scratch, write_svg(scratch.path("drawing.svg"), 20000, 20000), "scalable");
    // The SVG named x.jpg must be refused just like drawing.svg, so the refusal depends on the
    // contents and not on the suffix.
    expect_refused(scratch, write_svg(scratch.path("x.jpg"), 20000, 20000), "scalable");

    save_picture(make_photo(1500, 1000).get(), scratch.path("photo.png"));
    // 1500 x 1000 is 1.5 megapixels, over a limit of 1. A limit of 0 lets the same file through
    // with status 0.
    expect_refused(scratch, scratch.path("photo.png"), "limit of 1 megapixels", {"--max-megapixels", "1"});
    const RunResult unlimited = run_retouch({scratch.path("photo.png"), "--max-megapixels", "0"});
    EXPECT_EQ(unlimited.status, 0) << unlimited.err;
}

TEST(Integrity, HelpNamesTheSizeLimit)
{
    const RunResult run = run_retouch({"--help"});
    EXPECT_NE(run.out.find("--max-megapixels=N"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 for no limit (default 200)"), std::string::npos) << run.out;
}

TEST(Integrity, FewerJobsWhenTheirPicturesWouldNotFitInMemory)
{
    // Sixteen headers of 196 megapixels: retouched at full size, each would need some 10 GB, 157 GB
    // for all at once.  The files end after the header, so reading them costs nothing.
    ScratchFolder scratch;
    Names arguments;
    for (int i = 0; i < 16; ++i)
        arguments.push_back(write_bmp_claiming(scratch.path("large" + std::to_string(i) + ".bmp"), 14000, 14000));
    arguments.insert(arguments.end(), {"-j", "16"});
    const RunResult run = run_retouch(arguments);
    // Status 1 is expected because the files end after their headers. The reduced job count is a
    // separate line, and --quiet removes it.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("instead of 16: each may need"), std::string::npos) << run.err;
    arguments.push_back("--quiet");
    EXPECT_EQ(run_retouch(arguments).err.find("instead of"), std::string::npos);
}

TEST(Integrity, OutputsCarryNoProfileOfAnotherColourSpace)
{
    ScratchFolder scratch;
    // Four CMYK ink values given to write_cmyk_jpeg. Its CMYK profile, like the grey PNG's linear
    // profile, does not describe RGB output, so none of the six outputs may carry an icc-profile
    // option, and nothing may be said about it.
    const guchar bands[4][4] = {{10, 40, 60, 0}, {0, 90, 200, 20}, {180, 20, 0, 60}, {30, 30, 30, 120}};
    write_cmyk_jpeg(scratch.path("press.jpg"), 48, 32, bands, cmyk_profile_bytes());
    write_png_form(scratch.path("grey.png"), 20, 10, PngForm::grey, linear_grey_profile_bytes());
    for (const char *input : {"press.jpg", "grey.png"})
        for (const char *output : {"out.jpg", "out.png", "out.tif"}) {
            const RunResult run = run_retouch({scratch.path(input), "-o", scratch.path(output), "--overwrite"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            PixbufPtr written = read_picture(scratch.path(output));
            EXPECT_EQ(gdk_pixbuf_get_option(written.get(), "icc-profile"), nullptr) << input << " -> " << output;
        }
}

// An uncompressed little-endian TIFF of 16-bit RGB samples, which GdkPixbuf's saver cannot make.
std::string write_16_bit_tiff(const std::string &file, int width, int height)
{
    // "II" marks little-endian order, 42 is the TIFF magic number, and the first directory starts
    // at offset 8.
    std::string bytes("II*\0\x08\0\0\0", 8);
    auto put16 = [&](guint32 value) { bytes += {char(value & 0xff), char(value >> 8)}; };
    auto put32 = [&](guint32 value) {
        put16(value & 0xffff);
        put16(value >> 16);
    };
    // 8 bytes of header, a 2-byte count, 9 entries of 12 bytes and a 4-byte next offset make 122.
    // The three 16-bit sample sizes take 122 to 127, so the samples start at 128.
    const guint32 samples_at = 128;
    // Three 16-bit samples give 6 bytes a pixel: 13 x 11 gives 858 bytes, in one strip of the
    // whole height.
    const guint32 size = guint32(width * height * 6);
    // Tag, type (3 SHORT, 4 LONG), count, value (or where the three sample sizes are).
    const guint32 entries[][4] = {{256, 3, 1, guint32(width)}, {257, 3, 1, guint32(height)}, {258, 3, 3, 122},
                                  {259, 3, 1, 1},           {262, 3, 1, 2},             {273, 4, 1, samples_at},
                                  {277, 3, 1, 3},           {278, 3, 1, guint32(height)}, {279, 4, 1, size}};
    // Nine entries in ascending tag order. Compression is 1 (none), photometric is 2 (RGB), there
    // are 3 samples a pixel, and one strip holds every row.
    put16(9);
    for (const auto &entry : entries) {
        put16(entry[0]);
        put16(entry[1]);
        put32(entry[2]);
        put32(entry[3]);
    }
    // A next-directory offset of 0 ends the chain. The three sample sizes the 258 entry points at
    // follow at 122.
    put32(0);
    put16(16), put16(16), put16(16);
    // size / 2 samples of 16 bits each, varied by multiplying the index and keeping the high half.
    for (guint32 i = 0; i < size / 2; ++i)
        put16(i * 2654435761u >> 16);
    write_text(file, bytes);
    return file;
}

TEST(Integrity, SixteenBitInputIsNotedOnceAndNotAnError)
{
    ScratchFolder scratch;
    write_png_form(scratch.path("deep.png"), 13, 11, PngForm::rgb16);
    write_16_bit_tiff(scratch.path("deep.tif"), 13, 11);
    // A maximum of 65535 makes each PPM sample two bytes, so 13 x 11 pixels x 3 samples x 2 = 858
    // bytes follow.
    std::string ppm = "P6\n# two bytes a sample\n13 11\n65535\n";
    for (int i = 0; i < 13 * 11 * 6; ++i)
        ppm += char(i * 37);
    write_text(scratch.path("deep.ppm"), ppm);
    for (const char *name : {"deep.png", "deep.tif", "deep.ppm"}) {
        const RunResult run = run_retouch({scratch.path(name), "-o", scratch.path("out.png"), "--overwrite"});
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        // 16-bit input succeeds with status 0 and exactly one line, the reduction note, which
        // --quiet then removes.
        ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(std::string(name) + ": 16-bit samples are reduced to 8 bits"), std::string::npos)
            << run.err;
        EXPECT_EQ(run_retouch({scratch.path(name), "-o", scratch.path("out.png"), "--overwrite", "--quiet"}).err, "");
    }
}

TEST(Integrity, ABatchNeverReplacesAnotherOfItsInputs)
{
    struct Case {
        Names inputs;
        std::string link; // "name>target": a symbolic link made first
        Names options;
        std::string refused; // the input whose output would replace another input
    };
    // First two cases: a.jpg's output a.png would replace the input a.png, whichever comes first.
    // Third case: photo.jpg's output photo.png is a link to the input shown.png. Fourth case:
    // a.jpg's selection pattern names the input a-skin.png.
    const Case cases[] = {
        {{"a.jpg", "a.png"}, "", {"-o", "%d/%s.png", "--overwrite"}, "a.jpg"},
        {{"a.png", "a.jpg"}, "", {"-o", "%d/%s.png", "--overwrite"}, "a.jpg"},
        {{"photo.jpg", "shown.png"}, "photo.png>shown.png", {"-o", "%d/%s.png", "--overwrite"}, "photo.jpg"},
        {{"a.jpg", "a-skin.png"}, "", {"--selection", "%d/%s-skin.png", "--overwrite"}, "a.jpg"},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        Names arguments;
        for (const std::string &input : c.inputs) {
            // Inputs ending in .jpg are saved as JPEG and the rest as PNG, so a PNG input under
            // "%d/%s.png" is its own output.
            const bool jpeg = g_str_has_suffix(input.c_str(), ".jpg");
            save_picture(make_photo(20, 16).get(), scratch.path(input), jpeg ? "jpeg" : "png");
            arguments.push_back(scratch.path(input));
        }
        if (!c.link.empty()) {
            const std::size_t arrow = c.link.find('>');
            // The link target is relative, so it resolves inside the scratch folder; the name
            // before '>' becomes the link.
            ASSERT_EQ(symlink(c.link.substr(arrow + 1).c_str(), scratch.path(c.link.substr(0, arrow)).c_str()), 0);
        }
        std::map<std::string, std::string> before;
        for (const std::string &input : c.inputs)
            before[input] = file_contents(scratch.path(input));
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult run = run_retouch(arguments);
        EXPECT_EQ(run.status, 1) << c.refused;
        ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("lumivell-retouch: " + scratch.path(c.refused) + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("is also the input"), std::string::npos) << run.err;
        for (const std::string &input : c.inputs) {
            // A PNG input's own output replaces it, as asked; every other input stays as it was.
            const bool own_output = input != c.refused && g_str_has_suffix(input.c_str(), ".png") &&
                                    !g_str_has_suffix(input.c_str(), "-skin.png");
            EXPECT_EQ(file_contents(scratch.path(input)) == before[input], !own_output) << input;
        }
    }
}

TEST(Integrity, ASelectionNamingItsOwnInputIsRefused)
{
    ScratchFolder scratch;
    save_picture(make_photo(20, 16).get(), scratch.path("photo.png"));
    const std::string before = file_contents(scratch.path("photo.png"));
    const RunResult run =
        run_retouch({scratch.path("photo.png"), "--selection", "%d/%s.png", "-o", "%d/%s.bmp", "--overwrite"});
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.error_lines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("is also the input"), std::string::npos) << run.err;
    EXPECT_EQ(file_contents(scratch.path("photo.png")), before);
    EXPECT_EQ(scratch.names(), Names{"photo.png"});
}

// A photograph replaced by its own retouch keeps its other hard links, which name the new
// picture, and loses nothing on the way: its EXIF is read before it is replaced.
TEST(Integrity, AHardLinkedPhotographIsReplacedWhole)
{
    ScratchFolder scratch;
    const std::string photo = scratch.path("photo.jpg");
    save_picture(make_photo(64, 48).get(), photo, "jpeg");
    // The second name is made before the run, so it must still share the file with photo.jpg
    // afterwards.
    ASSERT_EQ(link(photo.c_str(), scratch.path("second-name.jpg").c_str()), 0);
    const RunResult run = run_retouch({photo, "-o", photo, "--overwrite"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string replaced = file_contents(photo);
    EXPECT_EQ(file_contents(scratch.path("second-name.jpg")), replaced);
    EXPECT_EQ(format_of(photo), "jpeg");
    EXPECT_EQ(gdk_pixbuf_get_width(read_picture(photo).get()), 64);
    // Only the two names remain, so the replacement left no temporary file beside them.
    EXPECT_EQ(scratch.names(), (Names{"photo.jpg", "second-name.jpg"}));
}

// A small file system of its own, mounted for the test: only root may, elsewhere it is skipped.
struct SmallFileSystem {
    std::string folder;
    bool mounted = false;

    explicit SmallFileSystem(const std::string &where) : folder(where)
    {
        // mkdir's result is not checked: a failed mount is what marks the test as skipped.
        g_mkdir(folder.c_str(), 0700);
        // A 256 kB tmpfs fills in a few dozen 4 kB blocks, and mount fails without root, which
        // clears `mounted`.
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            umount2(folder.c_str(), MNT_DETACH);
    }
    // Fills what is left with a file of its own.
    void fill() const
    {
        std::FILE *filler = g_fopen((folder + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        // Each block is flushed at once, so the loop stops at the first short write or failed
        // flush, when the file system is full.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
};

// On a full disk the photograph being replaced keeps its bytes, with and without other hard
// links, and nothing else is left behind.
TEST(Integrity, AFullDiskLeavesTheReplacedPhotographAsItWas)
{
    ScratchFolder scratch;
    const SmallFileSystem small(scratch.path("small"));
    if (!small.mounted)
        GTEST_SKIP() << "cannot mount a small file system here (not root)";
    const std::string photo = small.folder + "/photo.jpg";
    const std::string linked = small.folder + "/linked.jpg";
    const PixbufPtr picture = make_photo(320, 240);
    save_picture(picture.get(), photo, "jpeg");
    // Both files come from one picture with one encoder, so `before` serves for each of them; only
    // linked.jpg gets a second name.
    save_picture(picture.get(), linked, "jpeg");
    ASSERT_EQ(link(linked.c_str(), (small.folder + "/second-name.jpg").c_str()), 0);
    const std::string before = file_contents(photo);
    // The disk is filled only after the inputs are written, so the retouched output has no room.
    small.fill();
    for (const std::string &input : {photo, linked}) {
        // At quality 100 the retouch is larger than the photograph.
        const RunResult run = run_retouch({input, "-o", input, "--overwrite", "--quality", "100"});
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_NE(run.err.find("space"), std::string::npos) << run.err;
        EXPECT_EQ(file_contents(input), before) << input;
    }
    EXPECT_EQ(file_contents(small.folder + "/second-name.jpg"), before);
    // Listing the small file system itself shows any temporary file the failed runs might have
    // left.
    EXPECT_EQ(sorted_names(small.folder), (Names{"filler", "linked.jpg", "photo.jpg", "second-name.jpg"}));
}

TEST(Integrity, APicturesOutputsAreWrittenTogetherOrNotAtAll)
{
    ScratchFolder scratch;
    save_picture(make_photo(20, 16).get(), scratch.path("in.png"));
    // The selection goes into a folder that does not exist, so of the two outputs only the default
    // one could be written.
    const Names options = {"--selection", "%d/no-such-folder/%s-skin.png"};
    const RunResult fresh = run_retouch({scratch.path("in.png"), options[0], options[1]});
    EXPECT_EQ(fresh.status, 1);
    ASSERT_EQ(fresh.error_lines().size(), 1u) << fresh.err;
    EXPECT_NE(fresh.err.find("no-such-folder"), std::string::npos);
    EXPECT_EQ(scratch.names(), Names{"in.png"});

    // An old default output, which --overwrite may replace, must still hold its text after the
    // selection fails.
    write_text(scratch.path("in-retouched.png"), "old output");
    const RunResult replacing = run_retouch({scratch.path("in.png"), options[0], options[1], "--overwrite"});
    EXPECT_EQ(replacing.status, 1);
    EXPECT_EQ(file_contents(scratch.path("in-retouched.png")), "old output");
    EXPECT_EQ(scratch.names(), (Names{"in-retouched.png", "in.png"}));
}

TEST(Integrity, ReplacedOutputsKeepTheirModeLinksAndLongNames)
{
    ScratchFolder scratch;
    save_picture(make_photo(20, 16).get(), scratch.path("in.png"));
    write_text(scratch.path("private.png"), "old");
    // The permission bits 0600 must survive the file being replaced.
    g_chmod(scratch.path("private.png").c_str(), 0600);
    // link.png points at private.png, so the second run writes through the link and the link must
    // stay a link.
    ASSERT_EQ(symlink("private.png", scratch.path("link.png").c_str()), 0);
    for (const char *output : {"private.png", "link.png"}) {
        const RunResult run = run_retouch({scratch.path("in.png"), "-o", scratch.path(output), "--overwrite"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    GStatBuf info;
    ASSERT_EQ(g_lstat(scratch.path("private.png").c_str(), &info), 0);
    // 07777 keeps the permission bits together with setuid, setgid and sticky, so any change among
    // them shows.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(g_lstat(scratch.path("link.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // private.png now holds the run made through the link, whose pixels must equal a direct
    // retouch of the same 20 x 16 photo.
    EXPECT_TRUE(same_pixels(retouch_directly(make_photo(20, 16).get(), {}).get(),
                            read_picture(scratch.path("private.png")).get()));

    // The longest name the folder allows, less 4 for ".png": with a limit of 255 that is 251 'n's,
    // so the output name uses all 255.
    const std::string longest(std::size_t(pathconf(scratch.folder().c_str(), _PC_NAME_MAX)) - 4, 'n');
    // The first run writes the long name and the second replaces it with --overwrite.
    for (const char *overwrite : {"", "--overwrite"}) {
        Names arguments = {scratch.path("in.png"), "-o", scratch.path(longest + ".png")};
        if (*overwrite)
            arguments.push_back(overwrite);
        const RunResult run = run_retouch(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(scratch.names(), (Names{"in.png", "link.png", longest + ".png", "private.png"}));
}

// A link into a folder that is not there is said as such, with --overwrite or without.
TEST(Integrity, OutputLinkIntoAMissingFolderIsSaidPlainly)
{
    ScratchFolder scratch;
    save_picture(make_photo(20, 16).get(), scratch.path("in.png"));
    ASSERT_EQ(symlink("gone/out.png", scratch.path("link.png").c_str()), 0);
    // --quiet only stands in an argument's place, so the message must be the same with and without
    // --overwrite.
    for (const char *overwrite : {"--quiet", "--overwrite"}) {
        const RunResult run = run_retouch({scratch.path("in.png"), "-o", scratch.path("link.png"), overwrite});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("link.png: is a symbolic link to '" + scratch.path("gone/out.png") +
                               "', whose folder '" + scratch.path("gone") + "' does not exist"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(scratch.names(), (Names{"in.png", "link.png"}));
}

// As from an interactive shell: whoever runs the tests may have these signals ignored.
void default_signals(gpointer)
{
    // This runs in the child before the program starts, so the signals the test sends act as they
    // would from a shell.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        signal(signal_number, SIG_DFL);
}

// Starts lumivell-retouch without waiting for it; with `error_pipe` its standard error goes to a
// pipe whose reading end is handed back there.
GPid start_retouch(const Names &arguments, int *error_pipe = nullptr)
{
    std::vector<char *> argv = {const_cast<char *>(LUMIVELL_RETOUCH)};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    GError *error = nullptr;
    // DO_NOT_REAP_CHILD keeps the pid valid for waitpid. Without a pipe, standard error goes to
    // /dev/null so that the test's output stays quiet.
    const GSpawnFlags flags =
        GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | (error_pipe ? 0 : G_SPAWN_STDERR_TO_DEV_NULL));
    // Standard input and output are inherited; only standard error may go to a pipe.
    EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, flags, default_signals, nullptr, &pid,
                                         nullptr, nullptr, error_pipe, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    return pid;
}

bool has_name_starting(const ScratchFolder &scratch, char first, const std::string &except)
{
    // Names are compared by their first byte, so the one planted hidden file can be left out as
    // `except`.
    for (const std::string &name : scratch.names())
        if (name[0] == first && name != except)
            return true;
    return false;
}

// Six photographs whose outputs, uncompressed, take a while to write, each with its selection.
Names slow_batch(const ScratchFolder &scratch, const Names &options)
{
    Names arguments;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "photo" + std::to_string(i) + ".png";
        // 1200 x 900 pixels give about 3.2 MB of uncompressed BMP per output, long enough for a
        // signal to land mid-write.
        save_picture(make_photo(1200, 900).get(), scratch.path(name));
        arguments.push_back(scratch.path(name));
    }
    arguments.insert(arguments.end(), {"-o", "%d/%s-out.bmp", "--selection", "%d/%s-selection.png"});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

// Waits for the process and checks what an interrupted batch leaves: status 128 + the signal,
// no temporary file, whole outputs, each picture with its selection.
void expect_interrupted_batch(GPid pid, int signal_number, const ScratchFolder &scratch)
{
    int status = 0;
    // The child was not reaped, so waitpid collects it here and g_spawn_close_pid releases the
    // pid.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    g_spawn_close_pid(pid);
    // The program must catch the signal, clean up and exit itself: death by the signal would leave
    // WIFEXITED false.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    // Any other name starting with '.' counts as a temporary file.
    EXPECT_FALSE(has_name_starting(scratch, '.', ".unrelated-hidden")) << "a temporary file stayed";
    EXPECT_EQ(file_contents(scratch.path(".unrelated-hidden")), "keep me");
    for (int i = 0; i < 6; ++i) {
        const std::string name = "photo" + std::to_string(i);
        const bool written = g_file_test(scratch.path(name + "-out.bmp").c_str(), G_FILE_TEST_EXISTS);
        EXPECT_EQ(written, g_file_test(scratch.path(name + "-selection.png").c_str(), G_FILE_TEST_EXISTS))
            << name << ": a picture and its selection go together";
        if (written) {
            // Height 900 shows the output was written whole and not cut off.
            EXPECT_EQ(gdk_pixbuf_get_height(read_picture(scratch.path(name + "-out.bmp")).get()), 900) << name;
        }
    }
}

TEST(Integrity, ASignalMidBatchLeavesOnlyWholeFiles)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        ScratchFolder scratch;
        write_text(scratch.path(".unrelated-hidden"), "keep me");
        const GPid pid = start_retouch(slow_batch(scratch, {"-j", "2"}));
        // The signal comes while an output is being written.
        for (int wait = 0; wait < 120000 && !has_name_starting(scratch, '.', ".unrelated-hidden"); ++wait)
            g_usleep(500);
        kill(pid, signal_number);
        expect_interrupted_batch(pid, signal_number, scratch);
    }
}

// Standard error's reader gone (`... 2>&1 | head -c 10`): the batch ends as on SIGPIPE.
TEST(Integrity, LostStandardErrorEndsTheBatchAsSigpipe)
{
    ScratchFolder scratch;
    write_text(scratch.path(".unrelated-hidden"), "keep me");
    int error_pipe = -1;
    const GPid pid = start_retouch(slow_batch(scratch, {"-j", "2", "--progress"}), &error_pipe);
    // The reading end is closed at once, so the first progress line written meets a pipe with no
    // reader, as SIGPIPE or EPIPE.
    close(error_pipe);
    expect_interrupted_batch(pid, SIGPIPE, scratch);
}

TEST(Integrity, LinesShowNamesInUtf8WithoutControlCharacters)
{
    ScratchFolder scratch;
    const std::string escape = scratch.path("red\x1b[31mname.png");
    const std::string broken = scratch.path("line\nbreak.png");
    save_picture(make_photo(8, 8).get(), escape);
    save_picture(make_photo(8, 8).get(), broken);
    // The third name is never created, which gives the one failure. Its 0xE9 byte on its own is
    // not valid UTF-8, so the output shows it some other way.
    const RunResult run = run_retouch({escape, broken, scratch.path("caf\xe9.png"), "--progress", "-j", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    // With -j 1 and --progress, each of the three inputs gets a progress line, and the missing one
    // adds a failure line.
    EXPECT_EQ(run.error_lines().size(), 4u) << "three progress lines and one failure: " << run.err;
    EXPECT_TRUE(g_utf8_validate(run.err.c_str(), gssize(run.err.size()), nullptr)) << run.err;
    // The escape byte and the line break each show as '?', so one name stays on one line.
    EXPECT_NE(run.err.find("red?[31mname.png"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("line?break.png"), std::string::npos) << run.err;
}

} // namespace
