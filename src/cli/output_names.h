// Output names from patterns: %s is the input's name without its suffix, %d its folder, %% a
// per-cent sign.  The suffix of the result chooses the saved type.
#pragma once

#include <string>
#include <vector>

// The saver's type for an output name: the window's save types, plus "tiff" for tif and tiff;
// "" when the suffix names none of them.
std::string output_type_for_file(const char *name);

// "%d/%s-retouched.<the input's suffix>", or ".png" when the input's type cannot be saved.
std::string default_output_pattern(const std::string &input);

// True when the pattern holds %s or %d, so that every input gets a name of its own.
bool pattern_has_fields(const std::string &pattern);

// Expands the pattern for `input`; false with a reason in `problem` for a field other than %s, %d
// or %%.
bool expand_pattern(const std::string &pattern, const std::string &input, std::string &name,
                    std::string &problem);

struct CommandLine;

// One picture of the batch and the names it is written to.
struct Job {
    std::string input;
    std::string output;
    std::string selection; // empty: no selection picture
    std::string conflict;  // when set, why this picture cannot be written
};

// Names the outputs of every input.  Prints one usage-error line and returns false when the names
// cannot work for the whole batch: a name without %s or %d for several pictures, an unknown
// field, a type that cannot be saved, a selection that is not PNG.  An input whose names an
// earlier input already takes gets a conflict instead.
bool plan_jobs(const CommandLine &command_line, std::vector<Job> &jobs);
