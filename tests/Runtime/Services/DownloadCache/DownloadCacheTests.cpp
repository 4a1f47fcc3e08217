/*
 * Checks the download cache from its keys and text files up to the process-wide manager: reading
 * rules, name checks, folder layout, expiry, eviction and locks. Entries are real folders below a
 * temporary root set by the fixture, and time comes from a clock the tests set, so expiry needs no
 * waiting. Opening a cache starts a read of its folder, so tests wait for the index before they
 * inspect or extend it. A lock that must count as foreign is held by a child process.
 */
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "tests/Runtime/Services/DownloadCache/DownloadCacheTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
Hash128 HashOf(const char* hex)
{
    return StringToHash128(hex);
}

// Lays out an entry as the index reader finds it: a data file, and an info file with the time of
// last use and the file's name. The info file adds to the size on disk, so the entry takes more
// than the given bytes.
std::string MakeEntry(const std::string& folder, std::int64_t lastUsed, std::size_t bytes)
{
    CreateDirectoryRecursive(folder);
    WriteTextFile(folder + "/data", std::string(bytes, 'x'));
    WriteEntryInfo(folder, {"data"}, lastUsed);
    return folder;
}

bool InIndex(const DownloadCache& cache, const std::string& folder)
{
    for (const CacheEntry& entry : cache.GetIndex())
    {
        if (entry.path == folder)
            return true;
    }
    return false;
}
} // namespace

