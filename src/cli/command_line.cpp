/*
 * Turns the batch retoucher's command line into a CommandLine, using GLib's option parser. Plain
 * flags, file names and paths land in local gchar variables, which are copied into command_line
 * after parsing. The retouch parameters and the whole-number options are callback entries. While
 * g_option_context_parse runs, they write straight into command_line, which they reach through the
 * option group's user data. parse_command_line first fills in the full-resolution defaults, so
 * each option overrides only its own parameter. check_command_line then refuses a run with no
 * files, or one that gives a speed-up together with --preview.
 */
#include "cli/command_line.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include <glib.h>

#include "cli/messages.h"

namespace {

// On the command line the speed-up only divides the smoothing radius, so any value of at least 1
// is meaningful; the window's spin button stops at 16.
double option_upper(const RetouchParameter &parameter)
{
    // Infinity removes the top of parse_number's range check, and range_text then reports only the
    // lower bound.
    return parameter.id == ParameterId::speed_up ? std::numeric_limits<double>::infinity()
                                                 : parameter.upper;
}

std::string range_text(double lower, double upper)
{
    // Bounds 0 and 100 give "0 to 100"; an infinite upper with lower 1 gives "at least 1".
    return std::isinf(upper) ? text_printf("at least %g", lower) : text_printf("%g to %g", lower, upper);
}

// A number that fills the whole value, or false with the option's usage error.
bool parse_number(const gchar *option_name, const gchar *value, double lower, double upper,
                  double &number, GError **error)
{
    char *end = nullptr;
    // g_ascii_strtod reads a dot as the decimal sign in every locale, so "0.5" means the same
    // everywhere.
    number = g_ascii_strtod(value, &end);
    // Refuses an empty value, trailing text as in "3x", and "nan" or "inf", which strtod itself
    // accepts.
    if (end == value || *end != '\0' || !std::isfinite(number)) {
        g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s: '%s' is not a number",
                    option_name, value);
        return false;
    }
    // Bounds are inclusive: with 0 to 100, "100" passes and "100.5" fails.
    if (number < lower || number > upper) {
        g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s: %s is out of range (%s)",
                    option_name, value, range_text(lower, upper).c_str());
        return false;
    }
    return true;
}

const RetouchParameter *parameter_for_option(const char *option_name)
{
    // These entries have no short name, so only the long spelling GLib reports, such as
    // "--texture", is matched.
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS)
        if (g_str_has_prefix(option_name, "--") && g_strcmp0(option_name + 2, parameter.option) == 0)
            return &parameter;
    return nullptr;
}

// The value of one of the parameter's choices, by its name, or false with the option's usage error.
bool parse_choice(const gchar *option_name, const gchar *value, const char *const *choices, double &number,
                  GError **error)
{
    std::string names;
    // choices ends with a null; a match stores the index of the matched name as the value.
    for (int i = 0; choices[i]; ++i) {
        if (g_strcmp0(value, choices[i]) == 0) {
            number = i;
            return true;
        }
        // The list "a or b or c" is used only in the message when no name matches.
        names += std::string(i ? " or " : "") + choices[i];
    }
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s: '%s' is not %s", option_name, value,
                names.c_str());
    return false;
}

gboolean parse_parameter(const gchar *option_name, const gchar *value, gpointer data, GError **error)
{
    const RetouchParameter *parameter = parameter_for_option(option_name);
    double number = 0;
    // A choice is stored as its index in the same parameters array as the numbers.
    if (!parameter ||
        !(parameter->choices
              ? parse_choice(option_name, value, parameter->choices, number, error)
              : parse_number(option_name, value, parameter->lower, option_upper(*parameter), number, error)))
        return FALSE;
    // data is the group's user data, which parse_command_line sets to &command_line.
    auto &command_line = *static_cast<CommandLine *>(data);
    command_line.parameters[std::size_t(parameter->id)] = number;
    // Records that --speed-up was typed, since its value alone cannot be told from the default;
    // check_command_line refuses it with --preview.
    command_line.speed_up_given |= parameter->id == ParameterId::speed_up;
    return TRUE;
}

// One integer option: its names, inclusive bounds, and the CommandLine field it fills through a
// pointer to member.
struct WholeNumberOption {
    const char *long_name;
    // 0 for an option without a short form.
    char short_name;
    int lower;
    int upper;
    int CommandLine::*member;
};

// --jobs 0 is out of range, while --max-megapixels 0 is allowed and means no limit.
constexpr WholeNumberOption WHOLE_NUMBER_OPTIONS[] = {
    {"quality", 0, 0, 100, &CommandLine::quality},
    {"jobs", 'j', 1, 1024, &CommandLine::jobs},
    {"max-megapixels", 0, 0, 1000000, &CommandLine::max_megapixels},
    {"threads", 0, 1, 1024, &CommandLine::threads},
};

