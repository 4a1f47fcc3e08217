/*
 * Checks the local-disk handler against real files in a temporary folder, partly through
 * FileAccessor and FileSystemEntry and partly by calling the handler directly. Results are
 * compared with plain system calls such as stat and getxattr, so a mistake in the handler cannot
 * hide itself. Conditions that one ordinary process cannot create come from outside: a child
 * process that holds a lock, a child without root rights, a second mounted file system and a
 * device that is full. Tests that change HOME or the platform folder roots restore them at their
 * end, because those belong to the whole process.
 */
#include "Runtime/Base/Files/Local/LocalFileSystemiPhone.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace
{
class LocalFileSystem : public FileSystemTest
{
protected:
    // The concrete type is returned so that a qualified call, such as
    // Local().LocalFileSystemPosix::CachesFolder(), can reach the base version of an overridden
    // method.
    LocalFileSystemiPhone& Local() { return *GetFileSystem()->GetLocalHandler(); }

    // Opens through the local handler; the accessor closes on destruction.
    bool OpenLocal(FileAccessor& accessor, const std::string& path, int mode)
    {
        return accessor.Open(path.c_str(), mode);
    }
};

// Returns at most the first 64 bytes, so it suits short files only. The result of ReadAt is
// ignored: a failed read that leaves the count at 0 gives an empty string.
std::string ReadAll(FileAccessor& accessor)
{
    std::string text(64, '\0');
    std::uint64_t read = 0;
    accessor.ReadAt(0, text.size(), text.data(), &read);
    text.resize(read);
    return text;
}

// Holds an exclusive lock on a file through the flock tool until released.
class FlockHolder
{
public:
    // Starts flock with two pipes: toChild becomes its stdin and keeps the lock alive, fromChild
    // becomes its stdout and carries the ready message. When something fails the object still
    // exists but IsHolding() is false, so callers must check it.
    explicit FlockHolder(const std::string& path)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // The child must not keep its own copy of this write end. If it did, cat would not see the
        // end of its input when the parent closes m_Input, and Release() would wait forever.
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        // Prints once the lock is held, then holds it until stdin closes.
        std::string command = "echo locked; cat >/dev/null";
        char* argv[] = {
            const_cast<char*>("flock"), const_cast<char*>("-x"), const_cast<char*>(path.c_str()),
            const_cast<char*>("-c"),    command.data(),          nullptr};
        const bool spawned = posix_spawnp(&m_Child, "flock", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends before reading. With no writer left but the child, the
        // read below returns 0 if flock exits early, instead of blocking.
        close(toChild[0]);
        close(fromChild[1]);
        m_Input = toChild[1];
        if (spawned)
        {
            char ready[7] = {};
            // "locked" has six letters, and flock runs the command only after it got the lock, so
            // six bytes prove that the lock is held. The newline that echo adds stays unread.
            m_IsHolding = read(fromChild[0], ready, 6) == 6;
        }
        close(fromChild[0]);
    }
    ~FlockHolder() { Release(); }
    bool IsHolding() const { return m_IsHolding; }
    // The order matters: closing the pipe ends cat and with it flock, and only then can waitpid
    // return. Once it has returned the lock is gone, so a caller may test the file at once. The
    // fields are reset so that the destructor can call this again without effect.
    void Release()
    {
        if (m_Input >= 0)
            close(m_Input);
        m_Input = -1;
        if (m_Child > 0)
            waitpid(m_Child, nullptr, 0);
        m_Child = 0;
        m_IsHolding = false;
    }

private:
    pid_t m_Child = 0;
    int m_Input = -1;
    bool m_IsHolding = false;
};
} // namespace

