/*
 * Checks how a path finds the handler that serves it and what the file system does with the path
 * afterwards. An entry built from a path is bound to the newest mounted handler that claims it, or
 * else to the local one, and keeps that binding when the mounts change. The remaining tests cover
 * the path length limit, the current folder, creating and listing folders, and the lock on the
 * mounted list. Tests that mount their own local handler unmount it again before it goes out of
 * scope, because the list holds its address.
 */
#include "Runtime/Base/Files/FileSystem/FileSystem.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Files/Local/LocalFileSystemiPhone.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Claims every path that begins with its prefix.
class ClaimingHandler : public FileSystemHandler
{
public:
    // Keeps the pointer, not a copy, so the prefix must outlive the handler; the tests pass string
    // literals.
    explicit ClaimingHandler(const char* prefix) : m_Prefix(prefix) {}
    bool CanHandle(const char* path) override
    {
        return std::strncmp(path, m_Prefix, std::strlen(m_Prefix)) == 0;
    }
    // Claimed paths count as absolute, which is why "x:relative" is later returned as it is
    // instead of being joined to the current folder.
    bool IsAbsolutePath(const char* path) override { return CanHandle(path); }
    const char* Name() override { return "Claiming"; }

private:
    const char* m_Prefix;
};

FileSystemHandler* HandlerOf(const char* path)
{
    // A new entry is built on each call, so the answer reflects the handlers mounted at that
    // moment.
    return FileSystemEntry(path).Handler();
}

FileSystemHandler* LocalHandler()
{
    return GetFileSystem()->GetLocalHandler();
}

// Nested folders under base until the path is exactly `length` characters
// (a single name may hold at most 255).
std::string MakeDeepFolder(std::string path, std::size_t length)
{
    // Another level needs a separator and at least one character, so the loop stops once fewer
    // than two characters are left.
    while (path.size() + 1 < length)
    {
        const std::size_t remaining = length - path.size() - 1;
        std::size_t name = std::min<std::size_t>(remaining, 200);
        // Example: from 50 characters to a length of 252, 201 remain after the separator. A name
        // of 200 would end at 251, with no room for another level. Shortened to 199 it ends at
        // 250, and "/d" completes 252.
        if (remaining - name == 1)
            --name; // leave room for a separator and one more character
        path += "/" + std::string(name, 'd');
        // The empty result makes the caller's check on the size fail, so a folder that could not
        // be made is noticed there.
        if (mkdir(path.c_str(), 0755) != 0)
            return std::string();
    }
    return path;
}
} // namespace

TEST_F(FileSystemTest, NewestMountedHandlerThatClaimsThePathServesIt)
{
    ClaimingHandler first("x:");
    ClaimingHandler second("x:");
    EXPECT_EQ(HandlerOf("x:/a"), LocalHandler());

    RegisterFileSystemHandler(&first);
    RegisterFileSystemHandler(&second);
    // A null handler must be ignored; if it entered the list, the lookups below would meet it
    // first.
    RegisterFileSystemHandler(nullptr);
    EXPECT_EQ(HandlerOf("x:/a"), &second);
    EXPECT_EQ(HandlerOf("/tmp/a"), LocalHandler());
    EXPECT_TRUE(PathIsAbsolute("x:relative"));
    EXPECT_EQ(PathToAbsolutePath("x:relative"), "x:relative");

    UnregisterFileSystemHandler(&second);
    EXPECT_EQ(HandlerOf("x:/a"), &first);

    // Registered twice, unregistered once: both occurrences go.
    RegisterFileSystemHandler(&first);
    UnregisterFileSystemHandler(&first);
    EXPECT_FALSE(GetFileSystem()->IsMounted(&first));
    EXPECT_EQ(HandlerOf("x:/a"), LocalHandler());
}

