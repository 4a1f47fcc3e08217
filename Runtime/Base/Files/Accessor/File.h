// File: an open file with a position, owning a heap entry and a heap
// FileAccessor (label Resource), that retries a failed open. One thread uses
// a File at a time.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"

#include <cstdint>

class FileAccessor;
class FileSystemEntry;

// Behaviour flags of File::Open.
enum FileOpenBehaviour : int
{
    kFileOpenRetry = 0,
    kFileOpenNoRetry = 1, // one attempt instead of three
};

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Up to three attempts 0.2 seconds apart (one with kFileOpenNoRetry).
    // Reports nothing: callers report. A failed open leaves the File closed.
    bool Open(const char* path, int mode, int behaviourFlags = kFileOpenRetry);
    bool OpenEntry(const FileSystemEntry& entry, int mode, int behaviourFlags = kFileOpenRetry);
    bool IsOpen() const;

    // Return the count read; the position follows.
    std::uint64_t Read(void* destination, std::uint64_t count);
    std::uint64_t ReadAt(std::uint64_t offset, void* destination, std::uint64_t count);
    // True only when the handler succeeded and every byte was written.
    bool Write(const void* source, std::uint64_t count);
    bool WriteAt(std::uint64_t offset, const void* source, std::uint64_t count);
    // Reports "Closing file <path>" when the handler's close fails. The
    // position is left as it was.
    bool Close();

    std::uint64_t GetPosition() const { return m_Position; }
    // The open entry (null when closed): path and last error code.
    const FileSystemEntry* GetEntry() const { return m_Entry.get(); }

private:
    LabelledPtr<FileSystemEntry, kMemResource> m_Entry;
    LabelledPtr<FileAccessor, kMemResource> m_Accessor;
    std::uint64_t m_Position;
};
