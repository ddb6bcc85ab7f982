// Shows the skin selection on photographs, as the window does with "Show Skin Selection".
//
//   draw_skin_overlays [--model FILE] [--faces [--no-landmarks]] [--method classic|natural] OUT_DIR PICTURE...
//
// Each picture becomes the working image at its own size, stage A runs with neutral masks and the
// default threshold, and OUT_DIR/<picture name>.png is the picture with the selection tinted.
// With --faces the picture's skin is learnt from its faces, whose boxes and landmarks are
// outlined, and the features the landmarks outline are kept out of the selection; with
// --no-landmarks the faces are found without them.  --method natural tints the natural method's soft
// selection, as strongly as it is selected.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <glib.h>

#include "reference/whole_picture.h"
#include "retouch/params.h"
#include "labelled_pictures.h"
#include "model_file.h"
#include "method_option.h"
#include "retouch/pipeline.h"
#include "skin/face_detection.h"

namespace {

const char *const TOOL = "draw_skin_overlays";

bool draw_overlay(const std::string &picture_path, const std::string &out_dir, const SkinModel &histograms,
                  FaceFinder *finder, bool natural)
{
    PixbufPtr picture = read_picture(TOOL, picture_path);
    if (!picture)
        return false;
    PixbufPtr shown(gdk_pixbuf_copy(picture.get()));
    ReferencePreview state;
    if (!shown || !set_working_image(state, std::move(picture)))
        return false;
    state.settings = retouch_settings(full_resolution_defaults());
    if (natural)
        state.settings.method = RetouchMethod::natural;
    SkinModel model = histograms;
    const FaceSkinModel faces =
        finder ? learn_picture_skin(*finder, state.working_image.get(), model) : FaceSkinModel{};
    model.faces = &faces;
    if (finder)
        std::printf("%s: %zu faces used, %zu with landmarks\n", picture_path.c_str(), faces.faces.size(),
                    faces.landmarks.size());
    if (!update_skin_selection(state, model))
        return false;
    gdk_pixbuf_composite(state.skin_overlay.get(), shown.get(), 0, 0, state.working_width, state.working_height,
                         0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
    draw_face_outlines(shown.get(), faces.faces, 1.0, 0, 0);
    draw_landmarks(shown.get(), faces.landmarks, 1.0, 0, 0);
    gchar *base = g_path_get_basename(picture_path.c_str());
    const std::string out_path = out_dir + "/" + base + ".png";
    g_free(base);
    return save_png(TOOL, shown.get(), out_path);
}

} // namespace

int main(int argc, char **argv)
{
    gchar *model = nullptr;
    gboolean use_faces = FALSE;
    gboolean no_landmarks = FALSE;
    gchar *method = nullptr;
    const GOptionEntry entries[] = {
        {"method", 0, 0, G_OPTION_ARG_STRING, &method, "the selection of classic (the default) or natural", "M"},
        {"faces", 0, 0, G_OPTION_ARG_NONE, &use_faces, "learn each picture's skin from its faces", nullptr},
        {"no-landmarks", 0, 0, G_OPTION_ARG_NONE, &no_landmarks, "faces without landmarks", nullptr},
        {"model", 0, 0, G_OPTION_ARG_FILENAME, &model, "use the histograms of FILE, not the built-in ones", "FILE"},
        {}};
    GOptionContext *context = g_option_context_new("OUT_DIR PICTURE... - tint the skin selection of pictures");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError *error = nullptr;
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    if (!parsed || argc < 3) {
        std::fprintf(stderr, "%s: %s\n", TOOL, parsed ? "give OUT_DIR and at least one PICTURE" : error->message);
        if (error)
            g_error_free(error);
        g_free(model);
        return 2;
    }
    bool natural = false;
    const bool named = natural_method_named(TOOL, method, natural);
    g_free(method);
    if (!named)
        return 2;
    std::vector<std::uint32_t> model_counts;
    SkinModel skin_model;
    const bool ready = use_model(TOOL, model, model_counts, skin_model);
    g_free(model);
    if (!ready)
        return 1;
    FaceFinderPtr finder =
        use_faces ? open_face_finder(LUMIVELL_FACE_CASCADE, no_landmarks ? "" : LUMIVELL_LANDMARK_MODEL) : nullptr;
    int failed = 0;
    for (int i = 2; i < argc; ++i)
        failed += !draw_overlay(argv[i], argv[1], skin_model, finder.get(), natural);
    return failed ? 1 : 0;
}
