// lumivell-gimp: the skin softening as a GIMP 2.10 filter, Filters > Enhance.
#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include <gegl.h>
#include <libgimp/gimp.h>

#include "core/i18n.h"
#include "core/install_paths.h"
#include "gimp/dialog.h"
#include "gimp/plugin_names.h"
#include "gimp/soften.h"

namespace {

// run-mode, image and drawable come before the controls; Use Faces, the method and the Texture
// follow them.
constexpr int FIXED_ARGUMENTS = 3;

std::string plugin_locale_dir()
{
    return program_file_dir(LUMIVELL_BUILD_LOCALE_DIR, LUMIVELL_PLUG_IN_LOCALE_DIR);
}

// The text, freed.
std::string text_of(gchar *text)
{
    std::string result = text;
    g_free(text);
    return result;
}

// The plug-in's help: the dialog's Help button opens the page installed with it.
void register_help()
{
    const std::string folder = program_file_dir(LUMIVELL_BUILD_HELP_DIR, LUMIVELL_PLUG_IN_HELP_DIR);
    gchar *uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (uri)
        gimp_plugin_help_register(PLUG_IN_HELP_DOMAIN, uri);
    g_free(uri);
}

void query()
{
    std::vector<GimpParamDef> arguments = {
        {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
         const_cast<gchar *>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Input image (unused)")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar *>("drawable"), const_cast<gchar *>("Input drawable")},
    };
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i) {
        const RetouchParameter &parameter = control_parameter(i);
        arguments.push_back({GIMP_PDB_FLOAT, const_cast<gchar *>(parameter.option),
                             const_cast<gchar *>(parameter.option_help)});
    }
    // The switch's help with the values a script passes.
    const std::string use_faces_help =
        "1 to learn the layer's skin colour from the faces in it (Use Faces), 0 not to (the default)";
    arguments.push_back({GIMP_PDB_INT32, const_cast<gchar *>(USE_FACES.option),
                         const_cast<gchar *>(use_faces_help.c_str())});
    const RetouchParameter &method = retouch_parameter(ParameterId::method);
    const std::string method_help =
        "0 for the classic retouch (the default), 1 for the natural one: " + std::string(method.option_help);
    arguments.push_back(
        {GIMP_PDB_INT32, const_cast<gchar *>(method.option), const_cast<gchar *>(method_help.c_str())});
    const RetouchParameter &texture = retouch_parameter(ParameterId::texture);
    arguments.push_back(
        {GIMP_PDB_FLOAT, const_cast<gchar *>(texture.option), const_cast<gchar *>(texture.option_help)});
    gimp_plugin_domain_register(LUMIVELL_DOMAIN, plugin_locale_dir().c_str());
    gimp_install_procedure(PLUG_IN_PROCEDURE, N_("Soften the skin in a portrait"),
                           "Finds the skin with a colour model and smooths it, changing no colour by more than "
                           "the allowable distortion. The whole drawable is retouched; the selection decides "
                           "where the result lands.",
                           "The Lumivell developers", "The Lumivell developers", "2026",
                           N_("Soften Skin (Lumivell)..."), "RGB*", GIMP_PLUGIN, gint(arguments.size()), 0,
                           arguments.data(), nullptr);
    gimp_plugin_menu_register(PLUG_IN_PROCEDURE, "<Image>/Filters/Enhance");
    register_help();
}

void start_translations()
{
    std::setlocale(LC_ALL, "");
    bindtextdomain(LUMIVELL_DOMAIN, plugin_locale_dir().c_str());
    bind_textdomain_codeset(LUMIVELL_DOMAIN, "UTF-8");
}

// The settings a script passes, or why they cannot be used: a wrong number of arguments, or a
// value out of range.  Callers from before the faces, method and texture arguments leave them out.
std::string settings_from_call(gint nparams, const GimpParam *param, SoftenSettings &settings)
{
    const auto argument = [&](std::size_t i) {
        const GimpParam &given = param[FIXED_ARGUMENTS + int(i)];
        return given.type == GIMP_PDB_INT32 ? double(given.data.d_int32) : given.data.d_float;
    };
    return settings_from_arguments(std::size_t(std::max(0, nparams - FIXED_ARGUMENTS)), argument, settings);
}

// Why the filter cannot work on the drawable (translated); "" when it can.  GIMP offers it for
// layer groups and masks too: the menu of GIMP 2.10 tells drawables apart only by their type.
std::string drawable_problem(gint32 drawable)
{
    gchar *name = gimp_item_get_name(drawable);
    std::string problem;
    if (gimp_item_is_group(drawable))
        problem = text_of(g_strdup_printf(_("Soften Skin works on the pixels of a layer, and '%s' is a layer "
                                            "group: choose one of its layers."),
                                          name));
    else if (gimp_item_is_layer_mask(drawable))
        problem = text_of(g_strdup_printf(_("Soften Skin works on the colours of a layer, and '%s' is a layer "
                                            "mask: choose its layer instead."),
                                          name));
    else if (!gimp_drawable_is_rgb(drawable))
        problem = text_of(g_strdup_printf(_("Soften Skin works on RGB layers, and '%s' is not one: "
                                            "Image > Mode > RGB converts the image."),
                                          name));
    g_free(name);
    return problem;
}

// The last run's settings as GIMP kept them; the initial ones when there are none (or they are
// out of range, as after a change of the controls' declarations).
SoftenSettings last_settings()
{
    SoftenSettings settings = initial_settings();
    if (gimp_get_data_size(PLUG_IN_PROCEDURE) == sizeof settings)
        gimp_get_data(PLUG_IN_PROCEDURE, &settings);
    return settings_in_range(settings) ? settings : initial_settings();
}

// The settings for this run, or the status that ends it without retouching (and why, in `problem`).
GimpPDBStatusType choose_settings(GimpRunMode mode, gint32 drawable, gint nparams, const GimpParam *param,
                                  SoftenSettings &settings, DrawableFaces &faces, std::string &problem)
{
    switch (mode) {
    case GIMP_RUN_INTERACTIVE:
        settings = last_settings();
        return run_soften_dialog(drawable, settings, faces) ? GIMP_PDB_SUCCESS : GIMP_PDB_CANCEL;
    case GIMP_RUN_NONINTERACTIVE:
        problem = settings_from_call(nparams, param, settings);
        return problem.empty() ? GIMP_PDB_SUCCESS : GIMP_PDB_CALLING_ERROR;
    case GIMP_RUN_WITH_LAST_VALS:
        settings = last_settings();
        return GIMP_PDB_SUCCESS;
    }
    return GIMP_PDB_CALLING_ERROR;
}

void run(const gchar *, gint nparams, const GimpParam *param, gint *nreturn_vals, GimpParam **return_vals)
{
    static GimpParam values[2];
    static std::string message;
    *nreturn_vals = 1;
    *return_vals = values;
    values[0].type = GIMP_PDB_STATUS;

    start_translations();
    gegl_init(nullptr, nullptr);
    const GimpRunMode mode = GimpRunMode(param[0].data.d_int32);
    const gint32 drawable = param[2].data.d_drawable;
    SoftenSettings settings;
    DrawableFaces faces;
    message = drawable_problem(drawable);
    GimpPDBStatusType status = GIMP_PDB_CALLING_ERROR;
    if (message.empty())
        status = choose_settings(mode, drawable, nparams, param, settings, faces, message);
    else if (mode == GIMP_RUN_INTERACTIVE)
        g_message("%s", message.c_str());
    if (status == GIMP_PDB_SUCCESS) {
        const SoftenOutcome outcome = soften_drawable(drawable, settings, faces);
        message = outcome.message;
        if (!outcome.ok)
            status = GIMP_PDB_EXECUTION_ERROR;
        else if (!message.empty())
            g_message("%s", message.c_str());
    }
    // GIMP shows the message of a failed call as the procedure's error.
    if (status == GIMP_PDB_CALLING_ERROR || status == GIMP_PDB_EXECUTION_ERROR) {
        *nreturn_vals = 2;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = message.data();
    }
    if (status == GIMP_PDB_SUCCESS && mode != GIMP_RUN_NONINTERACTIVE)
        gimp_displays_flush();
    if (status == GIMP_PDB_SUCCESS && mode == GIMP_RUN_INTERACTIVE)
        gimp_set_data(PLUG_IN_PROCEDURE, &settings, sizeof settings);
    values[0].data.d_status = status;
    gegl_exit();
}

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

} // namespace

MAIN()
