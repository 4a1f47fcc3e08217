/*
 * Moves entries by renaming where that works and by copying and then deleting where it does not,
 * undoing partial work on failure. MoveEntryWithBackup tries the rename, sets an existing
 * destination aside if asked, and hands over to MoveByCopy, which copies through CopyEntryTree and
 * then removes the source. CopyOpenFileContents carries the bytes when the two ends have different
 * handlers. Failures travel up as false; the log is used for leftovers and backups that somebody
 * has to deal with by hand. The one piece of shared state is an atomic hook that can make single
 * steps fail.
 */
#include "Runtime/Base/Files/Accessor/FileMove.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Files/Internal/CopyContents.h"
#include "Runtime/Base/Files/Internal/FileMoveFaults.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace
{
// Mode of the report that tells where a backup was left after a failed
// roll-back.
constexpr int kLogModeRollbackFailed = 17;

// Atomic, so the hook can be swapped while moves run on other threads.
std::atomic<FileMoveFaultHook> s_FaultHook{nullptr};

// True means the caller must act as if the step had failed. The hook is loaded once, so the null
// test and the call use the same pointer even if it is swapped in between.
bool FaultAt(FileMoveStep step, const char* path)
{
    FileMoveFaultHook hook = s_FaultHook.load();
    return hook != nullptr && hook(step, path);
}

// Compares pointers, so two entries without a handler would count as the same; MoveEntryWithBackup
// therefore checks HasHandler before relying on it.
bool SameHandlers(const FileSystemEntry& a, const FileSystemEntry& b)
{
    return a.Handler() == b.Handler() && a.AccessorHandler() == b.AccessorHandler();
}

void ReportError(const std::string& message, int mode)
{
    ReportLogMessage(message.c_str(), 0, "", __LINE__, mode, 0);
}

void ReportRollbackFailed(const char* source, const char* destination, const char* backup)
{
    ReportError(FormatString("Error while rolling data back after failed file move operation "
                             "from '%s' to '%s'. Backup is located at '%s'",
                             source, destination, backup),
                kLogModeRollbackFailed);
}

// Removes a copy that the move made. A destination that existed before the
// move is never deleted: that would lose the caller's data.
void CleanupCopiedData(FileSystemEntry& source, FileSystemEntry& destination, bool recursive)
{
    // A copy that failed before making anything leaves nothing to remove.
    if (!destination.Exists() || destination.Handler()->Delete(destination.Path(), recursive))
        return;
    ReportError(FormatString("Unable to cleanup copied data after failed file move operation "
                             "from '%s' to '%s'.",
                             source.Path(), destination.Path()),
                kLogModeError);
}

// Frees the block with the label it was allocated with, on every return path of the copy loop.
struct TempBlockFree
{
    void operator()(void* block) const { MemoryFree(block, kMemTempAlloc); }
};
} // namespace

// Returns the previous hook, so that a caller can put it back afterwards.
FileMoveFaultHook SetFileMoveFaultHook(FileMoveFaultHook hook)
{
    return s_FaultHook.exchange(hook);
}

// Copies exactly the given number of bytes, at most one block at a time: a file of two and a half
// blocks takes two full requests and one of half a block. CopyEntryTree handles empty files itself
// and does not call this for them.
CopyContentsResult CopyOpenFileContents(FileAccessor& source, FileAccessor& destination,
                                        std::uint64_t size)
{
    const std::uint64_t blockBytes = std::min(size, kCopyBlockBytes);
    std::unique_ptr<void, TempBlockFree> buffer(
        MemoryAllocate(static_cast<std::size_t>(blockBytes), kMemTempAlloc, 16, "", __LINE__));
    // A failed allocation is reported as a read failure; nothing has been written at that point.
    if (!buffer)
        return kCopyContentsReadFailed;
    std::uint64_t copied = 0;
    while (copied < size)
    {
        // A read may deliver less than requested. Just the delivered bytes are written, and the
        // next request starts after them.
        std::uint64_t read = 0;
        // A read of nothing would never finish the loop (a file that shrank).
        if (!source.Read(std::min(blockBytes, size - copied), buffer.get(), &read) || read == 0)
            return kCopyContentsReadFailed;
        std::uint64_t written = 0;
        // A short write is a failure: the next read would overwrite the buffer and the unwritten
        // rest would be missing from the copy.
        if (!destination.Write(read, buffer.get(), &written) || written != read)
            return kCopyContentsWriteFailed;
        copied += written;
    }
    return kCopyContentsDone;
}

// Works depth first and stops at the first failure, leaving whatever was copied so far; removing
// it is up to the caller, as MoveByCopy does.
bool CopyEntryTree(FileSystemEntry& source, FileSystemEntry& destination, int flags)
{
    if (!source.HasHandler() || !destination.HasHandler())
        return false;
    // The result is not checked, because there may be no destination to delete.
    if (flags & kCopyReplaceDestination)
        destination.Handler()->Delete(destination.Path(), true);

    if (source.IsDirectory())
    {
        // Not checked either: when merging, the folder may already be there.
        destination.Handler()->MakeDirectory(destination.Path());
        FolderEntryList listing;
        std::uint64_t word = 0;
        // A folder that cannot be listed is not copied: reporting it as copied
        // would let a move delete its contents.
        if (!source.Handler()->Enumerate(source.Path(), listing, false, &word, 0))
            return false;
        for (const FolderEntryInfo& record : listing)
        {
            FileSystemEntry child(record.entry.Path());
            const std::string target =
                std::string(destination.Path()) + "/" + child.LastComponent();
            FileSystemEntry targetEntry(target.c_str());
            // Children are copied with the replace flag even if the top call had none, so merging
            // happens at the top level alone. Copying a folder with "x" into one with "x" and "y"
            // keeps "y" but replaces "x" completely, also when "x" is a folder.
            if (!CopyEntryTree(child, targetEntry, kCopyReplaceDestination))
                return false;
        }
        return true;
    }

    if (FaultAt(kMoveStepCopyFile, source.Path()))
        return false;
    if (SameHandlers(source, destination))
        return source.Handler()->CopyFile(source, destination);

    FileAccessor reader;
    FileAccessor writer;
    if (!reader.Open(source, kFileModeRead) || !writer.Open(destination, kFileModeWrite))
        return false;
    const std::uint64_t size = reader.Size();
    if (size == 0)
        return true;
    if (CopyOpenFileContents(reader, writer, size) != kCopyContentsDone)
        return false;
    // A failure while closing counts as a failed copy, so that a move does not go on to delete the
    // source.
    return writer.Close();
}