TEST_F(FileSystemTest, BoundEntriesStayWithTheirHandlerAfterUnmount)
{
    ClaimingHandler claiming("x:");
    RegisterFileSystemHandler(&claiming);
    FileSystemEntry entry("x:/a");
    UnregisterFileSystemHandler(&claiming);
    EXPECT_EQ(entry.Handler(), &claiming);
    // Copying carries the bound handler over. Resolving "x:/a" again would give the local handler,
    // since the claiming one is no longer mounted.
    FileSystemEntry copy(entry);
    EXPECT_EQ(copy.Handler(), &claiming);
    EXPECT_STREQ(copy.Path(), "x:/a");
}

TEST_F(FileSystemTest, MemoryHandlerMountsOnceAndLeavesWithItsLastFile)
{
    FileSystem* fileSystem = GetFileSystem();
    MemoryFileSystem* memory = fileSystem->GetMemoryHandler();
    // The memory handler object exists before it is mounted, but lookups do not consult it until
    // then.
    EXPECT_EQ(HandlerOf("mem:/a"), LocalHandler());

    fileSystem->MountMemoryFileSystem();
    fileSystem->MountMemoryFileSystem();
    fileSystem->Unregister(memory);
    EXPECT_FALSE(fileSystem->IsMounted(memory)); // it was in the list only once

    fileSystem->MountMemoryFileSystem();
    EXPECT_EQ(HandlerOf("/tmp/mem:a"), memory); // "mem:" anywhere in the path
    FileSystemEntry first("mem:/a");
    FileSystemEntry second("mem:/b");
    ASSERT_TRUE(first.CreateFile());
    ASSERT_TRUE(second.CreateFile());

    // With /b still stored the handler stays mounted. Deleting the second file empties it, and
    // that unmounts it, so "mem:" paths fall back to the local handler.
    EXPECT_TRUE(first.Delete());
    EXPECT_TRUE(fileSystem->IsMounted(memory));
    EXPECT_TRUE(second.Delete());
    EXPECT_FALSE(fileSystem->IsMounted(memory));
    EXPECT_EQ(HandlerOf("mem:/a"), LocalHandler());
}

TEST_F(FileSystemTest, EntryTurnsBackslashesIntoSlashes)
{
    FileSystemEntry entry("a\\b\\c");
    EXPECT_STREQ(entry.Path(), "a/b/c");
    // The last component is found after the conversion, so backslash paths split properly; a path
    // without any separator is its own last component.
    EXPECT_STREQ(entry.LastComponent(), "c");
    EXPECT_STREQ(FileSystemEntry("abc").LastComponent(), "abc");

    // An entry without a path has no handler to forward to, so its calls must answer false or 0
    // themselves.
    FileSystemEntry empty;
    EXPECT_FALSE(empty.HasHandler());
    EXPECT_FALSE(empty.Exists());
    EXPECT_FALSE(empty.Delete());
    EXPECT_EQ(empty.Size(), 0u);
}

TEST_F(FileSystemTest, PathsLongerThanTheLimitAreRefusedNotCut)
{
    // A folder whose path is exactly the limit, and a path one character
    // longer that a cut would turn into that folder.
    const std::string built = MakeDeepFolder(m_Temp.Path(), kMaxPathLength);
    ASSERT_EQ(built.size(), kMaxPathLength);
    const std::string tooLong = built + "x";

    FileSystemEntry entry;
    EXPECT_FALSE(entry.Set(tooLong.c_str()));
    EXPECT_FALSE(entry.HasHandler());
    EXPECT_EQ(entry.Error(), kFileErrorOther);
    EXPECT_TRUE(m_Log.HasMessage("longer than the limit of 1039", kLogModeError));

    // Cut to the limit, this path would name the folder just built, and the delete would remove
    // the wrong one. That is why an overlong path is refused outright.
    EXPECT_FALSE(GetFileSystem()->DeleteFileOrDirectory(tooLong.c_str()));
    EXPECT_TRUE(PathExists(built));

    // The limit is inclusive: a path of exactly 1039 characters is accepted.
    FileSystemEntry exact(built.c_str());
    EXPECT_TRUE(exact.IsExistingDirectory());
}