// One file passes through the modes in turn, each step relying on the bytes the previous one left.
// Every accessor has its own block, because its destructor closes the file and so flushes the
// bytes before ReadTextFile looks at the disk.
TEST_F(LocalFileSystem, OpenModesCreateTruncateAndAppend)
{
    const std::string path = TempPath("f");
    {
        FileAccessor accessor;
        ASSERT_TRUE(OpenLocal(accessor, path, kFileModeReadWrite)); // created through "w+b"
        std::uint64_t written = 0;
        EXPECT_TRUE(accessor.Write(3, "abc", &written));
    }
    {
        FileAccessor accessor;
        ASSERT_TRUE(OpenLocal(accessor, path, kFileModeAppend));
        std::uint64_t written = 0;
        EXPECT_TRUE(accessor.Write(2, "de", &written));
    }
    EXPECT_EQ(ReadTextFile(path), "abcde");
    {
        FileAccessor accessor;
        ASSERT_TRUE(OpenLocal(accessor, path, kFileModeReadWrite)); // keeps the bytes
        EXPECT_EQ(ReadAll(accessor), "abcde");
    }
    {
        FileAccessor accessor;
        // Nothing is written here; opening in this mode is enough to empty the five bytes.
        ASSERT_TRUE(OpenLocal(accessor, path, kFileModeWrite));
    }
    EXPECT_EQ(ReadTextFile(path), "");

    FileAccessor missing;
    EXPECT_FALSE(OpenLocal(missing, TempPath("missing"), kFileModeRead));
    EXPECT_EQ(missing.Entry().Error(), kFileErrorNotFound);

    FileAccessor badMode;
    // The file exists, so the failure comes from the unknown mode alone and is reported as
    // kFileErrorOther, not as a file that was not found.
    EXPECT_FALSE(OpenLocal(badMode, path, 7));
    EXPECT_EQ(badMode.Entry().Error(), kFileErrorOther);
}

