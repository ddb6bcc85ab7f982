// Colour profiles that no longer fit the pixels: GdkPixbuf hands out RGB pixels for every
// picture, also for a CMYK JPEG (through a naive formula) and a grey one, together with the
// file's own CMYK or grey profile.  Little CMS turns such pixels into sRGB through that profile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <lcms2.h>

#include "files/stored_picture.h"

// Brings the picture read from `file` (in the reader's `format`, e.g. "jpeg") into sRGB when
// `icc_profile` (base64, as the reader gives it) describes CMYK or grey colours: a CMYK JPEG is
// decoded again as CMYK and converted row by row, grey pixels are converted from their grey
// level.  Returns the profile that still describes the pixels: an RGB profile as it stands, ""
// for any other.  A profile that cannot be read or used, or whose colours are not the `stored`
// ones (a grey profile on RGB pixels, ...), adds a note and leaves the pixels as read.
std::string convert_to_srgb(const std::string &file, const std::string &format, GdkPixbuf *picture,
                            const std::string &icc_profile, StoredColours stored,
                            std::vector<std::string> &notes);

// Sets `icc_profile` to the ICC profile as base64 when it describes RGB colours, the profile a
// file read in rows keeps; false for a profile of another colour space or one that cannot be read.
bool rgb_profile(const void *icc, std::size_t size, std::string &icc_profile);

// A Little CMS transform, deleted with its owner.
struct TransformDelete {
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};
using TransformPtr = std::unique_ptr<void, TransformDelete>;

// Rows of grey or CMYK samples brought into sRGB through their own profile one at a time, as
// convert_to_srgb brings a whole picture: for a picture read in rows.
class RowsToSrgb {
  public:
    // Takes the ICC profile: `colours` must be the profile's own (grey or CMYK).  The samples are
    // `sample_type` (TYPE_GRAY_8, TYPE_GRAYA_8, TYPE_CMYK_8 or TYPE_CMYK_8_REV), `width` of them a
    // row; the rows made are RGB, with the grey samples' alpha when they have it.  False when the
    // profile is another's or no transform can be made.
    bool start(const void *icc, std::size_t size, StoredColours colours, cmsUInt32Number sample_type,
               int width);
    bool started() const { return transform_ != nullptr; }
    // Where the next row's samples go.
    guchar *samples() { return samples_.data(); }
    // The samples as an RGB or RGBA row of `width` pixels.
    void convert(guchar *row);

  private:
    TransformPtr transform_;
    std::vector<guchar> samples_;
    std::vector<guchar> levels_; // grey samples without their alpha
    int width_ = 0;
    bool grey_alpha_ = false;
};