TEST_F(FileSystemTest, ListingLeavesOutItemsWhosePathWouldBeCut)
{
    // Leaves 10 characters below the limit: "/short" needs 6 and fits, while the longer name with
    // its separator needs 33.
    const std::string deep = MakeDeepFolder(m_Temp.Path(), kMaxPathLength - 10);
    ASSERT_EQ(deep.size(), kMaxPathLength - 10);
    // "short" fits; the long name would be cut to "short..." and named wrongly.
    WriteTextFile(deep + "/short", "keep");
    WriteTextFile(deep + "/short-but-too-long-for-the-limit", "x");

    FolderEntryList listing;
    // False does not mean an empty list here. The items that fit are still delivered, and the
    // result says that the listing is incomplete.
    EXPECT_FALSE(GetFileSystem()->Enumerate(deep.c_str(), listing, false, 0));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(std::string(listing[0].entry.Path()), deep + "/short");
    EXPECT_TRUE(m_Log.HasMessage("longer than the limit"));

    // A recursive delete cannot remove what it cannot name, and removes
    // nothing it did not mean to.
    EXPECT_FALSE(GetFileSystem()->DeleteFileOrDirectory(deep.c_str()));
    // The delete is not all or nothing: it reports failure, yet the child it could name is already
    // gone.
    EXPECT_FALSE(PathExists(deep + "/short"));
    EXPECT_TRUE(PathExists(deep + "/short-but-too-long-for-the-limit"));
}

TEST_F(FileSystemTest, CurrentFolderResolvesRelativePaths)
{
    // The setter returns the folder that was current before the call, which is empty at first.
    EXPECT_EQ(SetCurrentFolder("/data"), "");
    EXPECT_EQ(PathToAbsolutePath("x"), "/data/x");
    EXPECT_EQ(PathToAbsolutePath("/abs"), "/abs");
    EXPECT_EQ(SetCurrentFolder("/other"), "/data");

    const std::string tooLong(kMaxPathLength + 1, 'c');
    // A refused folder changes nothing, so the value returned here is also the one still in force.
    EXPECT_EQ(SetCurrentFolder(tooLong.c_str()), "/other");
    EXPECT_EQ(GetCurrentFolder(), "/other");
    EXPECT_TRUE(m_Log.HasMessage("Current folder of 1040 characters"));

    // A leading "~" stands for the local handler's home folder, not for a name below the current
    // folder.
    const std::string home = GetFileSystem()->GetLocalHandler()->HomeFolder();
    EXPECT_EQ(PathToAbsolutePath("~/x"), home + "/x");
}

