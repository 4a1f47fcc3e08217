// Tree operations on entries: a recursive copy and a move that keeps a backup
// of the destination and rolls back when the move fails half-way.
#pragma once

class FileSystemEntry;

enum FileCopyFlags : int
{
    // Delete the destination, recursively, before copying.
    kCopyReplaceDestination = 1,
};

enum FileMoveFlags : int
{
    // Keep a backup of an existing destination (destination + ".bak") until
    // the move has succeeded; put it back when the move fails.
    kMoveKeepBackup = 2,
};

// Copies a file, or a folder with everything in it (hidden items too), merging
// into an existing destination folder. Stops with false at the first failure.
bool CopyEntryTree(FileSystemEntry& source, FileSystemEntry& destination, int flags);

// Renames within one handler; otherwise (different handlers, or a rename that
// crosses devices) copies and then deletes the source. With kMoveKeepBackup an
// existing destination is moved aside first and restored when the move fails;
// if it cannot be restored, an error names where the backup is.
bool MoveEntryWithBackup(FileSystemEntry& source, FileSystemEntry& destination, int flags);

// The copy-then-delete half of the move. On failure the copy is removed again
// (never a destination that was there before) and the source stays.
bool MoveByCopy(FileSystemEntry& source, FileSystemEntry& destination, int flags);
