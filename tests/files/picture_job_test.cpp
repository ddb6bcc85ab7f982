// One picture job: a picture streamed in rows gives the bytes of the same picture retouched whole,
// whether given (turned, with masks, with its selection, with alpha flattened into a JPEG) or read
// from its file upright; a cancel while it streams leaves the folder as it was.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "files/full_size_export.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace {

// A mask white over one corner of a picture of the given proportions, at a quarter of its size.
PixbufPtr corner_mask(int width, int height, bool top_left)
{
    PixbufPtr mask = make_plain(width / 4, height / 4, 0x000000ff);
    const int x = top_left ? 0 : width / 8;
    const int y = top_left ? 0 : height / 8;
    gdk_pixbuf_fill(PixbufPtr(gdk_pixbuf_new_subpixbuf(mask.get(), x, y, width / 8, height / 8)).get(),
                    0xffffffff);
    return mask;
}

PictureJobResult run(PictureJob &job, bool in_rows)
{
    job.streams = in_rows;
    GError *error = nullptr;
    const PictureJobResult result = run_picture_job(job, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    g_clear_error(&error);
    return result;
}

TEST(PictureJob, AGivenPictureStreamedGivesTheBytesOfTheWholeRetouch)
{
    struct Case {
        const char *type;
        bool has_alpha;
        int quarter_turns;
        bool masks;
        bool selection = false;
    };
    const Case cases[] = {
        {"png", false, 0, false},      {"jpeg", false, 1, true}, {"png", true, 2, true},
        {"png", false, 3, true},       {"jpeg", false, 0, true}, {"png", false, 0, false, true},
        {"jpeg", true, 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.has_alpha ? " with alpha" : "") + ", " +
                     std::to_string(c.quarter_turns) + " turns" + (c.masks ? ", masks" : "") +
                     (c.selection ? ", selection" : ""));
        ScratchFolder scratch;
        PictureJob job;
        job.picture = c.has_alpha ? make_cut_out(160, 120, 0x10e020) : make_photo(160, 120);
        job.quarter_turns = c.quarter_turns;
        if (c.masks) {
            job.add_mask = corner_mask(160, 120, true);
            job.remove_mask = corner_mask(160, 120, false);
        }
        job.format.type = c.type;
        job.retouch.threads = 2;
        std::string bytes[2];
        std::string selections[2];
        for (const bool in_rows : {false, true}) {
            job.output = scratch.path(in_rows ? "rows" : "whole");
            if (c.selection)
                job.selection = scratch.path(in_rows ? "rows-selection.png" : "whole-selection.png");
            const PictureJobResult result = run(job, in_rows);
            EXPECT_EQ(result.end, JobEnd::written);
            EXPECT_EQ(result.flattened, c.has_alpha && std::string(c.type) == "jpeg");
            bytes[in_rows] = file_contents(job.output);
            if (c.selection)
                selections[in_rows] = file_contents(job.selection);
        }
        EXPECT_GT(bytes[0].size(), 100u);
        EXPECT_EQ(bytes[0], bytes[1]);
        EXPECT_EQ(selections[0], selections[1]);
        if (c.selection) {
            EXPECT_GT(selections[0].size(), 50u);
        }
    }
}

// A JPEG stored turned (EXIF orientation 6) is read upright and retouched whole, as the picture
// it shows; one upright as stored streams from its file.  Both give the pixels of the picture
// given upright.
TEST(PictureJob, AFileIsRetouchedAsItsUprightPicture)
{
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE(orientation);
        ScratchFolder scratch;
        const std::string file = scratch.path("photo.jpg");
        save_picture(make_photo(90, 60).get(), file, "jpeg");
        auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        image->writeMetadata();
        UprightPicture read = read_upright_picture(file, DEFAULT_MAX_MEGAPIXELS);
        ASSERT_EQ(read.read.status, ReadStatus::complete);
        EXPECT_EQ(read.orientation, orientation);
        ASSERT_EQ(gdk_pixbuf_get_width(read.upright.get()), orientation == 1 ? 90 : 60);

        PictureJob from_file;
        from_file.input = file;
        from_file.output = scratch.path("from-file.png");
        from_file.format.type = "png";
        PictureJob given;
        given.picture = std::move(read.upright);
        given.output = scratch.path("given.png");
        given.format.type = "png";
        EXPECT_EQ(run(from_file, true).end, JobEnd::written);
        EXPECT_EQ(run(given, false).end, JobEnd::written);
        EXPECT_TRUE(same_pixels(read_picture(given.output).get(), read_picture(from_file.output).get()));
    }
}

TEST(PictureJob, AFileThatCannotBeReadSaysWhyAndWritesNothing)
{
    ScratchFolder scratch;
    write_text(scratch.path("cut.png"), std::string("\x89PNG\r\n\x1a\n", 8));
    for (const char *name : {"missing.png", "cut.png"}) {
        PictureJob job;
        job.input = scratch.path(name);
        job.output = scratch.path("out.png");
        job.format.type = "png";
        const PictureJobResult result = run(job, true);
        EXPECT_EQ(result.end, JobEnd::unreadable) << name;
        EXPECT_NE(result.read_status, ReadStatus::complete) << name;
        EXPECT_FALSE(result.problem.empty()) << name;
    }
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"cut.png"});
}

// A cancel while the picture streams into its file (the temporary file is there from the start)
// leaves nothing new, and the file it would replace as it was.
TEST(FullSizeExport, CancelWhileStreamingLeavesTheFolderAsItWas)
{
    for (const bool replacing : {false, true}) {
        ScratchFolder scratch;
        FullSizeExport exported;
        PictureJob &job = exported.picture_job;
        job.picture = make_photo(600, 400);
        job.output = scratch.path("exported.png");
        job.format.type = "png";
        job.retouch.threads = 1;
        if (replacing)
            write_text(job.output, "old contents");
        const std::vector<std::string> before = scratch.names();
        bool file_seen = false;
        auto progress = [&](double) {
            file_seen = file_seen || scratch.names() != before;
            return !file_seen;
        };
        GError *error = nullptr;
        EXPECT_EQ(export_full_size(exported, progress, &error).end, ExportEnd::cancelled) << replacing;
        EXPECT_EQ(error, nullptr) << error->message;
        g_clear_error(&error);
        EXPECT_TRUE(file_seen) << replacing;
        EXPECT_EQ(scratch.names(), before) << replacing;
        if (replacing) {
            EXPECT_EQ(file_contents(job.output), "old contents");
        }
    }
}

} // namespace