bool MoveByCopy(FileSystemEntry& source, FileSystemEntry& destination, int flags)
{
    // Must be read before the copy: afterwards the destination exists in either case, and cleanup
    // could no longer tell the caller's data from the copy.
    const bool destinationExisted = destination.Exists();
    if (!CopyEntryTree(source, destination, flags))
    {
        if (!destinationExisted)
            CleanupCopiedData(source, destination, true);
        return false;
    }

    if (source.IsDirectory())
    {
        // A folder is renamed before it is deleted, so a deletion that stops half-way damages the
        // parked folder and not one that still carries the source's name.
        const std::string parkingPath = AppendPathNameExtension(source.Path(), "tmp");
        FileSystemEntry parking(parkingPath.c_str());
        if (SameHandlers(parking, source) && source.Handler()->Rename(source, parking))
        {
            // If the deletion fails, the source is rebuilt from the destination. The flag value 4
            // lacks the replace bit (4 & 1 is 0), so nothing is deleted first. Should the rebuild
            // fail too, the report gives the destination as the backup's location, since the
            // complete copy is there.
            if (!FaultAt(kMoveStepDeleteSource, parking.Path()) && parking.Delete())
                return true;
            // The parked source could not be removed (perhaps only partly):
            // rebuild the source from the complete copy.
            if (!CopyEntryTree(destination, source, 4))
                ReportRollbackFailed(source.Path(), destination.Path(), destination.Path());
            return false;
        }
        if (!SameHandlers(parking, source))
            source.SetError(kFileErrorCrossDevice);
        if (!destinationExisted)
            CleanupCopiedData(source, destination, true);
        return false;
    }

    // The source is a single file here, so a non-recursive delete is enough.
    if (!FaultAt(kMoveStepDeleteSource, source.Path()) &&
        source.Handler()->Delete(source.Path(), false))
        return true;
    if (!destinationExisted)
        CleanupCopiedData(source, destination, false);
    return false;
}

bool MoveEntryWithBackup(FileSystemEntry& source, FileSystemEntry& destination, int flags)
{
    if (source.HasHandler() && SameHandlers(source, destination))
    {
        // A simulated rename failure is dressed up as a cross-device error, which sends the move
        // down the copy path below.
        if (FaultAt(kMoveStepRename, source.Path()))
        {
            source.SetError(kFileErrorCrossDevice);
        }
        else
        {
            if (source.Handler()->Rename(source, destination))
                return true;
            // Only a cross-device error leads on to copying. With another error the move ends
            // here, before a backup or copy has been made.
            if (source.Error() != kFileErrorCrossDevice)
                return false;
        }
    }
    else
    {
        source.SetError(kFileErrorCrossDevice);
    }
    if (!source.HasHandler() || !destination.HasHandler())
        return false;

    // Both low bits are compared: flags 2 or 6 keep a backup, while 3 does not, because there the
    // copy deletes the destination anyway.
    const bool keepBackup = (flags & 3) == kMoveKeepBackup && destination.Exists();
    FileSystemEntry backup;
    if (keepBackup)
    {
        const std::string backupPath = AppendPathNameExtension(destination.Path(), "bak");
        backup.Set(backupPath.c_str());
        // The backup has to be reachable by a rename within one handler. Otherwise the move gives
        // up while the destination is still untouched.
        if (!SameHandlers(backup, destination))
        {
            destination.SetError(kFileErrorCrossDevice);
            return false;
        }
        if (!destination.Handler()->Rename(destination, backup))
            return false;
        // Keeps the backup out of device backups.
        backup.SetFlags(kFileFlagNoBackup | kFileFlagTemporary | kFileFlagDoNotBackup,
                        kFileFlagNoBackup | kFileFlagTemporary);
    }

    // With a backup the destination name is free by now, so MoveByCopy sees no earlier destination
    // and may remove a failed copy, which clears the name for the restore below.
    if (MoveByCopy(source, destination, flags))
    {
        // A backup that cannot be deleted is reported but does not fail the move, as the data has
        // already arrived.
        if (keepBackup && (FaultAt(kMoveStepDeleteBackup, backup.Path()) || !backup.Delete()))
        {
            ReportError(FormatString("Unable to delete backup after file move operation from "
                                     "'%s' to '%s'.",
                                     source.Path(), destination.Path()),
                        kLogModeError);
        }
        return true;
    }
    if (!keepBackup)
        return false;
    if (SameHandlers(backup, destination))
    {
        // Success here means the old destination is back; the result is still false because the
        // move itself failed. A failed restore falls through to the report.
        if (!FaultAt(kMoveStepRestoreBackup, backup.Path()) &&
            backup.Handler()->Rename(backup, destination))
            return false;
    }
    else
    {
        backup.SetError(kFileErrorCrossDevice);
    }
    ReportRollbackFailed(source.Path(), destination.Path(), backup.Path());
    return false;
}
