/*
 * Checks the suffix helpers from core/file_types.h against fixed names. file_suffix points into
 * the given name at its last dot. lowercase_ascii changes only the letters A to Z. The load and
 * save checks, and save_type_for_file, follow one table, ignore letter case and leave the caller's
 * name as it was.
 */
#include <gtest/gtest.h>

#include "core/file_types.h"

namespace {

TEST(FileSuffix, LastDotOfTheWholeName)
{
    // The only dot sits in a folder name, yet file_suffix still takes it, so the result starts 7
    // bytes into the same buffer rather than in a copy.
    const char *name = "holiday.pics/photo";
    EXPECT_STREQ(file_suffix(name), ".pics/photo");
    EXPECT_EQ(file_suffix(name), name + 7);
    const char *plain = "photo";
    // Without a dot the name's own start comes back, and a null name gives an empty string.
    EXPECT_EQ(file_suffix(plain), plain);
    EXPECT_STREQ(file_suffix(nullptr), "");
}

TEST(LowercaseAscii, OnlyLettersAtoZ)
{
    // '@' and '[' lie just before 'A' and just after 'Z', and the two bytes above 0x7F are not
    // ASCII, so all of them must stay as they are.
    std::string text = "JPG.Jpeg-\xC3\x89Z@[";
    lowercase_ascii(text);
    EXPECT_EQ(text, "jpg.jpeg-\xC3\x89z@[");
}

TEST(SuffixRules, LoadAndSaveTable)
{
    struct Case {
        const char *name;
        bool loadable;
        bool savable;
        const char *save_type;
    };
    // A suffix matches only as a whole: "photo.jpgx", "photo. jpg" and "photo.jpg.txt" fail. A
    // name that is nothing but a suffix passes. gif, tif, tiff, xpm and ras load but do not save,
    // and ico saves but does not load. A name that cannot be saved gets an empty save type.
    const Case cases[] = {
        {"Photo.JPG", true, true, "jpeg"},
        {"photo.Jpeg", true, true, "jpeg"},
        {"photo.jpg", true, true, "jpeg"},
        {"photo.JPG", true, true, "jpeg"},
        {"photo.PNG", true, true, "png"},
        {"photo.bmp", true, true, "bmp"},
        {"photo.jpg.txt", false, false, ""},
        {"holiday.pics/photo", false, false, ""},
        {"photo.", false, false, ""},
        {"photo", false, false, ""},
        {"", false, false, ""},
        {".jpg", true, true, "jpeg"},
        {"folder/.JPG", true, true, "jpeg"},
        {"photo.gif", true, false, ""},
        {"photo.tif", true, false, ""},
        {"photo.TIFF", true, false, ""},
        {"photo.xpm", true, false, ""},
        {"photo.ras", true, false, ""},
        {"photo.ico", false, true, "ico"},
        {"photo.jpgx", false, false, ""},
        {"photo. jpg", false, false, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(is_loadable_suffix(c.name), c.loadable) << c.name;
        EXPECT_EQ(is_savable_suffix(c.name), c.savable) << c.name;
        EXPECT_EQ(save_type_for_file(c.name), c.save_type) << c.name;
    }
    EXPECT_FALSE(is_loadable_suffix(nullptr));
    EXPECT_FALSE(is_savable_suffix(nullptr));
}

TEST(SuffixRules, TheNameIsNotChanged)
{
    // The name is a writable array, so a check that lowercased it in place would fail the last
    // comparison.
    char name[] = "Photo.JPG";
    EXPECT_TRUE(is_savable_suffix(name));
    EXPECT_EQ(save_type_for_file(name), "jpeg");
    EXPECT_STREQ(name, "Photo.JPG");
}

TEST(SuffixRules, WarningTexts)
{
    EXPECT_EQ(load_suffix_message(), "Not a valid file type or suffix.\nValid suffixes for loading "
                                     "are jpg, xpm, png, jpeg, tif, tiff, ras, bmp or gif.");
    EXPECT_EQ(save_suffix_message(), "Not a valid file type or suffix for saving.\nValid suffixes "
                                     "for saving are jpeg, jpg, png, ico or bmp.");
}

} // namespace
