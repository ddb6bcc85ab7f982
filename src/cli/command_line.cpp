#include "cli/command_line.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include <glib.h>

#include "app/file_types.h"
#include "cli/messages.h"

namespace {

// On the command line the speed-up only divides the smoothing radius, so any value of at least 1
// is meaningful; the window's spin button stops at 16.
double option_upper(const RetouchParameter &parameter)
{
    return parameter.id == ParameterId::speed_up ? std::numeric_limits<double>::infinity()
                                                 : parameter.upper;
}

std::string range_text(const RetouchParameter &parameter)
{
    const double upper = option_upper(parameter);
    return std::isinf(upper) ? text_printf("at least %g", parameter.lower)
                             : text_printf("%g to %g", parameter.lower, upper);
}

const RetouchParameter *parameter_for_option(const char *option_name)
{
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        if (g_str_has_prefix(option_name, "--") && g_strcmp0(option_name + 2, parameter.option) == 0)
            return &parameter;
    return nullptr;
}

gboolean parse_parameter(const gchar *option_name, const gchar *value, gpointer data, GError **error)
{
    const RetouchParameter *parameter = parameter_for_option(option_name);
    if (!parameter)
        return FALSE;
    char *end = nullptr;
    const double number = g_ascii_strtod(value, &end);
    if (end == value || *end != '\0' || !std::isfinite(number)) {
        g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s: '%s' is not a number",
                    option_name, value);
        return FALSE;
    }
    if (number < parameter->lower || number > option_upper(*parameter)) {
        g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s: %s is out of range (%s)",
                    option_name, value, range_text(*parameter).c_str());
        return FALSE;
    }
    static_cast<CommandLine *>(data)->parameters[std::size_t(parameter->id)] = number;
    return TRUE;
}

// One entry per retouch parameter; `help` keeps their texts alive.
void add_parameter_entries(std::vector<GOptionEntry> &entries, std::vector<std::string> &help)
{
    help.reserve(std::size(RETOUCH_PARAMETERS));
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS) {
        help.push_back(text_printf("%s (default %g)", parameter.option_help, option_default(parameter)));
        entries.push_back({parameter.option, 0, 0, G_OPTION_ARG_CALLBACK,
                           reinterpret_cast<gpointer>(parse_parameter), help.back().c_str(),
                           parameter.option_value});
    }
}

// What the option parser cannot check: one input, a savable output, a PNG selection.
ParseOutcome check_command_line(const CommandLine &command_line)
{
    if (command_line.inputs.size() != 1 || command_line.output.empty()) {
        print_error("give one input picture and its output: lumivell-retouch IN -o OUT "
                    "(see --help)");
        return ParseOutcome::usage_error;
    }
    if (!is_savable_suffix(command_line.output.c_str())) {
        print_error(command_line.output + ": " + save_suffix_message());
        return ParseOutcome::usage_error;
    }
    if (!command_line.selection.empty() && save_type_for_file(command_line.selection.c_str()) != "png") {
        print_error(command_line.selection + ": the selection is written as PNG; give a name ending in .png");
        return ParseOutcome::usage_error;
    }
    return ParseOutcome::run;
}

struct OptionContextFree {
    void operator()(GOptionContext *context) const { g_option_context_free(context); }
};

void take_string(gchar *value, std::string &into)
{
    if (value)
        into = value;
    g_free(value);
}

} // namespace

double option_default(const RetouchParameter &parameter)
{
    return parameter.id == ParameterId::speed_up ? 1.0 : parameter.initial;
}

ParseOutcome parse_command_line(int argc, char **argv, CommandLine &command_line)
{
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        command_line.parameters[std::size_t(parameter.id)] = option_default(parameter);

    gchar *output = nullptr;
    gchar *selection = nullptr;
    gchar **inputs = nullptr;
    gboolean version = FALSE;
    std::vector<std::string> help;
    std::vector<GOptionEntry> entries = {
        {"output", 'o', 0, G_OPTION_ARG_FILENAME, &output, "write the retouched picture to OUT", "OUT"},
    };
    add_parameter_entries(entries, help);
    entries.push_back({"selection", 0, 0, G_OPTION_ARG_FILENAME, &selection,
                       "also write the skin selection as a grey PNG, 255 where selected", "FILE"});
    entries.push_back({"version", 0, 0, G_OPTION_ARG_NONE, &version, "print the version and exit",
                       nullptr});
    entries.push_back({G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &inputs, nullptr, nullptr});
    entries.push_back({});

    std::unique_ptr<GOptionContext, OptionContextFree> context(g_option_context_new("IN -o OUT"));
    g_option_context_set_summary(
        context.get(), "Softens the skin in the portrait IN, at its own size, and writes the result "
                       "to OUT\nin the type its suffix names: jpeg, jpg, png, ico or bmp, in any letter case.");
    GOptionGroup *group = g_option_group_new(nullptr, nullptr, nullptr, &command_line, nullptr);
    g_option_group_add_entries(group, entries.data());
    g_option_context_set_main_group(context.get(), group);

    GError *error = nullptr;
    const bool parsed = g_option_context_parse(context.get(), &argc, &argv, &error);
    take_string(output, command_line.output);
    take_string(selection, command_line.selection);
    for (gchar **input = inputs; input && *input; ++input)
        command_line.inputs.emplace_back(*input);
    g_strfreev(inputs);

    if (!parsed) {
        print_error(error->message);
        g_error_free(error);
        return ParseOutcome::usage_error;
    }
    if (version) {
        std::printf("lumivell-retouch %s\n", LUMIVELL_VERSION);
        return ParseOutcome::finished;
    }
    return check_command_line(command_line);
}
