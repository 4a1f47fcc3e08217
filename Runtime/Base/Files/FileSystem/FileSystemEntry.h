// A path bound to the handler that serves it. The binding happens once, when
// the entry is set; later changes of the mounted handlers do not move it.
// Entries are values owned by one caller at a time.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"

#include <cstdint>

class FileAccessorHandler;
class FileSystemHandler;

class FileSystemEntry
{
public:
    FileSystemEntry();
    // Sets the entry from the path (see Set).
    explicit FileSystemEntry(const char* path);
    // Copies the path and both handlers, clears file and error, and lets the
    // handler attach the copy.
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // Resets the entry, copies the path (backslashes become slashes) and binds
    // it to the handler the FileSystem finds for it. A null path or one longer
    // than kMaxPathLength is reported and leaves the entry without a handler
    // (every operation then fails); the answer says whether a handler was bound.
    bool Set(const char* path);

    const char* Path() const { return m_Path; }
    FileSystemHandler* Handler() const { return m_Handler; }
    FileAccessorHandler* AccessorHandler() const { return m_AccessorHandler; }
    bool HasHandler() const { return m_Handler != nullptr; }

    // Text after the last '/', else after the last '\', else the whole path.
    const char* LastComponent() const;

    bool Exists() const;
    bool IsDirectory() const;
    bool IsExistingDirectory() const { return IsDirectory() && Exists(); }
    bool IsInUse() const;
    bool CreateFile() const;
    bool MakeDirectory() const;
    bool SetFlags(std::uint32_t mask, std::uint32_t values) const;
    std::uint64_t Size();
    // Deletes recursively; unmounts the memory handler once it holds nothing.
    bool Delete();

    // --- for handlers ---
    // Replaces the path text without rebinding. False (path untouched) when the
    // text is longer than kMaxPathLength.
    bool SetPathText(const char* path);
    void SetHandlers(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
    {
        m_Handler = handler;
        m_AccessorHandler = accessorHandler;
    }
    void* File() const { return m_File; }
    void SetFile(void* file) { m_File = file; }
    std::int32_t Error() const { return m_Error; }
    void SetError(std::int32_t error) { m_Error = error; }

private:
    void Reset();

    char m_Path[kPathBufferSize];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
    void* m_File; // owned by the accessor handler while open
    std::int32_t m_Error;
};
