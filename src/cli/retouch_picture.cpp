#include "cli/retouch_picture.h"

#include "cli/messages.h"
#include "cli/metadata.h"
#include "cli/selection_image.h"
#include "engine/full_retouch.h"
#include "engine/preview.h"
#include "engine/save_image.h"

namespace {

// The canvas buffer the window's loader fits a picture to.
constexpr int PREVIEW_DISPLAY_WIDTH = 640;
constexpr int PREVIEW_DISPLAY_HEIGHT = 480;

bool failed(const std::string &file, GError *error)
{
    const bool exists = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_EXIST);
    print_error(file + ": " + error->message + (exists ? " (--overwrite replaces it)" : ""));
    g_error_free(error);
    return false;
}

// The picture as the batch sees it: turned upright by its EXIF orientation unless it is read as
// the window reads it (--preview).  Null after printing why it cannot be read.  The colour
// profile, if wanted, is taken before the turn, which keeps no options.
PixbufPtr read_picture(const std::string &file, bool upright, std::string *icc_profile = nullptr)
{
    if (g_file_test(file.c_str(), G_FILE_TEST_IS_DIR)) {
        print_error(file + ": is a folder, not a picture");
        return nullptr;
    }
    GError *error = nullptr;
    PixbufPtr picture(gdk_pixbuf_new_from_file(file.c_str(), &error));
    if (!picture) {
        failed(file, error);
        return nullptr;
    }
    const gchar *profile = gdk_pixbuf_get_option(picture.get(), "icc-profile");
    if (icc_profile && profile)
        *icc_profile = profile;
    if (upright)
        picture.reset(gdk_pixbuf_apply_embedded_orientation(picture.get()));
    if (!picture)
        print_error(file + ": not enough memory to turn the picture upright");
    return picture;
}

// The working copy: the whole upright picture, or with --preview the window's reduced copy.
PixbufPtr working_copy(const Job &job, const CommandLine &command_line, ParameterValues &values,
                       std::string &icc_profile)
{
    PixbufPtr picture = read_picture(job.input, !command_line.preview, &icc_profile);
    if (!picture)
        return nullptr;
    if (!command_line.preview)
        return picture;
    const PreviewFit fit = fit_preview(gdk_pixbuf_get_width(picture.get()),
                                       gdk_pixbuf_get_height(picture.get()), PREVIEW_DISPLAY_WIDTH,
                                       PREVIEW_DISPLAY_HEIGHT);
    values[std::size_t(ParameterId::speed_up)] = fit.speed_up;
    return scale_to_working_size(picture.get(), fit.speed_up);
}

std::vector<SaveOption> save_options(const std::string &type, const CommandLine &command_line,
                                     const std::string &icc_profile)
{
    std::vector<SaveOption> options;
    if (type == "jpeg")
        options.push_back({"quality", std::to_string(command_line.quality)});
    // PNG and JPEG get their profile through embed_metadata: GdkPixbuf's PNG saver refuses an RGB
    // profile, and the JPEG's must survive the EXIF being written.
    if (type == "tiff" && !icc_profile.empty() && !command_line.strip)
        options.push_back({"icc-profile", icc_profile});
    return options;
}

bool write_output(const Job &job, const CommandLine &command_line, const GdkPixbuf *retouched,
                  const std::string &icc_profile)
{
    const std::string type = output_type_for_file(job.output.c_str());
    GError *error = nullptr;
    FileData encoded;
    if (!encode_image(retouched, type.c_str(), save_options(type, command_line, icc_profile), encoded,
                      &error))
        return failed(job.output, error);
    PictureMetadata metadata;
    metadata.icc_profile = icc_profile;
    metadata.exif_source = type == "jpeg" ? job.input : "";
    metadata.upright = !command_line.preview;
    metadata.width = gdk_pixbuf_get_width(retouched);
    metadata.height = gdk_pixbuf_get_height(retouched);
    if (!command_line.strip && has_metadata_for(metadata, type) &&
        !embed_metadata(encoded, type, metadata, &error))
        return failed(job.input, error);
    if (!write_file_atomically(job.output.c_str(), encoded.bytes.get(), encoded.size,
                               command_line.overwrite, &error))
        return failed(job.output, error);
    return true;
}

bool write_selection(const GdkPixbuf *picture, const std::vector<guint8> &selection, const std::string &file,
                     bool overwrite)
{
    GError *error = nullptr;
    FileData encoded;
    if (!encode_selection_png(selection, gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture),
                              encoded, &error) ||
        !write_file_atomically(file.c_str(), encoded.bytes.get(), encoded.size, overwrite, &error))
        return failed(file, error);
    return true;
}

} // namespace

bool read_masks(const CommandLine &command_line, Masks &masks)
{
    for (auto [file, mask] : {std::pair{&command_line.add_mask, &masks.add},
                              std::pair{&command_line.remove_mask, &masks.remove}}) {
        if (file->empty())
            continue;
        *mask = read_picture(*file, !command_line.preview);
        if (!*mask)
            return false;
    }
    return true;
}

bool retouch_picture(const Job &job, const CommandLine &command_line, const Masks &masks, FaceFinder *finder)
{
    ReportingFor reporting(job.input);
    if (!job.conflict.empty()) {
        print_error(job.input + ": " + job.conflict);
        return false;
    }
    FullRetouchRequest request;
    request.values = command_line.parameters;
    std::string icc_profile;
    PixbufPtr working = working_copy(job, command_line, request.values, icc_profile);
    if (!working)
        return false;
    request.picture = working.get();
    request.add_mask = masks.add.get();
    request.remove_mask = masks.remove.get();
    request.want_selection = !job.selection.empty();
    const FaceSkinModel faces =
        finder ? learn_picture_skin(*finder, working.get(), builtin_skin_model()) : FaceSkinModel{};
    SkinModel model = builtin_skin_model();
    model.faces = &faces;
    request.model = &model;
    const FullRetouchResult result = retouch_full_picture(request);
    if (!result.ok || reporting.errors_reported() > 0)
        return false;
    return write_output(job, command_line, result.retouched.get(), icc_profile) &&
           (job.selection.empty() ||
            write_selection(working.get(), result.selection, job.selection, command_line.overwrite));
}