// Expected keys from `printf %s <text> | sha1sum`.
TEST(DownloadCacheKey, MatchesSha1OfLastComponentAndHash)
{
    // URLs with the same last component and no hash share one key, whatever their host or folder;
    // a non-zero hash is what tells two versions apart.
    struct KeyCase
    {
        const char* url;
        const char* hash;
        const char* key;
    } cases[] = {
        {"http://a.example/x/level1.bundle", "", "b24499c92d32c62775e9364eec09c4d9c7ff4029"},
        // Query dropped, host and folder ignored.
        {"https://b.example/y/z/level1.bundle?v=7&t=2", "",
         "b24499c92d32c62775e9364eec09c4d9c7ff4029"},
        {"level1.bundle", "", "b24499c92d32c62775e9364eec09c4d9c7ff4029"},
        // A zero hash adds nothing; a non-zero one its 32 digits.
        {"http://a.example/level1.bundle", "00000000000000000000000000000000",
         "b24499c92d32c62775e9364eec09c4d9c7ff4029"},
        {"http://a.example/level1.bundle", "0f2c0000000000000000000000000001",
         "321ba32d2fe53755846ec9204f6b6e8fc830fbf2"},
        {"http://a.example/dir/", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    // An empty hash text parses to the zero hash, so it behaves like the row with 32 zeros. The
    // URL ending in a slash has an empty last component, and its key is the SHA-1 of no bytes.
    for (const KeyCase& c : cases)
        EXPECT_EQ(GetEntryKey(c.url, HashOf(c.hash)), c.key) << c.url << " " << c.hash;
}

TEST(DownloadCacheInfo, EntryInfoReadingRules)
{
    // An entry info holds -1, the time of last use, the file count and then one name per line. A
    // cache info starts with its expiration time instead, so the first line keeps the two formats
    // apart.
    struct InfoCase
    {
        const char* name;
        const char* text;
        bool withNames;
        bool accepted;
    } cases[] = {
        {"entry", "-1\n1700000000\n2\na\nb/c\n", true, true},
        {"surplus lines ignored", "-1\n5\n1\na\nb\n", true, true},
        {"empty lines dropped", "-1\n\n5\n1\n\na\n", true, true},
        {"zero files", "-1\n5\n0\n", true, false},
        {"zero files, no names asked", "-1\n5\n0\n", false, true},
        {"fewer names than counted", "-1\n5\n3\na\nb\n", true, false},
        {"cache info file", "1712960000\n1\n1700000000\n", false, false},
        {"two lines", "-1\n5\n", false, false},
        {"empty", "", false, false},
        {"unsafe name", "-1\n5\n1\n../outside\n", true, false},
        {"absolute name", "-1\n5\n1\n/etc/passwd\n", true, false},
    };
    for (const InfoCase& c : cases)
    {
        std::int64_t lastUsed = -7;
        std::vector<std::string> names;
        // The null pointer asks for the time alone. An entry with zero files is then accepted,
        // while a caller that wants the names gets a refusal.
        EXPECT_EQ(ParseEntryInfo(c.text, &lastUsed, c.withNames ? &names : nullptr), c.accepted)
            << c.name;
    }
    std::int64_t lastUsed = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(ParseEntryInfo("-1\n1700000000\n2\na\nb/c\n", &lastUsed, &names));
    EXPECT_EQ(lastUsed, 1700000000);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b/c"}));
}

TEST(DownloadCacheInfo, TimesAfter2038KeepTheirValueAndEarlierOnesTheirText)
{
    EXPECT_EQ(FormatEntryInfo({"a"}, 1700000000), "-1\n1700000000\n1\na\n");
    // Above 2147483647, so a signed 32-bit time anywhere on the way would not return the same
    // value.
    const std::int64_t after2038 = 4102444800; // 2100-01-01
    std::int64_t lastUsed = 0;
    ASSERT_TRUE(ParseEntryInfo(FormatEntryInfo({"a"}, after2038), &lastUsed, nullptr));
    EXPECT_EQ(lastUsed, after2038);

    EXPECT_EQ(FormatCacheInfo(4102444800ull, 0), "4102444800\n1\n0\n");
    std::uint64_t expiration = 0;
    std::uint64_t oldest = 9;
    ASSERT_TRUE(ParseCacheInfo("4102444800\n1\n1700000000\n", expiration, oldest));
    EXPECT_EQ(expiration, 4102444800ull);
    EXPECT_EQ(oldest, 1700000000ull);
    // Line 3 only when line 2 is positive.
    ASSERT_TRUE(ParseCacheInfo("5\n0\n1700000000\n", expiration, oldest));
    // The variable still held 1700000000 from the parse before, so the 0 shows that the output is
    // reset and not just left alone.
    EXPECT_EQ(oldest, 0u);
}

TEST(DownloadCacheNames, UnsafeNamesAreRefused)
{
    // Two dots are refused only as a whole path component, with either kind of slash, which is why
    // "a..b" passes. Line breaks are refused because the info file stores one name per line, and
    // such a name would read back as two.
    struct NameCase
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"CAB-0f2c", true},
        {"dir/file.resS", true},
        {"a..b", true},
        {"", false},
        {"/abs", false},
        {"\\abs", false},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"a\\..\\x", false},
        {"line\nbreak", false},
        {"carriage\rreturn", false},
        {"x/mem:/y", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

class DownloadCacheFolders : public DownloadCacheTest
{
};

TEST_F(DownloadCacheFolders, LiveUnderTheCachesFolder)
{
    EXPECT_EQ(GetCacheRoot(), m_Temp.Path() + "/Library/Caches/OrvixCache");
    // The same key as in the key table: the host does not count and a default hash adds nothing.
    EXPECT_EQ(GetEntryFolder("http://h/level1.bundle", Hash128()),
              GetCacheRoot() + "/Shared/b24499c92d32c62775e9364eec09c4d9c7ff4029");
    const std::string temp = NewTempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(DeleteLastPathNameComponent(temp), GetCacheRoot() + "/Temp");
    const std::string name = GetLastPathNameComponent(temp);
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(IsDirectoryCreated(temp.c_str()));
    // The first folder still exists, so the second call has to choose another name.
    EXPECT_NE(NewTempFolder(), temp);
}

TEST_F(DownloadCacheFolders, DirectorySizeCountsFilesBelow)
{
    const std::string folder = TempPath("tree");
    CreateDirectoryRecursive(folder + "/a/b");
    WriteTextFile(folder + "/one", "12345");
    WriteTextFile(folder + "/a/b/two", "123");
    // 5 + 3 bytes: files at any depth count, the folders themselves add nothing.
    EXPECT_EQ(DirectorySize(folder), 8u);
    // A missing folder has size 0 and is not reported as an error.
    EXPECT_EQ(DirectorySize(TempPath("missing")), 0u);
}

TEST_F(DownloadCacheFolders, CleanTempFolderKeepsOnlyFoldersLockedElsewhere)
{
    const std::string unlocked = NewTempFolder();
    const std::string lockedHere = NewTempFolder();
    const std::string lockedElsewhere = NewTempFolder();
    WriteTextFile(unlocked + "/f", "x");
    WriteTextFile(lockedHere + "/__lock", "");
    WriteTextFile(lockedElsewhere + "/__lock", "");
    OtherProcessLock other(lockedElsewhere + "/__lock");
    ASSERT_TRUE(other.Started());
    // Started() tells only that the child was launched, not that it has the lock yet, so this
    // polls for up to 500 x 10 ms = 5 seconds.
    for (int i = 0; i < 500 && !IsFileInUse(lockedElsewhere.c_str()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without the lock in place the cleaning check below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(IsFileInUse(lockedElsewhere.c_str()));

    CleanTempFolder();
    EXPECT_FALSE(PathExists(unlocked));
    EXPECT_FALSE(PathExists(lockedHere)); // our own opens take no lock
    EXPECT_TRUE(PathExists(lockedElsewhere));
}

TEST_F(DownloadCacheFolders, MoveEntryIntoPlaceRenamesTheFolder)
{
    const std::string from = NewTempFolder();
    WriteTextFile(from + "/f", "abc");
    const std::string to = GetEntryFolder("level1.bundle", Hash128());
    // Only the parent is made, not the entry folder, so the move goes to a free name.
    CreateDirectoryRecursive(DeleteLastPathNameComponent(to));
    ASSERT_TRUE(MoveEntryIntoPlace(from, to));
    EXPECT_EQ(ReadTextFile(to + "/f"), "abc");
    EXPECT_FALSE(PathExists(from));
    EXPECT_FALSE(MoveEntryIntoPlace(from, to)); // nothing left to move
}

TEST_F(DownloadCacheFolders, CachedBundleLockHoldsTheLockFileWhileAlive)
{
    const std::string folder = TempPath("entry");
    CreateDirectoryRecursive(folder);
    {
        // The inner scope ends the lock's life before the second check, which shows that the
        // destructor removes the file.
        CachedBundleLock lock(Hash128(), {"a"}, folder);
        EXPECT_TRUE(PathExists(folder + "/__lock"));
    }
    EXPECT_FALSE(PathExists(folder + "/__lock"));
}

TEST_F(DownloadCacheFolders, IndexReaderExpiresEntriesOlderThan150Days)
{
    const std::int64_t now = 1800000000;
    // Set before the cache is opened, because the index reader compares entry times with this
    // clock.
    m_Clock.SetSeconds(now);
    const std::string shared = GetCachePath("Shared", true);
    const std::int64_t delay = DownloadCache::kExpirationDelaySeconds;
    // The two entries lie one second on either side of the limit, so a small slip in the
    // comparison shows up.
    const std::string expired = MakeEntry(shared + "/expired", now - delay - 1, 10);
    const std::string kept = MakeEntry(shared + "/kept@42", now - delay + 1, 20);
    const std::string noInfo = shared + "/noinfo";
    // No info file is written here. The entry is listed with time 0 yet not deleted as expired,
    // although 0 lies far beyond the limit.
    CreateDirectoryRecursive(noInfo);
    WriteTextFile(noInfo + "/f", "1234");

    std::unique_ptr<DownloadCache> cache = DownloadCache::Open("Shared", 1000, false);
    cache->WaitForIndex();
    ASSERT_TRUE(cache->IsIndexReady());
    EXPECT_FALSE(PathExists(expired));
    const std::vector<CacheEntry> index = cache->GetIndex();
    ASSERT_EQ(index.size(), 2u);
    // Oldest first: the unreadable entry counts as time 0.
    EXPECT_EQ(index[0].path, noInfo);
    EXPECT_EQ(index[0].lastUsed, 0);
    EXPECT_EQ(index[1].path, kept);
    // The version is read from the folder name, after the "@".
    EXPECT_EQ(index[1].version, 42);
    // The 20 data bytes plus the length of the info file's text.
    EXPECT_EQ(index[1].size, 20u + std::string(FormatEntryInfo({"data"}, now - delay + 1)).size());
    EXPECT_EQ(cache->GetUsedBytes(), index[0].size + index[1].size);

    // The reader wrote the cache info: expiration now plus the delay, oldest 0.
    std::uint64_t expiration = 0;
    std::uint64_t oldest = 9;
    ASSERT_TRUE(ReadCacheInfo(shared, expiration, oldest));
    EXPECT_EQ(expiration, static_cast<std::uint64_t>(now + delay));
    // This is the time of the entry without an info file; the 9 set above shows that the value was
    // really read.
    EXPECT_EQ(oldest, 0u);
}

TEST_F(DownloadCacheFolders, MakeRoomSkipsInUseAndForeignLockedEntries)
{
    m_Clock.SetSeconds(5000); // nothing below has expired
    const std::string shared = GetCachePath("Shared", true);
    std::unique_ptr<DownloadCache> cache = DownloadCache::Open("Shared", 100, false);
    cache->WaitForIndex();
    // These folders are made after the reader has finished, so the index holds just what is added
    // by hand below.
    const std::string oldest = MakeEntry(shared + "/oldest", 1000, 1);
    const std::string locked = MakeEntry(shared + "/locked", 2000, 1);
    const std::string newest = MakeEntry(shared + "/newest", 3000, 1);
    // Sizes are taken as given, not measured: 30 + 30 + 30 + 5 = 95 of 100 bytes are used, though
    // the files are tiny.
    cache->AddEntryToIndex(oldest, 30);
    cache->AddEntryToIndex(locked, 30);
    cache->AddEntryToIndex(newest, 30);
    cache->AddEntryToIndex(shared + "/missing", 5); // no folder: never freed
    ASSERT_EQ(cache->GetFreeBytes(), 5u);

    cache->MarkInUse(oldest);
    // The lock is on the data file, not on "__lock"; a lock on a file of the entry is enough to
    // protect its folder.
    OtherProcessLock other(locked + "/data");
    ASSERT_TRUE(other.Started());
    for (int i = 0; i < 500 && !IsFileInUse(locked.c_str()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // 5 bytes are free and 30 are wanted. The two older entries are protected, so the newest goes
    // and 35 are free.
    EXPECT_TRUE(cache->MakeRoom(30));
    EXPECT_TRUE(PathExists(oldest));
    EXPECT_TRUE(PathExists(locked));
    EXPECT_FALSE(PathExists(newest));
    // 90 bytes would need 55 more, but what is left is in use, locked or missing, so the call
    // fails and deletes nothing.
    EXPECT_FALSE(cache->MakeRoom(90));
    EXPECT_TRUE(PathExists(oldest));

    cache->UnmarkInUse(oldest);
    // With the mark gone the oldest entry can go: 35 + 30 = 65 free bytes cover the 60, and the
    // locked entry stays.
    EXPECT_TRUE(cache->MakeRoom(60));
    EXPECT_FALSE(PathExists(oldest));
    EXPECT_TRUE(PathExists(locked));
    EXPECT_TRUE(InIndex(*cache, locked));
    // An evicted entry must leave the index along with its folder, or its bytes would still count
    // as used.
    EXPECT_FALSE(InIndex(*cache, oldest));
}

TEST_F(DownloadCacheFolders, TouchEntryMovesItToTheNewEnd)
{
    std::unique_ptr<DownloadCache> cache = DownloadCache::Open("Shared", 100, false);
    cache->WaitForIndex();
    // Neither path exists on disk; the index accepts an entry without looking for its folder.
    cache->AddEntryToIndex("/x/a", 1);
    cache->AddEntryToIndex("/x/b", 1);
    // The index is ordered from oldest to newest, so a new time has to move the entry as well as
    // update its field.
    cache->TouchEntry("/x/a", 50);
    const std::vector<CacheEntry> index = cache->GetIndex();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].path, "/x/b");
    EXPECT_EQ(index[1].path, "/x/a");
    EXPECT_EQ(index[1].lastUsed, 50);
}

// Decompression threads may be the first users: they all get one manager.
TEST_F(DownloadCacheFolders, CachingManagerFirstUseFromManyThreads)
{
    // Sized before the threads start and not resized after, as each thread writes through a
    // reference to its own slot.
    std::vector<CachingManager*> seen(8, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (CachingManager*& slot : seen)
    {
        threads.emplace_back([&go, &slot] {
            // Threads wait for the flag so that their first calls fall close together; otherwise
            // the first could be done before the last is created.
            while (!go.load())
                std::this_thread::yield();
            slot = &GetCachingManager();
        });
    }
    go.store(true);
    // Joining first makes the slots complete and readable without a lock.
    for (std::thread& thread : threads)
        thread.join();
    for (CachingManager* manager : seen)
        EXPECT_EQ(manager, seen[0]);
    EXPECT_TRUE(seen[0]->IsReady());
    // The manager outlives a test unless destroyed, and the next test has a different temporary
    // root.
    DestroyCachingManager();
}

TEST_F(DownloadCacheFolders, CachingManagerOpensSharedAndCleansTemp)
{
    // Made before the manager is first asked for, since the temp folder is cleaned when the
    // manager is created.
    const std::string stale = NewTempFolder();
    CachingManager& manager = GetCachingManager();
    EXPECT_TRUE(manager.IsReady());
    ASSERT_NE(manager.GetCache(), nullptr);
    // The largest signed 64-bit value, so size sets no practical limit.
    EXPECT_EQ(manager.GetCache()->GetMaxBytes(), 9223372036854775807ull);
    // An empty name gives the cache's own folder.
    EXPECT_EQ(manager.GetCache()->GetFolderPath("", false), GetCacheRoot() + "/Shared");
    EXPECT_FALSE(PathExists(stale));
    DestroyCachingManager();
}
