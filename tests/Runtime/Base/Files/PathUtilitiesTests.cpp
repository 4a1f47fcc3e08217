/*
 * Checks the path helpers, which work on plain strings, and then the folder functions, which touch
 * the disk or read process settings. The string tests mostly loop over tables of input and
 * expected output and print the input on failure, so a new case is usually one more row. The
 * folder tests build their trees under TempPath. Those that set a platform folder root or a bundle
 * path reset it to null at the end, because the setting outlives the test.
 */
#include "Runtime/Base/Files/Paths/PathUtilities.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Pair
{
    const char* input;
    const char* expected;
};
struct Triple
{
    const char* a;
    const char* b;
    const char* expected;
};
} // namespace

TEST(PathUtilities, JoinRemovesOnlyOneDuplicateSlash)
{
    // At most one slash is dropped at the seam: "a/" and "//b" hold three between them and two
    // remain. An empty side adds no separator, so "a" joined with "" stays "a".
    const Triple cases[] = {
        {"", "x", "x"},     {"a", "", "a"},     {"a/", "/b", "a/b"},   {"a", "b", "a/b"},
        {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "//b", "a//b"}, {"", "", ""},
    };
    for (const Triple& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(PathUtilities, ExtensionsFollowTheLastDotOfTheLastComponent)
{
    EXPECT_EQ(AppendPathNameExtension("f", ""), "f");
    EXPECT_EQ(AppendPathNameExtension("f", "bak"), "f.bak");

    // A dot before the last slash does not count, so "dir.d/file" has no extension. A leading dot
    // does count: ".hidden" yields "hidden".
    const Pair extensions[] = {
        {"a.tar.gz", "gz"}, {"dir.d/file", ""}, {"noext", ""}, {"x.", ""}, {".hidden", "hidden"},
    };
    for (const Pair& c : extensions)
        EXPECT_EQ(GetPathNameExtension(c.input), c.expected) << c.input;

    const Pair deleted[] = {
        {"dir.d/file", "dir.d/file"}, {"x.png", "x"},     {"a.tar.gz", "a.tar"},
        {"plain", "plain"},           {"d/x.png", "d/x"},
    };
    for (const Pair& c : deleted)
        EXPECT_EQ(DeletePathNameExtension(c.input), c.expected) << c.input;
}

TEST(PathUtilities, ComponentTables)
{
    const Pair last[] = {{"a/b/", ""}, {"a/b", "b"}, {"abc", "abc"}, {"/", ""}};
    for (const Pair& c : last)
        EXPECT_EQ(GetLastPathNameComponent(c.input), c.expected) << c.input;

    // Trailing slashes go together with the last component and the slashes before it: "a//b/"
    // becomes "a". The root slash survives in "/a", but "/" itself has no parent and gives "".
    const Pair parents[] = {
        {"a/b/c", "a/b"}, {"a//b/", "a"}, {"/a", "/"},       {"a", ""},
        {"/", ""},        {"", ""},       {"//a//b", "//a"},
    };
    for (const Pair& c : parents)
        EXPECT_EQ(DeleteLastPathNameComponent(c.input), c.expected) << c.input;
    // The second argument is a set of separator characters, not a sequence: "//" still splits
    // "a/b" at its single slash.
    EXPECT_EQ(DeleteLastPathNameComponent("a\\b/c", "/\\"), "a\\b");
    EXPECT_EQ(DeleteLastPathNameComponent("a/b", "//"), "a");

    const char text[] = "/a//b/c/";
    // Leading, doubled and trailing separators produce no empty components.
    EXPECT_EQ(SplitPathComponents(text, std::strlen(text), '/'),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SplitPathComponents("", 0, '/').empty());

    // A lone "/" and a double leading slash are left as they are; a single slash before a name is
    // removed.
    const Pair leading[] = {{"//x", "//x"}, {"/", "/"}, {"/x", "x"}, {"x", "x"}};
    for (const Pair& c : leading)
        EXPECT_EQ(StripLeadingSlash(c.input), c.expected) << c.input;

    // The conversion happens in place, so the text must be a writable array and not a string
    // literal.
    char backslashes[] = "a\\b\\c";
    ConvertBackslashesToSlashes(backslashes);
    EXPECT_STREQ(backslashes, "a/b/c");
}

TEST(PathUtilities, SkipPathPrefixAnchoredAndAnywhere)
{
    // The 4 is the length of "res:". With true the prefix must start the path; with false it may
    // occur later. Slashes right after a match are skipped too, and without a match the whole
    // input comes back.
    EXPECT_STREQ(SkipPathPrefix("res:/a/b", "res:", 4, true), "a/b");
    EXPECT_STREQ(SkipPathPrefix("x/res:/a", "res:", 4, true), "x/res:/a");
    EXPECT_STREQ(SkipPathPrefix("x/res://a", "res:", 4, false), "a");
    EXPECT_STREQ(SkipPathPrefix("plain", "res:", 4, false), "plain");
}

TEST(PathUtilities, StripWindowsPathPrefixTable)
{
    // The drive or the server and share names are dropped, leaving a path that starts at the root.
    const Pair cases[] = {
        {"C:\\x\\y", "/x/y"}, {"//?/C:/x", "/x"},         {"//?/UNC/server/share/x", "/x"},
        {"//./C:/x", "/x"},   {"//server/share/x", "/x"}, {"/already/posix", "/already/posix"},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(StripWindowsPathPrefix(c.input), c.expected) << c.input;
}

TEST(PathUtilities, CanonicalizeTable)
{
    // A trailing slash is kept, as in "a//b/" to "a/b/". A single leading ".." stays, while the
    // two in "../../x" cancel out and leave "x".
    const Pair keepLeading[] = {
        {"/a/./b/../c", "/a/c"}, {"a//b/", "a/b/"}, {"../x", "../x"}, {"../../x", "x"},
        {"/..", "/.."},          {"", ""},          {"./.", ""},      {"a/..", ""},
    };
    for (const Pair& c : keepLeading)
        EXPECT_EQ(CanonicalizePath(c.input, false), c.expected) << c.input;

    // With true, leading slashes and a leading ".." are removed, so "/.." ends up empty.
    const Pair noLeading[] = {{"/a/b", "a/b"}, {"../x", "x"}, {"/..", ""}};
    for (const Pair& c : noLeading)
        EXPECT_EQ(CanonicalizePath(c.input, true), c.expected) << c.input;
}

class PathFolders : public FileSystemTest
{
};

TEST_F(PathFolders, CreateDirectoryRecursiveMakesEveryMissingParent)
{
    const std::string lower = TempPath("upper/lower");
    EXPECT_TRUE(CreateDirectoryRecursive(lower));
    EXPECT_TRUE(IsDirectoryCreated(TempPath("upper").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(lower.c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive(lower)); // already there
    // An empty path leaves nothing to create and counts as success.
    EXPECT_TRUE(CreateDirectoryRecursive(""));
}

TEST_F(PathFolders, CreateDirectoryRecursiveFailsOnAFileInTheWay)
{
    WriteTextFile(TempPath("file"), "x");
    // An existing path is a success just when it is a directory; a plain file fails, both as the
    // target and as a parent.
    EXPECT_FALSE(CreateDirectoryRecursive(TempPath("file")));
    EXPECT_FALSE(CreateDirectoryRecursive(TempPath("file/below")));
}

TEST_F(PathFolders, RelativePathWithoutCreatableParentEndsWithFalse)
{
    // No current folder: the relative parent can never appear, and the
    // recursion must stop instead of going on forever.
    EXPECT_FALSE(CreateDirectoryRecursive("missing-root/child/"));
}

TEST_F(PathFolders, PersistentDataPathIsTheCreatedDocumentsFolder)
{
    // The test does not create "sandbox" itself, so the getter has to make that folder as well as
    // Documents.
    SetPlatformFolderRoot(TempPath("sandbox").c_str());
    const std::string documents = GetPersistentDataPath();
    EXPECT_EQ(documents, TempPath("sandbox/Documents"));
    EXPECT_TRUE(IsDirectoryCreated(documents.c_str()));

    // A plain file as root makes Documents impossible to create, which is reported as an empty
    // path.
    WriteTextFile(TempPath("blocked"), "x");
    SetPlatformFolderRoot(TempPath("blocked").c_str());
    EXPECT_EQ(GetPersistentDataPath(), "");
    SetPlatformFolderRoot(nullptr);
}

TEST_F(PathFolders, DataAndStreamingAssetsFollowTheBundle)
{
    // Nothing creates this folder: both results are the bundle path with a fixed suffix.
    SetBundlePath("/apps/Game");
    EXPECT_EQ(GetDataPath(), "/apps/Game/Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/apps/Game/Data/Raw");
    SetBundlePath(nullptr);
}