gboolean parse_whole_number(const gchar *option_name, const gchar *value, gpointer data, GError **error)
{
    for (const WholeNumberOption &option : WHOLE_NUMBER_OPTIONS) {
        // Matches either spelling GLib reports, such as "--jobs" or "-j"; an option whose
        // short_name is 0 matches only by its long name.
        const bool named = (g_str_has_prefix(option_name, "--") &&
                            g_strcmp0(option_name + 2, option.long_name) == 0) ||
                           (option_name[0] == '-' && option_name[1] == option.short_name &&
                            option.short_name && !option_name[2]);
        if (!named)
            continue;
        double number = 0;
        if (!parse_number(option_name, value, option.lower, option.upper, number, error))
            return FALSE;
        // Bounds are checked first, then wholeness: "--jobs 2000" fails as out of range, "--jobs
        // 2.5" fails here, and "4.0" is taken as 4.
        if (number != std::trunc(number)) {
            g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
                        "%s: '%s' is not a whole number", option_name, value);
            return FALSE;
        }
        // Writes through the member pointer, such as &CommandLine::jobs.
        static_cast<CommandLine *>(data)->*option.member = int(number);
        return TRUE;
    }
    return FALSE;
}

// One entry per retouch parameter; `help` keeps their texts alive.
void add_parameter_entries(std::vector<GOptionEntry> &entries, std::vector<std::string> &help)
{
    // The entries keep c_str pointers into help; reserving first stops push_back from reallocating
    // and moving those strings, and help must outlive the parse.
    help.reserve(std::size(RETOUCH_PARAMETERS));
    for (const RetouchParameter &parameter : RETOUCH_PARAMETERS) {
        // A choice's default is an index, so --help shows it by its name.
        const double initial = full_resolution_default(parameter);
        help.push_back(parameter.choices ? text_printf("%s (default %s)", parameter.option_help,
                                                       parameter.choices[int(initial)])
                                         : text_printf("%s (default %g)", parameter.option_help, initial));
        // GLib takes the callback as a gpointer for G_OPTION_ARG_CALLBACK; short name 0 makes
        // these options long-only.
        entries.push_back({parameter.option, 0, 0, G_OPTION_ARG_CALLBACK,
                           reinterpret_cast<gpointer>(parse_parameter), help.back().c_str(),
                           parameter.option_value});
    }
}

ParseOutcome check_command_line(const CommandLine &command_line)
{
    if (command_line.inputs.empty()) {
        print_error("no picture given: lumivell-retouch [OPTION...] FILE... (see --help)");
        return ParseOutcome::usage_error;
    }
    // Only a typed --speed-up conflicts; the value from full_resolution_defaults does not.
    if (command_line.preview && command_line.speed_up_given) {
        print_error("--speed-up: --preview chooses the speed-up itself, as the window does");
        return ParseOutcome::usage_error;
    }
    return ParseOutcome::run;
}

// Lets unique_ptr free the context on every return.
struct OptionContextFree {
    void operator()(GOptionContext *context) const { g_option_context_free(context); }
};

// A null value means the option was not given, and leaves into at its default; the GLib string is
// freed either way.
void take_string(gchar *value, std::string &into)
{
    if (value)
        into = value;
    g_free(value);
}

constexpr const char *SUMMARY =
    "Softens the skin in portrait photographs, at their full resolution, and writes each\n"
    "retouched picture to a file of its own (by default %d/%s-retouched.<suffix>).\n"
    "In OUTPUT and the selection's PATTERN, %s stands for the input's name without its\n"
    "suffix, %d for its folder and %% for a per-cent sign; the suffix chooses the type:\n"
    "jpeg, jpg, png, ico, bmp, tif or tiff, in any letter case.";

constexpr const char *DESCRIPTION =
    "Exit status: 0 when every picture was written, 1 when one or more failed (each is named\n"
    "on standard error), 2 for a usage error, 128 + the signal's number when interrupted by\n"
    "SIGINT or SIGTERM (the files being written are finished first).";

} // namespace

