/*
 * Exercises the handler that maps "archive:/" names to other paths, and the archives that can sit
 * behind it. Adding a redirect mounts the handler if needed; setting a FileSystemEntry then
 * rewrites its path, following chains, and picks the handler for the final path. Names without a
 * redirect can be served by an archive-backed handler or fall through to the local one. The
 * remaining tests cover refused names, lookups during changes, unmounting, node listing and the
 * order in which an archive releases what it owns.
 */
#include "Runtime/Base/Files/Archive/AssetBundleFileSystem.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/Archive/ArchiveBackedHandler.h"
#include "Runtime/Base/Files/Archive/BundleArchive.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Local/LocalFileSystemiPhone.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Each test has its own redirect handler, which stays unmounted until a redirect is accepted.
class ArchiveRedirect : public FileSystemTest
{
protected:
    AssetBundleFileSystem m_Redirect;
};

// Supplies only a name, so the tests run the base class's own archive handling.
class TestArchiveBackedHandler : public ArchiveBackedHandler
{
public:
    const char* Name() override { return "TestArchiveBacked"; }
};

// Names in order of destruction, so a test can check the sequence and not just the count. It must
// be cleared before use.
std::vector<std::string> g_Destroyed;

class RecordingObject : public BundleArchiveOwnedObject
{
public:
    explicit RecordingObject(std::string name) : m_Name(std::move(name)) {}
    ~RecordingObject() override { g_Destroyed.push_back(m_Name); }

private:
    std::string m_Name;
};
} // namespace

// The process-wide handler outlives file systems (tests and tools make new
// ones); its next redirect must reach the file system of the day.
TEST_F(ArchiveRedirect, AHandlerMountedInAnEarlierFileSystemMountsInTheNewOne)
{
    const std::string cached = TempPath("y");
    WriteTextFile(cached, "second life");
    ASSERT_TRUE(m_Redirect.AddRedirect("archive:/CAB-y", cached.c_str()));
    m_Redirect.RemoveRedirect("archive:/CAB-y");
    // Removing the last redirect leaves the handler mounted, so the old file system goes away
    // while the handler still counts as mounted there.
    DestroyFileSystem();
    CreateFileSystem();

    // This must mount again in the new file system; a mounted flag remembered from the old one
    // would skip that and the path would not resolve.
    ASSERT_TRUE(m_Redirect.AddRedirect("archive:/CAB-y", cached.c_str()));
    EXPECT_TRUE(GetFileSystem()->IsMounted(&m_Redirect));
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, "archive:/CAB-y"));
    EXPECT_EQ(text, "second life");
}

TEST_F(ArchiveRedirect, MappedArchivePathReadsTheTargetFile)
{
    const std::string cached = TempPath("x");
    WriteTextFile(cached, "bundle bytes");
    EXPECT_FALSE(m_Redirect.IsMountedInFileSystem());
    ASSERT_TRUE(m_Redirect.AddRedirect("archive:/CAB-x", cached.c_str()));
    EXPECT_TRUE(m_Redirect.IsMountedInFileSystem());

    // Both spellings reach the same redirect, since the number of slashes after the prefix does
    // not matter.
    for (const char* path : {"archive:/CAB-x", "archive:///CAB-x"})
    {
        FileSystemEntry entry(path);
        EXPECT_STREQ(entry.Path(), cached.c_str()) << path;
        // The entry ends up with the target's own handler, so later reads go straight to the local
        // file.
        EXPECT_EQ(entry.Handler(), GetFileSystem()->GetLocalHandler());
    }
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, "archive:/CAB-x"));
    EXPECT_EQ(text, "bundle bytes");

    FileSystemEntry otherCase("archive:/cab-x"); // keys keep their case
    EXPECT_STREQ(otherCase.Path(), "archive:/cab-x");
    EXPECT_FALSE(otherCase.Exists());
}

