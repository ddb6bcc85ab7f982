/*
 * Turns the declared retouch parameters into the plug-in's controls, and checks and fills the
 * SoftenSettings that the dialog and scripts pass. control_parameter maps a control index to its
 * parameter; the other functions build settings from it, validate them and format a dialog label.
 */
#include "gimp/controls.h"

#include "core/i18n.h"

// Counts only parameters marked first_control, so index 1 is the second such parameter in declared
// order; an index past the last ends the program through g_error.
const RetouchParameter &control_parameter(std::size_t index)
{
    std::size_t seen = 0;
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        if (first_control(parameter) && seen++ == index)
            return parameter;
    g_error("no control %zu", index);
}

SoftenSettings initial_settings()
{
    SoftenSettings settings;
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        settings.values[i] = control_parameter(i).initial;
    return settings;
}

bool settings_in_range(const SoftenSettings &settings)
{
    return settings_problem(settings).empty();
}

std::string settings_problem(const SoftenSettings &settings)
{
    // Only the first problem is kept, checked in the order controls, Use Faces, method, Texture.
    gchar *text = nullptr; // the first problem found
    auto check_range = [&text](const RetouchParameter &parameter, double value) {
        // NaN fails both comparisons, so it is caught by asking for the range rather than outside it.
        if (!text && !(value >= parameter.lower && value <= parameter.upper))
            text = g_strdup_printf(_("The argument '%s' is %g; it must lie between %g and %g."),
                                   parameter.option, value, parameter.lower, parameter.upper);
    };
    auto check_switch = [&text](const char *option, gint32 value) {
        if (!text && value != 0 && value != 1)
            text = g_strdup_printf(_("The argument '%s' is %d; it must be 0 or 1."), option, value);
    };
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        check_range(control_parameter(i), settings.values[i]);
    check_switch(USE_FACES.option, settings.use_faces);
    check_switch(retouch_parameter(ParameterId::method).option, settings.method);
    check_range(retouch_parameter(ParameterId::texture), settings.texture);
    std::string problem = text ? text : "";
    g_free(text);
    return problem;
}

std::string dialog_label(const char *translated)
{
    std::string label;
    // "Fine\ndetail\n" becomes "Fine detail ", then "Fine detail", and is returned as "Fine
    // detail:".
    for (const char *c = translated; *c; ++c)
        label += *c == '\n' ? ' ' : *c;
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label + ":";
}

std::string settings_from_arguments(std::size_t count, const std::function<double(std::size_t)> &argument,
                                    SoftenSettings &settings)
{
    // `count` leaves out run-mode, image and drawable, hence the + 3 in the message; valid counts
    // run from CONTROL_COUNT to CONTROL_COUNT + 3.
    if (count < USE_FACES_AT || count > TEXTURE_AT + 1) {
        gchar *text = g_strdup_printf(_("The procedure takes %d to %d arguments, not %d."),
                                      int(USE_FACES_AT) + 3, int(TEXTURE_AT) + 4, int(count) + 3);
        std::string problem = text;
        g_free(text);
        return problem;
    }
    for (std::size_t i = 0; i < CONTROL_COUNT; ++i)
        settings.values[i] = argument(i);
    // Fields past `count` keep what `settings` held; the casts truncate, so 1.7 gives 1, while 2
    // is rejected by settings_problem.
    if (count > USE_FACES_AT)
        settings.use_faces = gboolean(argument(USE_FACES_AT));
    if (count > METHOD_AT)
        settings.method = gint32(argument(METHOD_AT));
    if (count > TEXTURE_AT)
        settings.texture = argument(TEXTURE_AT);
    return settings_problem(settings);
}