ParseOutcome parse_command_line(int argc, char **argv, CommandLine &command_line)
{
    // Defaults come first: parse_parameter overwrites only the parameters whose options appear.
    command_line.parameters = full_resolution_defaults();

    gchar *output = nullptr;
    gchar *selection = nullptr;
    gchar *add_mask = nullptr;
    gchar *remove_mask = nullptr;
    gchar **inputs = nullptr;
    // GLib fills these directly; they are copied into command_line after parsing.
    gboolean overwrite = FALSE, preview = FALSE, faces = FALSE, strip = FALSE, progress = FALSE, quiet = FALSE;
    gboolean version = FALSE;
    // One callback serves all four whole-number entries and tells them apart by the option name.
    const auto whole_number = reinterpret_cast<gpointer>(parse_whole_number);
    std::vector<std::string> help;
    std::vector<GOptionEntry> entries = {
        {"output", 'o', 0, G_OPTION_ARG_FILENAME, &output,
         "output name or pattern (with one picture, a name without % is the file itself)", "OUTPUT"},
        {"overwrite", 0, 0, G_OPTION_ARG_NONE, &overwrite, "replace existing output files", nullptr},
        {"preview", 0, 0, G_OPTION_ARG_NONE, &preview,
         "write what the window's Save writes: the retouch reduced to its working size for a 640 x 480 canvas",
         nullptr},
        {USE_FACES.option, 0, 0, G_OPTION_ARG_NONE, &faces, USE_FACES.option_help, nullptr},
    };
    // The parameter options sit between the first flags and the rest, and --help lists them in
    // that order.
    add_parameter_entries(entries, help);
    // These strings must outlive the parse, because the entries keep only their c_str pointers.
    const std::string quality_help = text_printf("JPEG quality, 0 to 100 (default %d)", DEFAULT_QUALITY);
    const std::string max_megapixels_help =
        text_printf("refuse pictures larger than N megapixels, 0 for no limit (default %d)",
                    DEFAULT_MAX_MEGAPIXELS_OPTION);
    // G_OPTION_REMAINING collects the file names left after the options, and the empty entry ends
    // the array GLib reads.
    entries.insert(entries.end(), {
        {"add-mask", 0, 0, G_OPTION_ARG_FILENAME, &add_mask,
         "grey picture whose white pixels are always skin", "FILE"},
        {"remove-mask", 0, 0, G_OPTION_ARG_FILENAME, &remove_mask,
         "grey picture whose white pixels are never skin", "FILE"},
        {"selection", 0, 0, G_OPTION_ARG_FILENAME, &selection,
         "also write each skin selection as a grey PNG, 255 where selected", "PATTERN"},
        {"strip", 0, 0, G_OPTION_ARG_NONE, &strip,
         "drop the colour profile, EXIF and XMP instead of keeping them", nullptr},
        {"quality", 0, 0, G_OPTION_ARG_CALLBACK, whole_number, quality_help.c_str(), "Q"},
        {"jobs", 'j', 0, G_OPTION_ARG_CALLBACK, whole_number,
         "retouch N pictures at once (default: one per processor core, fewer when memory is short)",
         "N"},
        {"max-megapixels", 0, 0, G_OPTION_ARG_CALLBACK, whole_number, max_megapixels_help.c_str(), "N"},
        {"threads", 0, 0, G_OPTION_ARG_CALLBACK, whole_number,
         "threads for each picture; 1 retouches on the picture's own thread (default: the processor cores "
         "shared among the pictures retouched at once)",
         "N"},
        {"progress", 0, 0, G_OPTION_ARG_NONE, &progress,
         "report each finished picture on standard error, also when it is not a terminal", nullptr},
        {"quiet", 'q', 0, G_OPTION_ARG_NONE, &quiet, "report nothing but failures", nullptr},
        {"version", 0, 0, G_OPTION_ARG_NONE, &version, "print the version and exit", nullptr},
        {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_FILENAME_ARRAY, &inputs, nullptr, nullptr},
        {},
    });

    std::unique_ptr<GOptionContext, OptionContextFree> context(g_option_context_new("FILE..."));
    g_option_context_set_summary(context.get(), SUMMARY);
    g_option_context_set_description(context.get(), DESCRIPTION);
    // The group's user data, &command_line, is the data argument every callback receives.
    GOptionGroup *group = g_option_group_new(nullptr, nullptr, nullptr, &command_line, nullptr);
    g_option_group_add_entries(group, entries.data());
    // The context takes ownership of the group, so freeing the context frees the group as well.
    g_option_context_set_main_group(context.get(), group);

    GError *error = nullptr;
    // The callbacks run during this call, so command_line already holds the parameters and whole
    // numbers when it returns, even on failure.
    const bool parsed = g_option_context_parse(context.get(), &argc, &argv, &error);
    // Copied and freed whether parsing succeeded or not, so a usage error leaks no GLib string.
    take_string(output, command_line.output);
    take_string(selection, command_line.selection);
    take_string(add_mask, command_line.add_mask);
    take_string(remove_mask, command_line.remove_mask);
    for (gchar **input = inputs; input && *input; ++input)
        command_line.inputs.emplace_back(*input);
    g_strfreev(inputs);
    command_line.overwrite = overwrite;
    command_line.preview = preview;
    command_line.faces = faces;
    command_line.strip = strip;
    command_line.progress = progress;
    command_line.quiet = quiet;

    // The message names the bad option, as in parse_number's "'3x' is not a number".
    if (!parsed) {
        print_error(error->message);
        g_error_free(error);
        return ParseOutcome::usage_error;
    }
    // --version comes before check_command_line, so it works with no files given.
    if (version) {
        std::printf("lumivell-retouch %s\n", LUMIVELL_VERSION);
        return ParseOutcome::finished;
    }
    return check_command_line(command_line);
}