TEST_F(LocalFileSystem, ReadAtTheEndAndSeekOrigins)
{
    const std::string path = TempPath("ten");
    WriteTextFile(path, "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(OpenLocal(accessor, path, kFileModeRead));
    char buffer[16];
    // Starting at 99 shows that the call itself stores the 0 and does not merely leave the
    // variable alone.
    std::uint64_t read = 99;

    ASSERT_TRUE(accessor.Seek(0, kSeekEnd));
    EXPECT_FALSE(accessor.Read(4, buffer, &read)); // nothing read
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(accessor.Entry().Error(), kFileErrorNone);
    // At the end of the file the two reads differ: Read returns false without setting an error,
    // while ReadAt returns true with a count of 0.
    EXPECT_TRUE(accessor.ReadAt(10, 4, buffer, &read));
    EXPECT_EQ(read, 0u);

    // The cases share one accessor and build on each other: 10 - 4 = 6, then 3 from the start,
    // then 3 + 2 = 5. The origins 0 and 7 are counted from the start, giving 1 and 2.
    struct Case
    {
        std::int64_t offset;
        int origin;
        std::uint64_t position;
    } cases[] = {
        {-4, kSeekEnd, 6}, {3, kSeekBegin, 3}, {2, kSeekCurrent, 5}, {1, 0, 1}, {2, 7, 2},
    };
    FileSystemHandler* handler = accessor.Entry().Handler();
    for (const Case& c : cases)
    {
        ASSERT_TRUE(accessor.Seek(c.offset, c.origin));
        EXPECT_EQ(handler->Position(accessor.Entry()), c.position) << c.origin;
    }
    // The last case left the position at 2, hence "23".
    EXPECT_TRUE(accessor.Read(2, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "23");
}

TEST_F(LocalFileSystem, AnOffsetTheStreamCannotReachFailsAndTouchesNothing)
{
    const std::string path = TempPath("ten");
    WriteTextFile(path, "0123456789");
    FileAccessor accessor;
    ASSERT_TRUE(OpenLocal(accessor, path, kFileModeReadWrite));
    char buffer[4] = {};
    // The null count pointer is accepted. Position 4 lies inside the file, so a write that went
    // ahead after a failed seek would damage the digits and show up in the final comparison.
    ASSERT_TRUE(accessor.ReadAt(2, 2, buffer, nullptr)); // the position is now 4
    // Both values exceed 2^63 - 1, the largest signed 64-bit offset; turned into a signed number
    // they would become negative.
    for (std::uint64_t offset : {std::uint64_t(1) << 63, ~std::uint64_t(0)})
    {
        std::uint64_t written = 99;
        EXPECT_FALSE(accessor.WriteAt(offset, 4, "abcd", &written)) << offset;
        EXPECT_EQ(written, 0u);
        EXPECT_NE(accessor.Entry().Error(), kFileErrorNone);
        std::uint64_t read = 99;
        EXPECT_FALSE(accessor.ReadAt(offset, 4, buffer, &read)) << offset;
        EXPECT_EQ(read, 0u);
    }
    // Closing first pushes out anything still buffered, so the comparison would also catch a write
    // that was delayed.
    accessor.Close();
    EXPECT_EQ(ReadTextFile(path), "0123456789");
}

// GetParent ignores a trailing slash and accepts a backslash as separator. "/a" has a parent, the
// empty string, whereas "abc" has none and leaves the output argument as it was.
TEST_F(LocalFileSystem, PathTextOperations)
{
    struct Case
    {
        const char* path;
        bool found;
        const char* parent;
    } cases[] = {
        {"a/b/", true, "a"}, {"/a", true, ""}, {"abc", false, "unchanged"}, {"a\\b", true, "a"}};
    for (const Case& c : cases)
    {
        std::string parent = "unchanged";
        EXPECT_EQ(Local().GetParent(c.path, parent), c.found) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
    EXPECT_STREQ(Local().LastComponent("a\\b"), "b");
    EXPECT_STREQ(Local().LastComponent("abc"), "abc");
    SetCurrentFolder("/data");
    EXPECT_EQ(Local().ToAbsolutePath("x"), "/data/x");
    // A leading "~/" is resolved against the home folder, so the current folder "/data" plays no
    // part.
    EXPECT_EQ(Local().ToAbsolutePath("~/x"), Local().HomeFolder() + "/x");
    EXPECT_STREQ(Local().Name(), "Local");
}

TEST_F(LocalFileSystem, CreateFileEmptiesAnExistingFile)
{
    const std::string path = TempPath("f");
    WriteTextFile(path, "content");
    EXPECT_TRUE(FileSystemEntry(path.c_str()).CreateFile());
    EXPECT_EQ(ReadTextFile(path), "");
    // The parent folder does not exist, and CreateFile fails instead of creating it.
    EXPECT_FALSE(FileSystemEntry(TempPath("missing/f").c_str()).CreateFile());
}

TEST_F(LocalFileSystem, DeleteRemovesHiddenItemsAndOnlyTheLinkOfALinkedFolder)
{
    const std::string target = TempPath("target");
    mkdir(target.c_str(), 0755);
    WriteTextFile(target + "/inside", "x");
    const std::string link = TempPath("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    EXPECT_TRUE(Local().IsLink(link.c_str()));
    // A link to a folder counts as a link and as a directory at once, so code that walks or
    // deletes a tree has to ask about the link first.
    EXPECT_TRUE(Local().IsDirectory(link.c_str()));
    FileSystemEntry resolved;
    EXPECT_TRUE(Local().ResolveLink(link.c_str(), resolved));
    EXPECT_STREQ(resolved.Path(), target.c_str());
    // Resolving a path that is not a link succeeds and gives the same path back.
    EXPECT_TRUE(Local().ResolveLink(target.c_str(), resolved));
    EXPECT_STREQ(resolved.Path(), target.c_str());

    // Even a recursive delete must remove just the link. Following it would empty the target
    // folder, which the check on "inside" would reveal.
    EXPECT_TRUE(Local().Delete(link.c_str(), true));
    EXPECT_FALSE(PathExists(link));
    EXPECT_TRUE(PathExists(target + "/inside"));

    const std::string tree = TempPath("tree");
    mkdir(tree.c_str(), 0755);
    // Hidden names are used on both levels: a delete that skipped them would leave the folders
    // non-empty, and removing those would fail.
    mkdir((tree + "/.hiddendir").c_str(), 0755);
    WriteTextFile(tree + "/.hiddendir/.hiddenfile", "x");
    EXPECT_FALSE(Local().Delete(tree.c_str(), false)); // not empty
    EXPECT_TRUE(Local().Delete(tree.c_str(), true));
    EXPECT_FALSE(PathExists(tree));
}

TEST_F(LocalFileSystem, RecursiveListingSurvivesALinkCycle)
{
    const std::string top = TempPath("top");
    mkdir(top.c_str(), 0755);
    mkdir((top + "/sub").c_str(), 0755);
    WriteTextFile(top + "/sub/file", "x");
    // "up" points back to its own ancestor, so a walk that followed links would go round through
    // top/sub/up/sub and so on. The expected set holds the link as an entry but nothing below it.
    ASSERT_EQ(symlink(top.c_str(), (top + "/sub/up").c_str()), 0);

    FolderEntryList listing;
    EXPECT_TRUE(GetFileSystem()->Enumerate(top.c_str(), listing, true, 0));
    std::set<std::string> paths;
    for (const FolderEntryInfo& info : listing)
        paths.insert(info.entry.Path());
    EXPECT_EQ(paths, (std::set<std::string>{top + "/sub", top + "/sub/file", top + "/sub/up"}));
    for (const FolderEntryInfo& info : listing)
    {
        if (std::string(info.entry.Path()) == top + "/sub/up")
        {
            EXPECT_TRUE(info.isLink);
            EXPECT_TRUE(info.isDirectory);
        }
    }
}

TEST_F(LocalFileSystem, ModificationTimeComesFromTheStatus)
{
    const std::string path = TempPath("f");
    WriteTextFile(path, "x");
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    const FileTime time = Local().ModificationTime(path.c_str());
    EXPECT_EQ(time.Seconds(), status.st_mtime);
    // Only whole seconds are taken over, so the fraction is 0 whatever precision the file system
    // keeps.
    EXPECT_EQ(time.fraction, 0);
    EXPECT_TRUE(Local().ModificationTime(TempPath("missing").c_str()).IsZero());
}

TEST_F(LocalFileSystem, FileIsInUseWhileAnotherProcessHoldsItsLock)
{
    const std::string folder = TempPath("folder");
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/locked";
    WriteTextFile(path, "x");
    EXPECT_FALSE(IsFileInUse(path.c_str()));
    {
        FlockHolder holder(path);
        ASSERT_TRUE(holder.IsHolding()) << "the flock tool (util-linux) is needed";
        EXPECT_TRUE(IsFileInUse(path.c_str()));
        // The lock is on the file inside, not on the folder itself.
        EXPECT_TRUE(IsFileInUse(folder.c_str())); // a folder is in use through its files
        holder.Release();
        EXPECT_FALSE(IsFileInUse(path.c_str()));
    }
    EXPECT_FALSE(IsFileInUse(folder.c_str()));
    // A path that does not exist is not in use, unlike an existing file that cannot be opened,
    // which the next test covers.
    EXPECT_FALSE(IsFileInUse(TempPath("missing").c_str()));
}

TEST_F(LocalFileSystem, MissingAndForbiddenFilesGiveTheirErrorCodes)
{
    FileSystemEntry missing(TempPath("missing").c_str());
    FileSystemEntry target(TempPath("target").c_str());
    EXPECT_FALSE(Local().Rename(missing, target));
    // The error is stored in the source entry, the first argument of Rename.
    EXPECT_EQ(missing.Error(), kFileErrorNotFound);

    const std::string locked = TempPath("locked");
    WriteTextFile(locked, "secret");
    chmod(locked.c_str(), 0);
    // As root this runs in a forked child, where a failed gtest check would be lost to the parent.
    // It therefore returns a separate number for each failure, which arrives here as the exit
    // status.
    auto check = [&]() -> int
    {
        FileAccessor accessor;
        if (accessor.Open(locked.c_str(), kFileModeRead))
            return 1;
        if (accessor.Entry().Error() != kFileErrorAccessDenied)
            return 2;
        if (!IsFileInUse(locked.c_str())) // cannot be opened: treated as held
            return 3;
        return 0;
    };
    const int result = RunWithoutRoot(m_Temp.Path(), check);
    if (result == kCannotDropRoot)
        GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(result, 0);
}

TEST_F(LocalFileSystem, RenameAcrossDevicesReportsCrossDevice)
{
    TempFolder other("/dev/shm");
    if (!OnDifferentDevices(m_Temp.Path(), other.Path()))
        GTEST_SKIP() << "no second file system is mounted at /dev/shm";
    const std::string source = TempPath("f");
    WriteTextFile(source, "x");
    FileSystemEntry from(source.c_str());
    FileSystemEntry to((other / "f").c_str());
    // The system cannot rename between file systems, and the handler reports that instead of
    // copying the file.
    EXPECT_FALSE(Local().Rename(from, to));
    EXPECT_EQ(from.Error(), kFileErrorCrossDevice);
}

TEST_F(LocalFileSystem, FullDiskIsAFailureEvenWhenOnlyTheLastFlushFails)
{
    // Small writes sit in the stream's buffer; the disk-full error comes at
    // the close, and must not be reported as success.
    EXPECT_FALSE(WriteWholeFile("abc", 3, "/dev/full"));

    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open("/dev/full", kFileModeWrite));
    // One mebibyte is far more than a stream buffer holds, so here the error shows up in Write
    // itself and not first at the close.
    const std::string big(1 << 20, 'x');
    std::uint64_t written = 0;
    EXPECT_FALSE(accessor.Write(big.size(), big.data(), &written));
    EXPECT_EQ(accessor.Entry().Error(), kFileErrorOther);
}

TEST_F(LocalFileSystem, UserConfigFolderIsCreatedPrivateUnderHome)
{
    const char* savedHome = std::getenv("HOME");
    // The text is copied because setenv may invalidate what savedHome points to. Afterwards
    // savedHome is only compared with null, to tell an unset HOME from an empty one.
    const std::string previous = savedHome != nullptr ? savedHome : "";
    setenv("HOME", m_Temp.Path().c_str(), 1);

    const std::string config = Local().UserConfigFolder();
    EXPECT_EQ(config, TempPath(".config/orvix3d"));
    struct stat status;
    ASSERT_EQ(stat(config.c_str(), &status), 0);
    // The mask strips the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(m_Log.HasConsoleLine("Creating user config folder: " + config));

    m_Log.Clear();
    // The qualified call runs the POSIX version, which places the caches under the user config
    // folder. The plain call follows the platform folder root, as the next test shows.
    EXPECT_EQ(Local().LocalFileSystemPosix::CachesFolder(), config + "/Caches");
    EXPECT_TRUE(IsDirectoryCreated((config + "/Caches").c_str()));
    EXPECT_FALSE(m_Log.HasConsoleLine("Creating user config folder")); // exists now

    unsetenv("HOME");
    // Without HOME there is nowhere to put the folder, and the result is an empty string.
    EXPECT_EQ(Local().UserConfigFolder(), "");
    if (savedHome != nullptr)
        setenv("HOME", previous.c_str(), 1);
}

TEST_F(LocalFileSystem, PlatformFoldersFollowTheConfiguredRoots)
{
    // Both settings outlive the test unless they are reset, which the null calls below do.
    SetPlatformFolderRoot("/sandbox");
    SetBundlePath("/apps/Game");
    EXPECT_EQ(GetDocumentsPath(), "/sandbox/Documents");
    EXPECT_EQ(GetCachesPath(), "/sandbox/Library/Caches");
    EXPECT_EQ(GetTemporaryPath(), "/sandbox/tmp");
    EXPECT_EQ(Local().CachesFolder(), "/sandbox/Library/Caches");
    EXPECT_EQ(Local().BundlePath(), "/apps/Game");
    EXPECT_EQ(GetFileSystem()->GetApplicationRoot(), "/apps/Game");
    // The data folders derive from the bundle path, not from the folder root set beside it.
    EXPECT_EQ(Local().DataFolder(), "/apps/Game/Data");
    EXPECT_EQ(Local().ManagedFolder(), "/apps/Game/Data/Managed");
    SetPlatformFolderRoot(nullptr);
    SetBundlePath(nullptr);
    EXPECT_FALSE(GetBundlePath().empty()); // the running program's folder
}

// The second argument selects bits and the third gives their new values. Only bit 0 controls the
// attribute: 3, 3 sets it and 1, 0 removes it.
TEST_F(LocalFileSystem, SetFlagsTogglesTheNoBackupAttribute)
{
    const std::string path = TempPath("f");
    WriteTextFile(path, "x");
    const char kAttribute[] = "user.com.apple.MobileBackup";
    EXPECT_TRUE(SetFileFlags(path.c_str(), 2, 2)); // bit 1 alone changes nothing
    // With size 0 getxattr only asks for the length, and a negative result means that the
    // attribute is not there.
    EXPECT_LT(getxattr(path.c_str(), kAttribute, nullptr, 0), 0);

    if (!SetFileFlags(path.c_str(), 3, 3))
        GTEST_SKIP() << "this file system keeps no user attributes";
    unsigned char value = 0;
    EXPECT_EQ(getxattr(path.c_str(), kAttribute, &value, 1), 1);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(SetFileFlags(path.c_str(), 1, 0));
    EXPECT_LT(getxattr(path.c_str(), kAttribute, nullptr, 0), 0);
    EXPECT_TRUE(Local().LocalFileSystemPosix::SetFlags(path.c_str(), 1, 1)); // POSIX: no-op
}
