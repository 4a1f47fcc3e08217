// One record of a directory listing and the listing itself.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"

#include "Runtime/Base/Containers/dynamic_array.h"

struct FolderEntryInfo
{
    // Only the path is filled: the full path of the listed item.
    FileSystemEntry entry;
    FileTime modificationTime;
    bool isDirectory = false;
    bool isLink = false;
    bool isHidden = false;
};

// Label DynamicArray, the array's default.
typedef dynamic_array<FolderEntryInfo> FolderEntryList;

// Whether a listing record is left out under the given skip flags.
bool IsSkippedByFlags(const FolderEntryInfo& info, const char* name, int skipFlags);
