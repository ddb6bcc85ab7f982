/*
 * Gives the tests a reference for comparing against the command line: format_of asks GdkPixbuf
 * what a file's bytes hold, retouch_directly runs the reference preview steps in this process, and
 * run_retouch starts the built program.
 */
#include "cli_fixtures.h"
#include "reference/whole_picture.h"

#include "files/save_image.h"

#include "retouch/params.h"
#include "skin/face_detection.h"
#include "skin/skin_model.h"

std::string format_of(const std::string &file)
{
    GdkPixbufFormat *format = gdk_pixbuf_get_file_info(file.c_str(), nullptr, nullptr);
    // GdkPixbuf finds no format for a missing, empty or unrecognised file; that case maps to "".
    if (!format)
        return "";
    gchar *name = gdk_pixbuf_format_get_name(format);
    std::string result = name;
    g_free(name);
    return result;
}

PixbufPtr retouch_directly(const GdkPixbuf *picture, const Retouch &settings, ProbMap *weights)
{
    ReferencePreview state;
    state.settings =
        retouch_settings({settings.threshold, settings.smoothing, settings.distortion, settings.speed_up});
    // The copy leaves the caller's picture untouched; if the working image is not taken, there is
    // no result.
    if (!set_working_image(state, PixbufPtr(gdk_pixbuf_copy(picture))))
        return nullptr;
    FaceFinderPtr finder = settings.faces ? open_face_finder() : nullptr;
    SkinModel model = builtin_skin_model();
    const FaceSkinModel faces =
        finder ? learn_picture_skin(*finder, state.working_image.get(), model) : FaceSkinModel{};
    // model keeps a pointer to faces, which lives until this function returns and so lasts through
    // both updates below.
    model.faces = &faces;
    update_skin_selection(state, model);
    update_transformed_image(state);
    // The map is moved out, so state keeps none afterwards.
    if (weights)
        *weights = std::move(state.weight_map);
    // The retouch keeps the picture's alpha.
    if (gdk_pixbuf_get_has_alpha(picture))
        return with_alpha_of(state.transformed_image.get(), picture);
    return std::move(state.transformed_image);
}

RunResult run_retouch(const std::vector<std::string> &arguments)
{
    return run_program(LUMIVELL_RETOUCH, arguments);
}
