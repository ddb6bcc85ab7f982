/*
 * Checks file names against the load and save suffix tables. The suffix after the last "." is
 * lower-cased and compared entry by entry, and the same tables build the refusal messages.
 */
#include "core/file_types.h"

#include <cstring>
#include <span>

namespace {

// The lower-cased characters after the name's last ".", or nothing when it has no suffix.
bool lowercase_suffix(const char *name, std::string &suffix)
{
    const char *dot = file_suffix(name);
    // file_suffix gives the name's start when there is no ".", so "photo" is refused here, while
    // "a.JPG" yields "jpg".
    if (*dot != '.')
        return false;
    suffix = dot + 1;
    lowercase_ascii(suffix);
    return true;
}

bool suffix_in(const char *name, std::span<const char *const> table)
{
    std::string suffix;
    if (!lowercase_suffix(name, suffix))
        return false;
    for (const char *entry : table)
        if (suffix == entry)
            return true;
    return false;
}

// "a, b, c or d." after the prefix.
std::string list_message(const char *prefix, std::span<const char *const> table)
{
    std::string text = prefix;
    for (std::size_t i = 0; i < table.size(); ++i) {
        text += table[i];
        // For three entries a, b and c: i = 0 adds ", ", i = 1 adds " or ", and i = 2 adds ".",
        // giving "a, b or c.". A single entry gives "a.".
        text += i + 2 < table.size() ? ", " : i + 2 == table.size() ? " or " : ".";
    }
    return text;
}

} // namespace

const char *file_suffix(const char *name)
{
    if (!name)
        return "";
    // The whole path is searched, so "dir.d/photo" yields ".d/photo", which matches no table
    // entry.
    const char *dot = std::strrchr(name, '.');
    return dot ? dot : name;
}

void lowercase_ascii(std::string &text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

bool is_loadable_suffix(const char *name)
{
    return suffix_in(name, LOAD_SUFFIXES);
}

bool is_savable_suffix(const char *name)
{
    return suffix_in(name, SAVE_SUFFIXES);
}

std::string save_type_for_file(const char *name)
{
    std::string suffix;
    // The first test refuses unlisted suffixes; the second call only fetches the suffix text to
    // return.
    if (!is_savable_suffix(name) || !lowercase_suffix(name, suffix))
        return "";
    // "PHOTO.JPG" gives "jpeg" and "a.Png" gives "png".
    return suffix == "jpg" ? "jpeg" : suffix;
}

std::string load_suffix_message()
{
    return list_message("Not a valid file type or suffix.\nValid suffixes for loading are ",
                        LOAD_SUFFIXES);
}

std::string save_suffix_message()
{
    return list_message("Not a valid file type or suffix for saving.\nValid suffixes for saving are ",
                        SAVE_SUFFIXES);
}