TEST_F(ArchiveRedirect, LaterTargetReplacesAndRemovalKeepsTheHandlerMounted)
{
    WriteTextFile(TempPath("one"), "1");
    WriteTextFile(TempPath("two"), "2");
    m_Redirect.AddRedirect("archive:/CAB-x", TempPath("one").c_str());
    m_Redirect.AddRedirect("archive:/CAB-x", TempPath("two").c_str());
    EXPECT_STREQ(FileSystemEntry("archive:/CAB-x").Path(), TempPath("two").c_str());

    m_Redirect.RemoveRedirect("archive:/CAB-x");
    m_Redirect.RemoveRedirect("archive:/never-added");
    EXPECT_TRUE(m_Redirect.IsMountedInFileSystem()); // no archive-backed handler
    // Without a redirect the path stays as written and falls to the local handler, which finds no
    // such file.
    FileSystemEntry unmapped("archive:/CAB-x");
    EXPECT_STREQ(unmapped.Path(), "archive:/CAB-x");
    EXPECT_EQ(unmapped.Handler(), GetFileSystem()->GetLocalHandler());
    EXPECT_FALSE(unmapped.Exists());
}

TEST_F(ArchiveRedirect, TargetInMemoryGoesToTheMemoryHandler)
{
    GetFileSystem()->MountMemoryFileSystem();
    m_Redirect.AddRedirect("archive:/CAB-m", "mem:/bundles/m");
    FileSystemEntry entry("archive:/CAB-m");
    // The handler is chosen from the rewritten path, so a "mem:" target leads to the memory
    // handler.
    EXPECT_EQ(entry.Handler(), GetFileSystem()->GetMemoryHandler());
    EXPECT_STREQ(entry.Path(), "mem:/bundles/m");
}

TEST_F(ArchiveRedirect, ChainsAreFollowedAndLoopsStop)
{
    WriteTextFile(TempPath("end"), "end");
    m_Redirect.AddRedirect("archive:/a", "archive:/b");
    m_Redirect.AddRedirect("archive:/b", TempPath("end").c_str());
    EXPECT_STREQ(FileSystemEntry("archive:/a").Path(), TempPath("end").c_str());

    // Replacing the target of b turns the chain into a loop: a to b, b to c, c back to a.
    m_Redirect.AddRedirect("archive:/b", "archive:/c");
    m_Redirect.AddRedirect("archive:/c", "archive:/a");
    FileSystemEntry looping;
    // A loop makes Set fail and leaves the entry without a handler, instead of stopping at some
    // name along the way.
    EXPECT_FALSE(looping.Set("archive:/a"));
    EXPECT_FALSE(looping.HasHandler());
    EXPECT_TRUE(m_Log.HasMessage("loops back", kLogModeError));

    m_Redirect.AddRedirect("archive:/c", "archive:/unmapped"); // ends at an unmapped name
    FileSystemEntry ending("archive:/a");
    EXPECT_STREQ(ending.Path(), "archive:/unmapped");
    EXPECT_EQ(ending.Handler(), GetFileSystem()->GetLocalHandler());
}

TEST_F(ArchiveRedirect, ReservedAndEscapingNamesAreRefused)
{
    // Refused are empty names, the reserved "<>", a path without the archive prefix, and names
    // that climb above the archive root. "archive:/a/../../x" goes down one level and up two;
    // backslashes count as separators too.
    const char* refused[] = {"archive:/",       "archive:///",        "archive:/<>",
                             "archive:/../etc", "archive:/a/../../x", "archive:/a\\..\\..\\x",
                             "/etc/passwd"};
    for (const char* name : refused)
    {
        // Cleared for each name, so that every refusal has to log its own message.
        m_Log.Clear();
        EXPECT_FALSE(m_Redirect.AddRedirect(name, TempPath("t").c_str())) << name;
        EXPECT_TRUE(m_Log.HasMessage("Cannot redirect", kLogModeError)) << name;
    }
    // A refused redirect must not mount the handler either.
    EXPECT_FALSE(m_Redirect.IsMountedInFileSystem());
    EXPECT_TRUE(m_Redirect.AddRedirect("archive:/a..b/c", TempPath("t").c_str())); // not ".."

    // An escaping archive path never reaches the local disk.
    m_Log.Clear();
    FileSystemEntry escaping;
    EXPECT_FALSE(escaping.Set("archive:/../../etc/passwd"));
    EXPECT_FALSE(escaping.Exists());
    EXPECT_TRUE(m_Log.HasMessage("leaves the archive folder", kLogModeError));
}

