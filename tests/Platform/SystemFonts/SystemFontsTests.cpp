// The DejaVu fonts come with the Debian packages the build installs.
#include "Platform/SystemFonts/SystemFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// fontconfig's state goes back at the end as at engine shut-down; what it
// kept would read as leaked under LeakSanitizer.
class SystemFontsEnvironment : public ::testing::Environment
{
public:
    // Google Test calls this once, after the last test of the program, so no test finds its fonts
    // released by another one's clean-up. The framework owns the registered environment and
    // deletes it.
    void TearDown() override { ReleaseSystemFonts(); }
};
::testing::Environment* const s_SystemFonts = ::testing::AddGlobalTestEnvironment(new SystemFontsEnvironment);

// Keeps what follows the last slash, so the checks do not depend on the directory the fonts are
// installed in: "/a/b/DejaVuSans.ttf" gives "DejaVuSans.ttf". A path without a slash comes back
// whole.
std::string FileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(SystemFonts, FamilyAndStyleFindTheirFile)
{
    struct Case
    {
        const char* family;
        bool bold;
        bool italic;
        const char* file;
        // Kept apart from the style asked for, since the record tells what the found file is. The
        // math font is asked for in bold but its record says it is not.
        bool recordBold;
        bool recordItalic;
    };
    // "dejavu serif" in small letters shows that the case of a family name does not matter.
    const Case cases[] = {
        {"DejaVu Sans", false, false, "DejaVuSans.ttf", false, false},
        {"DejaVu Sans", true, false, "DejaVuSans-Bold.ttf", true, false},
        {"DejaVu Sans", false, true, "DejaVuSans-Oblique.ttf", false, true},
        {"DejaVu Sans", true, true, "DejaVuSans-BoldOblique.ttf", true, true},
        {"dejavu serif", true, false, "DejaVuSerif-Bold.ttf", true, false},
        // No bold face: the style is only a preference.
        {"DejaVu Math TeX Gyre", true, false, "DejaVuMathTeXGyre.ttf", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        const SystemFontRecord record = FindSystemFont(c.family, c.bold, c.italic);
        EXPECT_EQ(FileName(record.filePath), c.file);
        EXPECT_EQ(record.bold, c.recordBold);
        EXPECT_EQ(record.italic, c.recordItalic);
        EXPECT_FALSE(record.familyName.empty());
        EXPECT_FALSE(record.fontName.empty());
        EXPECT_FALSE(record.styleName.empty());
    }
    EXPECT_EQ(FindSystemFont("DejaVu Sans", true, false).fontName, "DejaVuSans-Bold");
}

TEST(SystemFonts, UnknownOrBadFamiliesGiveTheEmptyRecord)
{
    // In turn: no name, an empty one, a family that is not installed, bytes that are not valid
    // UTF-8, and a known family with a line break in it.
    const char* const families[] = {nullptr, "", "No Such Family Anywhere", "\xff\xfe\x80", "DejaVu Sans\nBold"};
    for (const char* family : families)
    {
        // Asks for bold and italic, so a record that merely echoed the request would fail the two
        // style checks.
        const SystemFontRecord record = FindSystemFont(family, true, true);
        EXPECT_TRUE(record.empty()) << (family != nullptr ? family : "(null)");
        EXPECT_FALSE(record.bold);
        EXPECT_FALSE(record.italic);
    }
    EXPECT_TRUE(ReadSystemFontRecord(nullptr).empty());
}

TEST(SystemFonts, ListHoldsTheInstalledFontsInOrder)
{
    const std::vector<SystemFontRecord> fonts = ListSystemFonts();
    // Fatal, so an empty list stops the test here and not in the search below.
    ASSERT_FALSE(fonts.empty());
    const auto sansBold = std::find_if(fonts.begin(), fonts.end(), [](const SystemFontRecord& f) {
        return f.familyName == "DejaVu Sans" && FileName(f.filePath) == "DejaVuSans-Bold.ttf";
    });
    ASSERT_NE(sansBold, fonts.end());
    EXPECT_TRUE(sansBold->bold);
    EXPECT_FALSE(sansBold->italic);
    // Only the family name is compared, so fonts of one family may stand in any order among
    // themselves.
    EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end(), [](const SystemFontRecord& a, const SystemFontRecord& b) {
        return a.familyName < b.familyName;
    }));
}
TEST(SystemFonts, QueriesAfterAReleaseStartFontconfigAgain)
{
    const std::string before = FindSystemFont("DejaVu Sans", false, false).filePath;
    ASSERT_FALSE(before.empty());
    // Released between two equal queries, then again before a listing, so both ways in have to
    // start from nothing. The path is copied into a string first and does not depend on
    // fontconfig's memory.
    ReleaseSystemFonts();
    EXPECT_EQ(FindSystemFont("DejaVu Sans", false, false).filePath, before);
    ReleaseSystemFonts();
    EXPECT_FALSE(ListSystemFonts().empty());
}
} // namespace
