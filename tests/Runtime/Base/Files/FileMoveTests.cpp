/*
 * Drives CopyEntryTree and MoveEntryWithBackup through their success and failure paths by means of
 * a fault hook that counts each step and fails the chosen ones. Failing the rename step forces a
 * move inside one temporary folder onto the route of a cross-device move: back up the destination,
 * copy, delete the source, drop the backup. Failing a later step as well shows how that route
 * rolls back. The hook is a plain function, so its settings are globals that the fixture resets
 * before each test; a test picks its failing steps after that. The last two tests cross real
 * handler and device borders without the rename fault.
 */
#include "Runtime/Base/Files/Accessor/FileMove.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Internal/FileMoveFaults.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The steps the hook fails, and how often each step was reached.
std::set<FileMoveStep> g_FailingSteps;
std::string g_FailingPath; // empty: any path
// Indexed directly by the step's value, so a FileMoveStep of 5 or more would write past the end;
// grow the array when steps are added.
int g_Reached[5];

// Answering true makes the step fail; false lets it run for real.
bool FailChosenSteps(FileMoveStep step, const char* path)
{
    // Counted before the decision, so a step that is made to fail counts as reached too.
    ++g_Reached[step];
    if (g_FailingSteps.count(step) == 0)
        return false;
    return g_FailingPath.empty() || g_FailingPath == path;
}

class FileMove : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        // These globals outlive a fixture, so leftovers from the previous test would inject faults
        // into this one. The hook is installed once they are clean.
        g_FailingSteps.clear();
        g_FailingPath.clear();
        std::fill(std::begin(g_Reached), std::end(g_Reached), 0);
        SetFileMoveFaultHook(FailChosenSteps);
    }
    void TearDown() override
    {
        // Removed before the base tear-down, so that nothing after this test runs with injected
        // failures.
        SetFileMoveFaultHook(nullptr);
        FileSystemTest::TearDown();
    }

    // The entries are local, so their error codes are lost on return. Tests that check Error()
    // build the entries themselves.
    bool Move(const std::string& from, const std::string& to, int flags = kMoveKeepBackup)
    {
        FileSystemEntry source(from.c_str());
        FileSystemEntry destination(to.c_str());
        return MoveEntryWithBackup(source, destination, flags);
    }
    // A failed ASSERT leaves just this helper, not the calling test, which would carry on without
    // the folder.
    void MakeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }
};
} // namespace

TEST_F(FileMove, CopyOfAnEmptyFileAndOfAFolderWithHiddenItems)
{
    WriteTextFile(TempPath("empty"), "");
    FileSystemEntry empty(TempPath("empty").c_str());
    FileSystemEntry emptyCopy(TempPath("empty-copy").c_str());
    EXPECT_TRUE(CopyEntryTree(empty, emptyCopy, 0));
    // An empty file gives the copy no data to write, so existence is checked apart from the
    // content.
    EXPECT_TRUE(PathExists(TempPath("empty-copy")));
    EXPECT_EQ(ReadTextFile(TempPath("empty-copy")), "");

    MakeFolder(TempPath("src"));
    // Dot names are used at two levels because a listing that skipped them would lose data while
    // the copy still reported success.
    MakeFolder(TempPath("src/.sub"));
    WriteTextFile(TempPath("src/.sub/.dot"), "hidden");
    WriteTextFile(TempPath("src/a"), "a");
    MakeFolder(TempPath("dst"));
    WriteTextFile(TempPath("dst/existing"), "stays"); // merged, not replaced
    FileSystemEntry source(TempPath("src").c_str());
    FileSystemEntry destination(TempPath("dst").c_str());
    EXPECT_TRUE(CopyEntryTree(source, destination, 0));
    EXPECT_EQ(ReadTextFile(TempPath("dst/.sub/.dot")), "hidden");
    EXPECT_EQ(ReadTextFile(TempPath("dst/a")), "a");
    EXPECT_EQ(ReadTextFile(TempPath("dst/existing")), "stays");
}

TEST_F(FileMove, CopyStopsAtTheFirstChildThatFails)
{
    MakeFolder(TempPath("src"));
    WriteTextFile(TempPath("src/bad"), "b");
    g_FailingSteps = {kMoveStepCopyFile};
    // Only this child fails, not the folder around it, so the false result has to travel up from
    // the child to the whole tree.
    g_FailingPath = TempPath("src/bad");
    FileSystemEntry source(TempPath("src").c_str());
    FileSystemEntry destination(TempPath("dst").c_str());
    EXPECT_FALSE(CopyEntryTree(source, destination, 0));
}

TEST_F(FileMove, CopyOfAFolderThatCannotBeListedFails)
{
    MakeFolder(TempPath("src"));
    WriteTextFile(TempPath("src/data"), "x");
    // Root ignores permission bits, so the copy below has to run without root privileges for this
    // mode to have any effect.
    chmod(TempPath("src").c_str(), 0300); // may enter, may not list
    const int result = RunWithoutRoot(m_Temp.Path(),
                                      [&]() -> int
                                      {
                                          FileSystemEntry source(TempPath("src").c_str());
                                          FileSystemEntry destination(TempPath("dst").c_str());
                                          return CopyEntryTree(source, destination, 0) ? 1 : 0;
                                      });
    if (result == kCannotDropRoot)
        GTEST_SKIP() << "cannot drop root privileges here";
    // An unlistable folder must not pass for an empty one: a move that believed such a copy would
    // go on to delete a source whose contents were never copied.
    EXPECT_EQ(result, 0);
}