TEST_F(FileSystemTest, CreatedQueriesAndCreateDirectory)
{
    WriteTextFile(TempPath("file"), "x");
    mkdir(TempPath("folder").c_str(), 0755);

    EXPECT_TRUE(IsFileCreated(TempPath("file").c_str()));
    EXPECT_FALSE(IsFileCreated(TempPath("folder").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(TempPath("folder").c_str()));
    EXPECT_FALSE(IsDirectoryCreated(TempPath("file").c_str()));
    EXPECT_EQ(GetFileLength(TempPath("file").c_str()), 1u);

    // A folder that already exists counts as success, while a file of that name is a failure
    // without a console line. The console check has to come before the missing-parent case, which
    // does print one.
    EXPECT_TRUE(CreateDirectory(TempPath("folder").c_str()));
    EXPECT_FALSE(CreateDirectory(TempPath("file").c_str()));
    EXPECT_TRUE(m_Log.ConsoleLines().empty());

    EXPECT_FALSE(CreateDirectory(TempPath("missing/child").c_str()));
    EXPECT_TRUE(
        m_Log.HasConsoleLine("CreateDirectory '" + TempPath("missing/child") + "' failed: "));
}

TEST_F(FileSystemTest, CreateDirectoryTreeMakesEachLevel)
{
    EXPECT_TRUE(CreateDirectoryTree(""));
    // Neither x nor x/y exists yet. CreateDirectory would fail on the missing parent, as the test
    // above shows, while this call makes both.
    EXPECT_TRUE(CreateDirectoryTree(TempPath("x/y").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(TempPath("x").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(TempPath("x/y").c_str()));
    EXPECT_TRUE(CreateDirectoryTree(TempPath("x/y").c_str())); // always true
}

TEST_F(FileSystemTest, ListFolderEntriesAddsSortedFullPaths)
{
    WriteTextFile(TempPath("b"), "");
    WriteTextFile(TempPath("a"), "");
    // Seeded with an entry to show that the listing adds to the caller's set rather than replacing
    // it.
    std::set<std::string> paths{"kept"};
    EXPECT_TRUE(ListFolderEntries(m_Temp.Path().c_str(), paths));
    EXPECT_EQ(paths, (std::set<std::string>{TempPath("a"), TempPath("b"), "kept"}));
    // A missing folder also answers true, so the result cannot be used to test whether the folder
    // exists.
    EXPECT_TRUE(ListFolderEntries(TempPath("missing").c_str(), paths));
}

TEST_F(FileSystemTest, SkipFlagsLeaveOutMatchingRecords)
{
    WriteTextFile(TempPath("file"), "");
    WriteTextFile(TempPath(".hiddenfile"), "");
    mkdir(TempPath("dir").c_str(), 0755);
    mkdir(TempPath(".hiddendir").c_str(), 0755);
    // The four records pair hidden or visible with file or folder. Each of the four middle flags
    // removes exactly one of them, and kSkipDotNames removes both hidden ones.
    struct Case
    {
        int flags;
        std::set<std::string> names;
    } cases[] = {
        {0, {"file", ".hiddenfile", "dir", ".hiddendir"}},
        {kSkipHiddenFiles, {"file", "dir", ".hiddendir"}},
        {kSkipHiddenDirectories, {"file", ".hiddenfile", "dir"}},
        {kSkipVisibleFiles, {".hiddenfile", "dir", ".hiddendir"}},
        {kSkipVisibleDirectories, {"file", ".hiddenfile", ".hiddendir"}},
        {kSkipDotNames, {"file", "dir"}},
    };
    for (const Case& c : cases)
    {
        FolderEntryList listing;
        EXPECT_TRUE(GetFileSystem()->Enumerate(m_Temp.Path().c_str(), listing, false, c.flags));
        // Collected in a set because the order of an unsorted listing should not matter.
        std::set<std::string> names;
        for (const FolderEntryInfo& info : listing)
            names.insert(info.entry.LastComponent());
        EXPECT_EQ(names, c.names) << "flags " << c.flags;
    }
}

// The mounted list is read by loading threads while others mount and
// unmount; without its lock this races (and can crash on a reallocation).
TEST_F(FileSystemTest, MountingWhileOtherThreadsResolvePathsIsSafe)
{
    ClaimingHandler claiming("x:");
    constexpr int kReaders = 3;
    constexpr int kLookups = 2000;
    std::atomic<int> finished{0};
    std::atomic<int> resolved{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
    {
        // The lambda refers to locals of this test, so the threads must be joined before the
        // function returns.
        readers.emplace_back(
            [&]
            {
                for (int n = 0; n < kLookups; ++n)
                {
                    FileSystemHandler* handler = HandlerOf("x:/a");
                    // Either answer is right, depending on whether the lookup fell before or after
                    // a mount. Anything else goes uncounted and leaves the total below 3 * 2000 =
                    // 6000.
                    if (handler == &claiming || handler == LocalHandler())
                        resolved.fetch_add(1);
                }
                finished.fetch_add(1);
            });
    }
    // Mounting goes on until the last reader is done, so lookups overlap with changes throughout.
    // Each round ends with an unmount, which leaves the local handler out of the list when the
    // test ends.
    while (finished.load() < kReaders)
    {
        RegisterFileSystemHandler(&claiming);
        UnregisterFileSystemHandler(&claiming);
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(resolved.load(), kReaders * kLookups);
}
