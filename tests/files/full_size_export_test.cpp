// Cancelling a full-size export while its file is encoded and written: the saver stops at the
// next piece it hands over, and the folder is left as it was.
#include <gtest/gtest.h>

#include "files/full_size_export.h"
#include "support/image_fixtures.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace {

// A noisy picture, so that its encoding comes in many pieces.
PixbufPtr noisy_picture()
{
    PixbufPtr picture = new_image(600, 400, false);
    fill_noise(picture.get(), 11);
    return picture;
}

struct Case {
    const char *name;
    const char *type;
    bool with_exif_source; // a JPEG with metadata is encoded whole in memory first
    bool replacing;
};

TEST(FullSizeExport, CancelWhileEncodingLeavesTheFolderAsItWas)
{
    const Case cases[] = {
        {"a new PNG", "png", false, false},
        {"replacing a PNG", "png", false, true},
        {"a new streamed JPEG", "jpeg", false, false},
        {"replacing a JPEG encoded in memory", "jpeg", true, true},
    };
    for (const Case &c : cases) {
        ScratchFolder scratch;
        FullSizeExport exported;
        // Retouched whole, so that the encoding comes after the retouch.
        exported.in_rows = false;
        PictureJob &job = exported.picture_job;
        job.picture = noisy_picture();
        job.output = scratch.path("exported");
        job.format.type = c.type;
        if (c.with_exif_source) {
            job.format.metadata.exif_source = scratch.path("source.jpg");
            save_picture(job.picture.get(), job.format.metadata.exif_source, "jpeg");
        }
        if (c.replacing)
            write_text(job.output, "old contents");
        const std::vector<std::string> before = scratch.names();

        // The cancel comes once the file is being written (a temporary file has appeared); it must
        // be seen while the saver still hands over pieces, not only once it has finished.
        double cancelled_at = -1;
        int asked_after_cancel = 0;
        auto progress = [&](double done) {
            if (cancelled_at >= 0)
                ++asked_after_cancel;
            else if (scratch.names() != before)
                cancelled_at = done;
            return cancelled_at < 0;
        };
        GError *error = nullptr;
        EXPECT_EQ(export_full_size(exported, progress, &error).end, ExportEnd::cancelled) << c.name;
        EXPECT_EQ(error, nullptr) << c.name << ": " << error->message;
        g_clear_error(&error);
        EXPECT_EQ(cancelled_at, EXPORT_RETOUCHED) << c.name << ": the cancel was not seen while encoding";
        EXPECT_EQ(asked_after_cancel, 0) << c.name << ": the saver went on after the cancel";
        EXPECT_EQ(scratch.names(), before) << c.name;
        if (c.replacing) {
            EXPECT_EQ(file_contents(job.output), "old contents") << c.name;
        }
    }
}

TEST(FullSizeExport, WithoutCancelTheFileIsWrittenWhole)
{
    ScratchFolder scratch;
    FullSizeExport exported;
    PictureJob &job = exported.picture_job;
    job.picture = noisy_picture();
    job.output = scratch.path("exported.png");
    job.format.type = "png";
    write_text(job.output, "old contents");
    GError *error = nullptr;
    EXPECT_EQ(export_full_size(exported, [](double) { return true; }, &error).end, ExportEnd::written);
    EXPECT_EQ(error, nullptr);
    g_clear_error(&error);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"exported.png"});
    PixbufPtr written = read_picture(job.output);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(written.get()), 600);
    EXPECT_EQ(gdk_pixbuf_get_height(written.get()), 400);
}

} // namespace
