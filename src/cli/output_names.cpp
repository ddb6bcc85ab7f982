#include "cli/output_names.h"

#include <cstdint>
#include <map>

#include <glib.h>
#include <glib/gstdio.h>

#include "core/file_types.h"
#include "cli/command_line.h"
#include "cli/messages.h"

namespace {

// The file name without folder and suffix: "photos/Portrait.JPG" gives "Portrait".
std::string name_without_suffix(const std::string &input)
{
    gchar *base = g_path_get_basename(input.c_str());
    std::string name = base;
    g_free(base);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string folder_of(const std::string &input)
{
    gchar *folder = g_path_get_dirname(input.c_str());
    std::string result = folder;
    g_free(folder);
    return result;
}

} // namespace

std::string output_type_for_file(const char *name)
{
    std::string type = save_type_for_file(name);
    if (!type.empty())
        return type;
    const char *suffix = file_suffix(name);
    return g_ascii_strcasecmp(suffix, ".tif") == 0 || g_ascii_strcasecmp(suffix, ".tiff") == 0 ? "tiff"
                                                                                            : "";
}

std::string default_output_pattern(const std::string &input)
{
    const bool keeps_type = !output_type_for_file(input.c_str()).empty();
    return std::string("%d/%s-retouched") + (keeps_type ? file_suffix(input.c_str()) : ".png");
}

bool pattern_has_fields(const std::string &pattern)
{
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '%') {
            if (pattern[i + 1] == 's' || pattern[i + 1] == 'd')
                return true;
            ++i;
        }
    return false;
}

bool expand_pattern(const std::string &pattern, const std::string &input, std::string &name,
                    std::string &problem)
{
    name.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        const char field = i + 1 < pattern.size() ? pattern[++i] : '\0';
        if (field == 's')
            name += name_without_suffix(input);
        else if (field == 'd')
            name += folder_of(input);
        else if (field == '%')
            name += '%';
        else {
            problem = "'" + pattern + "': unknown field %" + std::string(field ? 1 : 0, field) +
                      " (use %s, %d or %%)";
            return false;
        }
    }
    return true;
}

namespace {

// The expanded name, or false after printing why it cannot be used.
bool name_from(const char *option, const std::string &pattern, const std::string &input,
               std::size_t inputs, std::string &name)
{
    if (inputs > 1 && !pattern_has_fields(pattern)) {
        print_error(text_printf("%s '%s': with several pictures the name needs %%s or %%d",
                                option, shown_name(pattern).c_str()));
        return false;
    }
    std::string problem;
    if (!expand_pattern(pattern, input, name, problem)) {
        print_error(std::string(option) + " " + shown_name(problem));
        return false;
    }
    return true;
}

} // namespace

namespace {

// What names a file: its device and inode when it exists, so that two spellings of one file (or
// a link and its target) meet; otherwise its name made absolute and free of "." and "..".
std::string file_key(const std::string &name)
{
    GStatBuf info;
    if (g_stat(name.c_str(), &info) == 0)
        return text_printf("%ju:%ju", std::uintmax_t(info.st_dev), std::uintmax_t(info.st_ino));
    gchar *canonical = g_canonicalize_filename(name.c_str(), nullptr);
    std::string key = canonical;
    g_free(canonical);
    return key;
}

// Why the job's outputs cannot be written: one is already another job's output, or it is an
// input of this run (for the selection, its own input too), which would be lost.  A job that
// can be written takes its names.
std::string conflict_of(const Job &job, const std::map<std::string, std::string> &inputs,
                        std::map<std::string, std::string> &taken)
{
    std::vector<std::pair<const std::string *, std::string>> names; // name and its file key
    for (const std::string *name : {&job.output, &job.selection})
        if (!name->empty())
            names.emplace_back(name, file_key(*name));
    if (names.size() == 2 && names[0].second == names[1].second)
        return shown_name(job.selection) + " is also the output of " + shown_name(job.input);
    for (const auto &[name, key] : names) {
        const auto input = inputs.find(key);
        // The picture replaces its own input only as its main output, by name with --overwrite.
        if (input != inputs.end() && (key != file_key(job.input) || name == &job.selection))
            return shown_name(*name) + " is also the input " + shown_name(input->second) +
                   " of this run, which it would replace";
        const auto owner = taken.find(key);
        if (owner != taken.end())
            return shown_name(*name) + " is also the output of " + shown_name(owner->second);
    }
    for (const auto &[name, key] : names)
        taken.emplace(key, job.input);
    return "";
}

} // namespace

bool plan_jobs(const CommandLine &command_line, std::vector<Job> &jobs)
{
    std::map<std::string, std::string> inputs; // file key -> the input's name
    for (const std::string &input : command_line.inputs)
        inputs.emplace(file_key(input), input);
    std::map<std::string, std::string> taken; // output's file key -> the input it belongs to
    for (const std::string &input : command_line.inputs) {
        Job job{input, "", "", ""};
        const std::string pattern =
            command_line.output.empty() ? default_output_pattern(input) : command_line.output;
        if (!name_from("--output", pattern, input, command_line.inputs.size(), job.output))
            return false;
        if (output_type_for_file(job.output.c_str()).empty()) {
            print_error(shown_name(job.output) + ": cannot save this type; valid suffixes for saving are jpeg, "
                                                 "jpg, png, ico, bmp, tif or tiff.");
            return false;
        }
        if (!command_line.selection.empty()) {
            if (!name_from("--selection", command_line.selection, input, command_line.inputs.size(),
                           job.selection))
                return false;
            if (output_type_for_file(job.selection.c_str()) != "png") {
                print_error(shown_name(job.selection) + ": the selection is written as PNG; give a name ending in .png");
                return false;
            }
        }
        job.conflict = conflict_of(job, inputs, taken);
        jobs.push_back(std::move(job));
    }
    return true;
}