TEST_F(ArchiveRedirect, HandlerAnswersForItself)
{
    EXPECT_TRUE(m_Redirect.CanHandle("archive:/x"));
    // The prefix counts only at the very start of the path.
    EXPECT_FALSE(m_Redirect.CanHandle("/archive:/x"));
    EXPECT_EQ(m_Redirect.ToAbsolutePath("x"), "archive:/x");
    EXPECT_EQ(m_Redirect.LastComponent("archive:/x"), nullptr);
    EXPECT_STREQ(m_Redirect.Name(), "ArchiveRedirect");
    EXPECT_TRUE(m_Redirect.DeleteTree("archive:/x"));
    // Repeated calls answer the same process-wide handler.
    EXPECT_EQ(GetAssetBundleFileSystem(), GetAssetBundleFileSystem());
}

// The table is changed by the asset-bundle code while loading threads set
// entries; without its lock this races on the hash table.
TEST_F(ArchiveRedirect, RedirectsChangeWhileOtherThreadsResolve)
{
    WriteTextFile(TempPath("t"), "t");
    const std::string target = TempPath("t");
    constexpr int kReaders = 3;
    constexpr int kLookups = 1000;
    std::atomic<int> finished{0};
    std::atomic<int> wellFormed{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
    {
        readers.emplace_back(
            [&]
            {
                for (int n = 0; n < kLookups; ++n)
                {
                    FileSystemEntry entry("archive:/CAB-t");
                    const std::string path = entry.Path();
                    // Either answer is right, depending on whether the redirect exists at that
                    // moment. Anything else would be a path read while it was being changed.
                    if (path == target || path == "archive:/CAB-t")
                        wellFormed.fetch_add(1);
                }
                finished.fetch_add(1);
            });
    }
    // Changes go on until the last reader is done, so that lookups overlap with them for the whole
    // run.
    for (int n = 0; finished.load() < kReaders; ++n)
    {
        m_Redirect.AddRedirect("archive:/CAB-t", target.c_str());
        // Cycles through 64 further keys, so the table also gains entries while it is being
        // searched.
        m_Redirect.AddRedirect(("archive:/other-" + std::to_string(n % 64)).c_str(), "/x");
        m_Redirect.RemoveRedirect("archive:/CAB-t");
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wellFormed.load(), kReaders * kLookups);
}

TEST_F(ArchiveRedirect, ArchiveBackedHandlerServesUnmappedPathsAndAllowsUnmount)
{
    TestArchiveBackedHandler* backed = NewWithLabel<TestArchiveBackedHandler>(kMemFile);
    m_Redirect.SetArchiveBackedHandler(backed);
    BundleArchive archive;
    // A node's full path is this name followed by the node's own path, which is why the name ends
    // in a slash.
    archive.m_Name = "archive:/CAB-b/";
    // The middle node climbs out of the bundle. It is reported and cannot be found, while its
    // neighbours stay usable.
    archive.m_Nodes = {{"a.assets"}, {"../escape"}, {"b.resource"}};
    backed->AddArchive(&archive);
    EXPECT_TRUE(m_Log.HasMessage("names a file outside the bundle: '../escape'"));
    EXPECT_NE(backed->FindNode("archive:/CAB-b/a.assets"), nullptr);
    EXPECT_EQ(backed->FindNode("archive:/CAB-b/../escape"), nullptr);

    m_Redirect.AddRedirect("archive:/mapped", TempPath("m").c_str());
    // No redirect matches this path, so the archive that contains it decides the handler.
    EXPECT_EQ(FileSystemEntry("archive:/CAB-b/a.assets").Handler(), backed);

    m_Redirect.RemoveRedirect("archive:/mapped");
    EXPECT_TRUE(m_Redirect.IsMountedInFileSystem()); // an archive is still mounted
    // With no redirects and no archives left, the handler unmounts. Without an archive-backed
    // handler it stays mounted after the last removal, as an earlier test shows.
    m_Redirect.RemoveArchive(&archive);
    EXPECT_FALSE(backed->HasArchives());
    EXPECT_EQ(backed->FindNode("archive:/CAB-b/a.assets"), nullptr);
    EXPECT_FALSE(m_Redirect.IsMountedInFileSystem());
    EXPECT_FALSE(GetFileSystem()->IsMounted(&m_Redirect));
    m_Redirect.RemoveArchive(&archive); // not mounted: nothing changes
}

TEST(BundleArchive, ListNodesTakesOneRunOfMatchingPaths)
{
    LogCapture log;
    BundleArchive archive;
    archive.m_Name = "CAB-l";
    // Order matters: the listing takes the first unbroken run of paths with the prefix, so "c/3"
    // ends the run for "b/".
    archive.m_Nodes = {{"a/1"}, {"b/.hidden"}, {"b/2"}, {"b/../../x"}, {"c/3"}, {"b/late"}};
    FolderEntryList listing;
    // Without a list to fill, the call answers false.
    EXPECT_FALSE(archive.ListNodes("", nullptr, 0));
    EXPECT_TRUE(archive.ListNodes("b/", &listing, 0));
    std::vector<std::string> paths;
    for (const FolderEntryInfo& info : listing)
        paths.push_back(info.entry.Path());
    // "b/late" is not in the run; the escaping node is reported and left out.
    EXPECT_EQ(paths, (std::vector<std::string>{"b/.hidden", "b/2"}));
    EXPECT_TRUE(log.HasMessage("names a file outside the bundle: 'b/../../x'", kLogModeError));
    EXPECT_FALSE(listing[0].isDirectory);
    EXPECT_TRUE(listing[0].modificationTime.IsZero());

    FolderEntryList dotless;
    archive.ListNodes("", &dotless, kSkipDotNames);
    // The empty prefix matches every node, so the run spans all six; leaving out "b/.hidden" and
    // the escaping node gives four.
    EXPECT_EQ(dotless.size(), 4u);
    FolderEntryList none;
    archive.ListNodes("", &none, kSkipVisibleFiles);
    EXPECT_EQ(none.size(), 0u);
    BundleArchive empty;
    // An archive without nodes still answers true for the empty prefix.
    EXPECT_TRUE(empty.ListNodes("", &none, 0));
}

TEST_F(ArchiveRedirect, BundleArchiveReleasesWhatItOwnsInOrder)
{
    GetFileSystem()->MountMemoryFileSystem();
    g_Destroyed.clear();
    {
        BundleArchive archive;
        // Slots 0 and 4 are filled and those between stay empty, so the release has to cope with
        // gaps.
        archive.m_OwnedObjects[0].reset(NewWithLabel<RecordingObject>(kMemFile, "owned0"));
        archive.m_OwnedObjects[4].reset(NewWithLabel<RecordingObject>(kMemFile, "owned4"));
        archive.m_Processor.reset(NewWithLabel<RecordingObject>(kMemFile, "processor"));
        archive.m_CachedBlocks.emplace_back(NewWithLabel<BundleArchiveCachedBlock>(kMemFile));
        archive.m_CachedBlocks.back()->compressed.resize(32);
        archive.m_File.reset(NewWithLabel<FileAccessor>(kMemFile));
        // Left open on purpose: only the archive's destruction closes it, which the check after
        // this scope relies on.
        ASSERT_TRUE(archive.m_File->Open("mem:/bundle", kFileModeWrite));
        EXPECT_TRUE(IsFileInUse("mem:/bundle"));
    }
    // The processor goes before the owned objects, and those go from the lowest slot to the
    // highest.
    EXPECT_EQ(g_Destroyed, (std::vector<std::string>{"processor", "owned0", "owned4"}));
    EXPECT_FALSE(IsFileInUse("mem:/bundle")); // the archive's file was closed
}
