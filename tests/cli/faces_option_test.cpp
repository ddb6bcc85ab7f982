// lumivell-retouch --faces: the sample photograph's face guides its selection, in full and with
// --preview; a picture without a face is written byte for byte as without the option.
#include <string>

#include "cli_fixtures.h"

namespace {

std::string file_bytes(const std::string &file)
{
    gchar *bytes = nullptr;
    gsize size = 0;
    EXPECT_TRUE(g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) << file;
    std::string contents(bytes ? bytes : "", size);
    g_free(bytes);
    return contents;
}

// Pixels of a selection picture in rows top .. bottom - 1 selected at all: near the eyes, brows and
// lips the faces keep out, the selection is only partly there.
int selected_in_rows(const GdkPixbuf *selection, int top, int bottom)
{
    int selected = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(selection); ++x)
            selected += get_pixel(selection, x, y).r > 0;
    return selected;
}

TEST(FacesOption, TheSamplesFaceTakesTheSuitOutOfTheSelection)
{
    ScratchFolder scratch;
    for (const char *faces : {"", "--faces"}) {
        std::vector<std::string> arguments = {LUMIVELL_SAMPLE_PICTURE, "-o",
                                              scratch.path(std::string("out") + faces + ".png"), "--selection",
                                              scratch.path(std::string("sel") + faces + ".png")};
        if (*faces)
            arguments.push_back(faces);
        const RunResult run = run_retouch(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    PixbufPtr plain = read_picture(scratch.path("sel.png"));
    PixbufPtr guided = read_picture(scratch.path("sel--faces.png"));
    // The suit fills the lower half; the face lies between rows 65 and 162, where the faces' model
    // also takes the hair beside the temples out.
    EXPECT_LT(selected_in_rows(guided.get(), 256, 512), selected_in_rows(plain.get(), 256, 512) / 2);
    EXPECT_GT(selected_in_rows(guided.get(), 65, 162), selected_in_rows(plain.get(), 65, 162) * 85 / 100);
    PixbufPtr sample = read_picture(LUMIVELL_SAMPLE_PICTURE);
    PixbufPtr written = read_picture(scratch.path("out--faces.png"));
    Retouch settings;
    settings.faces = true;
    EXPECT_TRUE(same_pixels(retouch_directly(sample.get(), settings).get(), written.get()));
}

TEST(FacesOption, WithoutAFaceTheOutputIsTheSameFile)
{
    ScratchFolder scratch;
    PixbufPtr photo = make_photo(160, 120, false);
    save_picture(photo.get(), scratch.path("in.png"));
    for (const char *preview : {"", "--preview"})
        for (const char *faces : {"", "--faces"}) {
            std::vector<std::string> arguments = {scratch.path("in.png"), "-o",
                                                  scratch.path(std::string("out") + preview + faces + ".png")};
            for (const char *option : {preview, faces})
                if (*option)
                    arguments.push_back(option);
            ASSERT_EQ(run_retouch(arguments).status, 0);
        }
    EXPECT_EQ(file_bytes(scratch.path("out.png")), file_bytes(scratch.path("out--faces.png")));
    EXPECT_EQ(file_bytes(scratch.path("out--preview.png")), file_bytes(scratch.path("out--preview--faces.png")));
}

TEST(FacesOption, PreviewFindsTheFaceInTheWorkingCopy)
{
    ScratchFolder scratch;
    for (const char *faces : {"", "--faces"}) {
        std::vector<std::string> arguments = {LUMIVELL_SAMPLE_PICTURE, "--preview", "-o",
                                              scratch.path(std::string("out") + faces + ".png")};
        if (*faces)
            arguments.push_back(faces);
        ASSERT_EQ(run_retouch(arguments).status, 0);
    }
    EXPECT_NE(file_bytes(scratch.path("out.png")), file_bytes(scratch.path("out--faces.png")));
}

} // namespace
