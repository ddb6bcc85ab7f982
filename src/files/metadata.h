// What a retouched picture carries over from its photograph: the colour profile (PNG, JPEG and
// TIFF outputs), through exiv2 the EXIF of a JPEG or PNG photograph (JPEG and PNG outputs) and the
// XMP of a JPEG photograph (JPEG outputs).  A block that cannot be read or written again is left
// out with a note; the picture is written all the same.  Both front ends that write full-size
// pictures encode them here.
#pragma once

#include <string>
#include <vector>

#include "files/save_image.h"

// Readies exiv2 for use from several threads; call once before any other call, and
// stop_metadata once at the end.
void start_metadata();
void stop_metadata();

struct PictureMetadata {
    std::string icc_profile; // base64, as GdkPixbuf gives it; empty for none
    std::string exif_source; // the photograph whose EXIF and XMP to copy, or ""
    bool upright = true;     // the pixels were turned upright: every orientation tag goes, and
                             //   one saying 1 is written where the photograph had one
    int width = 0;           // of the retouched picture
    int height = 0;
};

// True when embed_metadata has something to write into an output of the saver's `type`.
bool has_metadata_for(const PictureMetadata &metadata, const std::string &type);

// Writes the metadata into the encoded picture of the saver's `type`, "png" or "jpeg".  The EXIF
// thumbnail, a picture of the unretouched photograph, is dropped, and the EXIF pixel dimensions
// become the written ones.  What is left out is said in `notes` ("its EXIF cannot be read and is
// left out"), to be shown after the photograph's name.
bool embed_metadata(FileData &encoded, const std::string &type, const PictureMetadata &metadata,
                    std::vector<std::string> &notes, GError **error);

// The JPEG quality a retouched picture is written with unless asked otherwise.
constexpr int DEFAULT_JPEG_QUALITY = 92;

// How a retouched picture is written.
struct RetouchedOutput {
    std::string type;                 // the saver's type: "jpeg", "png", ...
    int quality = DEFAULT_JPEG_QUALITY; // for JPEG
    bool strip = false;               // write no profile, EXIF or XMP
    PictureMetadata metadata;
};

enum class EncodeStep { encoding, metadata };

// Encodes the retouched picture with what it carries over into `sink`, as the saver produces it
// (a JPEG that gets EXIF, XMP or a profile is encoded whole first).  What is left out is added to
// `notes`, as by embed_metadata.  False with `error` set on failure, `failed_step` telling whether
// the saver (or the sink) or the metadata failed.
bool write_retouched_picture(const GdkPixbuf *retouched, const RetouchedOutput &output, const ByteSink &sink,
                             EncodeStep &failed_step, std::vector<std::string> &notes, GError **error);
