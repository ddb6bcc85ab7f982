// What a retouched picture carries over from its photograph: the colour profile (PNG, JPEG and
// TIFF outputs), through exiv2 the EXIF of a JPEG or PNG photograph (JPEG and PNG outputs) and the
// XMP of a JPEG photograph (JPEG outputs).  A block that cannot be read or written again is left
// out with a note; the picture is written all the same.  Both front ends that write full-size
// pictures encode them here.
#pragma once

#include <string>
#include <vector>

#include "files/picture_rows.h"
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

// Encodes the retouched picture with what it carries over into `sink`, as the encoder produces it
// (a JPEG that gets EXIF, XMP or a profile is encoded whole first).  JPEG and PNG are encoded in
// rows (picture_rows.h), other types by GdkPixbuf's savers.  What is left out is added to `notes`,
// as by embed_metadata.  False with `error` set on failure, `failed_step` telling whether the
// encoder (or the sink) or the metadata failed.
bool write_retouched_picture(const GdkPixbuf *retouched, const RetouchedOutput &output, const ByteSink &sink,
                             EncodeStep &failed_step, std::vector<std::string> &notes, GError **error);

// True for the types encoded in rows: "jpeg" and "png".
inline bool encoded_in_rows(const std::string &type)
{
    return type == "jpeg" || type == "png";
}

// Encodes a picture into `sink`; false with `error` set.
using PictureEncoder = std::function<bool(const ByteSink &sink, GError **error)>;

// The encoder of a picture of the output's type ("jpeg" or "png") whose rows are pulled as it
// encodes them.
PictureEncoder rows_encoder(const RowPull &next_row, int width, int height, int channels,
                            const RetouchedOutput &output);

// write_retouched_picture for a picture the encoder produces.
bool write_encoded_picture(const PictureEncoder &encode, const RetouchedOutput &output, const ByteSink &sink,
                           EncodeStep &failed_step, std::vector<std::string> &notes, GError **error);
