// Small pictures made by the tests, a scratch folder, and lumivell-retouch run as a user runs it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipeline.h"
#include "support/run_program.h"

// A folder of its own for each test, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string path(const std::string &name) const { return folder_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string folder_;
};

// A deterministic photograph-like picture: smooth gradients, a skin-coloured oval, fine noise.
PixbufPtr make_photo(int width, int height, bool has_alpha);
// Every pixel of the picture in one colour.
PixbufPtr make_plain(int width, int height, guint32 rgba, bool has_alpha);

void save_picture(const GdkPixbuf *picture, const std::string &file, const char *type = "png");
void write_text(const std::string &file, const std::string &text);
PixbufPtr load_picture(const std::string &file);
// The format GdkPixbuf finds in the file's data ("png", "jpeg", ...), or "" for none.
std::string format_of(const std::string &file);

// True when both pictures have the same size, channels and sample values.
::testing::AssertionResult same_pixels(const GdkPixbuf *expected, const GdkPixbuf *actual);

struct Retouch {
    double threshold = 50;
    double smoothing = 10;
    double distortion = 5;
    double speed_up = 1;
};
// The engine's own result for the picture, computed in this process.
PixbufPtr retouch_directly(const GdkPixbuf *picture, const Retouch &settings,
                           ProbMap *weights = nullptr);

// Runs the built lumivell-retouch with these arguments (no shell in between).
RunResult run_retouch(const std::vector<std::string> &arguments);

// PNG files in forms GdkPixbuf converts on reading: grey, 16-bit RGB, palette (from libpng).
enum class PngForm { grey, rgb16, palette };
void write_png_form(const std::string &file, int width, int height, PngForm form);
// A PNG whose header claims width x height pixels and that ends right after the header.
void write_png_header_only(const std::string &file, int width, int height);