TEST_F(FileMove, MoveWithinOneHandlerRenamesWithoutCopying)
{
    WriteTextFile(TempPath("a"), "new");
    WriteTextFile(TempPath("b"), "old");
    // No step is set to fail, so the rename replaces b directly; the zero copy count below shows
    // that the fallback was not entered.
    EXPECT_TRUE(Move(TempPath("a"), TempPath("b")));
    EXPECT_EQ(ReadTextFile(TempPath("b")), "new");
    EXPECT_FALSE(PathExists(TempPath("a")));
    EXPECT_EQ(g_Reached[kMoveStepCopyFile], 0);

    // A rename that fails for another reason than crossing devices ends the move.
    FileSystemEntry source(TempPath("missing").c_str());
    FileSystemEntry destination(TempPath("c").c_str());
    EXPECT_FALSE(MoveEntryWithBackup(source, destination, kMoveKeepBackup));
    EXPECT_EQ(source.Error(), kFileErrorNotFound);
    EXPECT_EQ(g_Reached[kMoveStepCopyFile], 0);
}

TEST_F(FileMove, CrossDeviceMoveKeepsABackupUntilItSucceeds)
{
    WriteTextFile(TempPath("a"), "new");
    WriteTextFile(TempPath("b"), "old");
    g_FailingSteps = {kMoveStepRename}; // as if a and b were on two devices
    EXPECT_TRUE(Move(TempPath("a"), TempPath("b")));
    EXPECT_EQ(ReadTextFile(TempPath("b")), "new");
    EXPECT_FALSE(PathExists(TempPath("a")));
    EXPECT_FALSE(PathExists(TempPath("b.bak")));
    // The missing b.bak alone would also fit a move that made no backup. The count of 1 shows that
    // one was there to delete.
    EXPECT_EQ(g_Reached[kMoveStepDeleteBackup], 1);
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(FileMove, FailedCopyRollsTheBackupBack)
{
    WriteTextFile(TempPath("a"), "new");
    WriteTextFile(TempPath("b"), "old");
    // The rename fault covers the move from a to b but does not stop b from being set aside as
    // b.bak, so there is a backup to roll back to.
    g_FailingSteps = {kMoveStepRename, kMoveStepCopyFile};
    EXPECT_FALSE(Move(TempPath("a"), TempPath("b")));
    EXPECT_EQ(ReadTextFile(TempPath("a")), "new");
    EXPECT_EQ(ReadTextFile(TempPath("b")), "old");
    EXPECT_FALSE(PathExists(TempPath("b.bak")));
    EXPECT_TRUE(m_Log.Messages().empty());
}

TEST_F(FileMove, SourceThatCannotBeDeletedUndoesTheMove)
{
    WriteTextFile(TempPath("a"), "new");
    WriteTextFile(TempPath("b"), "old");
    // The copy has already succeeded when this step fails, so b holds "new" by then. Undoing means
    // removing that copy and putting the backup in its place.
    g_FailingSteps = {kMoveStepRename, kMoveStepDeleteSource};
    EXPECT_FALSE(Move(TempPath("a"), TempPath("b")));
    EXPECT_EQ(ReadTextFile(TempPath("a")), "new");
    EXPECT_EQ(ReadTextFile(TempPath("b")), "old");
    EXPECT_FALSE(PathExists(TempPath("b.bak")));
}

TEST_F(FileMove, FolderMovesByCopyAndParking)
{
    MakeFolder(TempPath("src"));
    MakeFolder(TempPath("src/sub"));
    WriteTextFile(TempPath("src/sub/f"), "data");
    MakeFolder(TempPath("dst"));
    // CopyEntryTree would merge into dst and keep this file. A move replaces the destination as a
    // whole, so the file must be gone afterwards.
    WriteTextFile(TempPath("dst/old"), "old");
    g_FailingSteps = {kMoveStepRename};
    EXPECT_TRUE(Move(TempPath("src"), TempPath("dst")));
    EXPECT_EQ(ReadTextFile(TempPath("dst/sub/f")), "data");
    EXPECT_FALSE(PathExists(TempPath("dst/old"))); // the backup went, and with it the old tree
    EXPECT_FALSE(PathExists(TempPath("src")));
    EXPECT_FALSE(PathExists(TempPath("src.tmp")));
    EXPECT_FALSE(PathExists(TempPath("dst.bak")));
}

TEST_F(FileMove, ParkedFolderThatCannotBeDeletedIsRebuiltAndNothingIsLost)
{
    MakeFolder(TempPath("src"));
    WriteTextFile(TempPath("src/f"), "data");
    MakeFolder(TempPath("dst"));
    WriteTextFile(TempPath("dst/old"), "old");
    // The deletion comes after the copy, so when it fails the contents of src have to be brought
    // back whole under the old name.
    g_FailingSteps = {kMoveStepRename, kMoveStepDeleteSource};
    EXPECT_FALSE(Move(TempPath("src"), TempPath("dst")));
    EXPECT_EQ(ReadTextFile(TempPath("src/f")), "data"); // rebuilt from the copy
    // The old destination survives either in place or, when the copy is in
    // the way, as the backup named in the report.
    const bool restored = ReadTextFile(TempPath("dst/old")) == "old";
    // Both halves count: the backup must still hold the old contents, and the log must tell the
    // user where to find it.
    const bool reported =
        ReadTextFile(TempPath("dst.bak/old")) == "old" &&
        m_Log.HasMessage("Backup is located at '" + TempPath("dst.bak") + "'", 17);
    EXPECT_TRUE(restored || reported);
}

TEST_F(FileMove, BackupThatCannotBeRestoredIsReportedWhereItIs)
{
    WriteTextFile(TempPath("a"), "new");
    WriteTextFile(TempPath("b"), "old");
    // Each fault leads to the next stage: no rename means copying, no copy means rolling back, and
    // no restore leaves b.bak as the sole holder of "old". It must then be kept and named in the
    // log.
    g_FailingSteps = {kMoveStepRename, kMoveStepCopyFile, kMoveStepRestoreBackup};
    EXPECT_FALSE(Move(TempPath("a"), TempPath("b")));
    EXPECT_EQ(ReadTextFile(TempPath("b.bak")), "old");
    EXPECT_EQ(ReadTextFile(TempPath("a")), "new");
    EXPECT_TRUE(m_Log.HasMessage("Error while rolling data back after failed file move operation "
                                 "from '" +
                                     TempPath("a") + "' to '" + TempPath("b") +
                                     "'. Backup is located at '" + TempPath("b.bak") + "'",
                                 17));
}

TEST_F(FileMove, BackupThatCannotBeDeletedIsReportedButTheMoveStands)
{
    WriteTextFile(TempPath("a"), "new");
    WriteTextFile(TempPath("b"), "old");
    g_FailingSteps = {kMoveStepRename, kMoveStepDeleteBackup};
    // The backup is deleted after the copy and the source deletion have succeeded, so a failure
    // there is logged as an error but does not undo the move or change its result.
    EXPECT_TRUE(Move(TempPath("a"), TempPath("b")));
    EXPECT_EQ(ReadTextFile(TempPath("b")), "new");
    EXPECT_TRUE(m_Log.HasMessage("Unable to delete backup after file move operation from '" +
                                     TempPath("a") + "' to '" + TempPath("b") + "'.",
                                 kLogModeError));
}

TEST_F(FileMove, MoveWithoutBackupNeverDeletesADestinationThatWasThere)
{
    WriteTextFile(TempPath("a"), "new");
    MakeFolder(TempPath("b"));
    WriteTextFile(TempPath("b/precious"), "keep");
    // The flags below are 0, so the folder b is not set aside first and stays in the way of the
    // copy.
    g_FailingSteps = {kMoveStepRename};
    // A file cannot be copied over a folder; the clean-up must not take the
    // folder with it.
    EXPECT_FALSE(Move(TempPath("a"), TempPath("b"), 0));
    EXPECT_EQ(ReadTextFile(TempPath("b/precious")), "keep");
    EXPECT_EQ(ReadTextFile(TempPath("a")), "new");
}

TEST_F(FileMove, MoveBetweenHandlersCopiesAndDeletes)
{
    GetFileSystem()->MountMemoryFileSystem();
    ASSERT_TRUE(WriteWholeFile("in memory", 9, "mem:/file"));
    FileSystemEntry source("mem:/file");
    FileSystemEntry destination(TempPath("file").c_str());
    EXPECT_TRUE(MoveEntryWithBackup(source, destination, kMoveKeepBackup));
    // Two handlers cannot rename between each other, and this error is what lets the move go on to
    // copy, where kFileErrorNotFound ended it. It remains on the source even though the move
    // succeeded.
    EXPECT_EQ(source.Error(), kFileErrorCrossDevice);
    EXPECT_EQ(ReadTextFile(TempPath("file")), "in memory");
    // The handler is asked directly because deleting its last file can unmount it, after which a
    // "mem:" path would resolve to the local handler.
    EXPECT_FALSE(GetFileSystem()->GetMemoryHandler()->Exists("mem:/file"));
}

TEST_F(FileMove, MoveAcrossRealDevicesFallsBackToCopying)
{
    TempFolder other("/dev/shm");
    // On a single device the rename would simply succeed and the fallback would go untested, so
    // the test skips.
    if (!OnDifferentDevices(m_Temp.Path(), other.Path()))
        GTEST_SKIP() << "no second file system is mounted at /dev/shm";
    const std::string target = other / "moved";
    WriteTextFile(TempPath("a"), std::string(200000, 'z')); // several copy blocks
    EXPECT_TRUE(Move(TempPath("a"), target));
    EXPECT_EQ(ReadTextFile(target), std::string(200000, 'z'));
    EXPECT_FALSE(PathExists(TempPath("a")));
}
