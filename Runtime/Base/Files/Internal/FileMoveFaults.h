// Test seam of the tree copy and the safe move: a hook that makes a chosen
// step fail, so that roll-back paths can be exercised on a healthy disk.
// Installed only by tests; null in the engine.
#pragma once

enum FileMoveStep
{
    kMoveStepRename,        // the first rename fails as if it crossed devices
    kMoveStepCopyFile,      // copying one file (path: the source file)
    kMoveStepDeleteSource,  // deleting the source (or its parked folder) after the copy
    kMoveStepDeleteBackup,  // deleting the backup after a good move
    kMoveStepRestoreBackup, // renaming the backup back over the destination
};

// Answers true to make the step fail at `path`.
typedef bool (*FileMoveFaultHook)(FileMoveStep step, const char* path);

// Returns the hook it replaces.
FileMoveFaultHook SetFileMoveFaultHook(FileMoveFaultHook hook);
