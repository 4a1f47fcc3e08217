// FileAccessor reads and writes the contents of one entry: it keeps its own
// copy of the entry and forwards every content operation to the entry's
// accessor handler. The whole-file utilities sit on top of it.
// One thread uses an accessor at a time.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"

#include <cstdint>
#include <string>

class FileAccessor
{
public:
    FileAccessor();
    // Closes when an open was attempted.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Copies the entry (the copy is attached again) and opens it with the mode
    // (FileOpenMode). The cause of a failure stays in Entry().Error().
    bool Open(const FileSystemEntry& entry, int mode, int word = 0);
    bool Open(const char* path, int mode, int word = 0);

    bool Read(std::uint64_t count, void* destination, std::uint64_t* outRead);
    bool ReadAt(std::uint64_t offset, std::uint64_t count, void* destination,
                std::uint64_t* outRead);
    bool Write(std::uint64_t count, const void* source, std::uint64_t* outWritten);
    bool WriteAt(std::uint64_t offset, std::uint64_t count, const void* source,
                 std::uint64_t* outWritten);
    bool Seek(std::int64_t offset, int origin);
    std::uint64_t Size();
    // True when no open was attempted; else the handler's close.
    bool Close();

    FileSystemEntry& Entry() { return m_Entry; }
    const FileSystemEntry& Entry() const { return m_Entry; }

private:
    FileSystemEntry m_Entry;
    bool m_IsOpen; // set when an open was attempted
};

// Reads the whole file; on any shortfall the text is left empty and the answer
// is false (a failed open leaves the text untouched).
bool ReadWholeFile(std::string& outText, const char* path);
// Writes (truncating) the whole file. False when a write or the final close
// fails, so data lost at the last flush (a full disk) is reported too.
bool WriteWholeFile(const void* data, std::uint64_t count, const char* path);
// True only when all `count` bytes were read.
bool ReadFileRange(const char* path, void* destination, std::uint64_t offset, std::uint64_t count);
