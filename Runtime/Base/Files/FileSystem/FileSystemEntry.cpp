/*
 * Binds a path, held in a fixed buffer, to the handler that serves it and forwards operations
 * there. Set stores the text, asks the FileSystem for a handler and lets that handler's Attach
 * fill in the entry; the destructor calls Detach. An entry without a handler is valid, and its
 * operations answer false or 0.
 */
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
void ReportPathTooLong(const char* path, std::size_t length)
{
    char message[256];
    std::snprintf(message, sizeof(message),
                  "Path of %zu characters is longer than the limit of %zu: '%.64s...'", length,
                  kMaxPathLength, path);
    ReportLogMessage(message, 0, "", __LINE__, kLogModeError, 0);
}
} // namespace

FileSystemEntry::FileSystemEntry()
{
    Reset();
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    Reset();
    Set(path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
{
    Reset();
    *this = other;
}

// The copy takes over path and handlers but not the open file or the error. Attach runs for the
// copy as well, because its destructor will call Detach on its own account.
FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    if (this == &other)
        return *this;
    std::memcpy(m_Path, other.m_Path, kPathBufferSize);
    m_Path[kPathBufferSize - 1] = '\0';
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    m_File = nullptr;
    m_Error = kFileErrorNone;
    if (m_Handler != nullptr)
        m_Handler->Attach(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    if (m_Handler != nullptr)
        m_Handler->Detach(*this);
}

void FileSystemEntry::Reset()
{
    m_Path[0] = '\0';
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_File = nullptr;
    m_Error = kFileErrorNone;
}

// The limit is checked before the copy, so a refused text leaves the buffer untouched; length + 1
// includes the terminator.
bool FileSystemEntry::SetPathText(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length > kMaxPathLength)
    {
        ReportPathTooLong(path, length);
        return false;
    }
    std::memcpy(m_Path, path, length + 1);
    return true;
}

// Only a path that is too long sets m_Error; a null path or a missing file system answers false
// with the error still at none.
bool FileSystemEntry::Set(const char* path)
{
    Reset();
    if (path == nullptr)
        return false;
    if (!SetPathText(path))
    {
        m_Error = kFileErrorOther;
        return false;
    }
    for (char* c = m_Path; *c != '\0'; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    // The handler is found with the caller's text, before the slash change.
    FileSystemHandler* handler = fileSystem->FindHandler(path);
    if (handler != nullptr)
        handler->Attach(*this);
    return m_Handler != nullptr;
}

const char* FileSystemEntry::LastComponent() const
{
    return LastPathComponentOf(m_Path);
}

bool FileSystemEntry::Exists() const
{
    return m_Handler != nullptr && m_Handler->Exists(m_Path);
}

bool FileSystemEntry::IsDirectory() const
{
    return m_Handler != nullptr && m_Handler->IsDirectory(m_Path);
}

bool FileSystemEntry::IsInUse() const
{
    return m_Handler != nullptr && m_Handler->IsInUse(m_Path);
}

bool FileSystemEntry::CreateFile() const
{
    return m_Handler != nullptr && m_Handler->CreateFile(m_Path);
}

bool FileSystemEntry::MakeDirectory() const
{
    return m_Handler != nullptr && m_Handler->MakeDirectory(m_Path);
}

bool FileSystemEntry::SetFlags(std::uint32_t mask, std::uint32_t values) const
{
    return m_Handler != nullptr && m_Handler->SetFlags(m_Path, mask, values);
}

std::uint64_t FileSystemEntry::Size()
{
    // Asks the accessor handler, which is a separate pointer from the one used for the path
    // operations above.
    return m_AccessorHandler != nullptr ? m_AccessorHandler->Size(*this) : 0;
}

bool FileSystemEntry::Delete()
{
    if (m_Handler == nullptr)
        return false;
    const bool deleted = m_Handler->Delete(m_Path, true);
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr)
    {
        MemoryFileSystem* memory = fileSystem->GetMemoryHandler();
        // The memory handler is mounted on demand, so it is taken off the list once it holds
        // nothing and later lookups no longer ask it. Comparing with m_Handler limits this to
        // deletions that went through the memory handler.
        if (m_Handler == memory && memory->IsEmpty())
            fileSystem->Unregister(memory);
    }
    return deleted;
}
