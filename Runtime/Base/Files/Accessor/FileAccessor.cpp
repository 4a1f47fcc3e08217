/*
 * Forwards content operations on one entry to that entry's handler, always passing the accessor's
 * own copy, where the open file and the last error are kept. Open comes first because it fills
 * that copy; without a handler an operation fails, or gives size 0. The free functions at the end
 * each use a short-lived accessor and treat a short transfer as failure.
 */
#include "Runtime/Base/Files/Accessor/FileAccessor.h"

#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"

FileAccessor::FileAccessor() : m_IsOpen(false) {}

FileAccessor::~FileAccessor()
{
    // Closing twice is harmless: a handler answers at once for an entry
    // without a file.
    if (m_IsOpen && m_Entry.AccessorHandler() != nullptr)
        m_Entry.AccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, int mode, int word)
{
    m_Entry = entry;
    // A file held by the source entry is not this accessor's, so the handler starts from a copy
    // without one.
    m_Entry.SetFile(nullptr);
    // Set before the handler is tried, so it records an attempt and not a success.
    m_IsOpen = true;
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler != nullptr && handler->Open(m_Entry, mode, word);
}

bool FileAccessor::Open(const char* path, int mode, int word)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, word);
}

bool FileAccessor::Read(std::uint64_t count, void* destination, std::uint64_t* outRead)
{
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    // Without a handler outRead is never written, so callers set it to 0 beforehand.
    return handler != nullptr && handler->Read(m_Entry, count, destination, outRead);
}

bool FileAccessor::ReadAt(std::uint64_t offset, std::uint64_t count, void* destination,
                          std::uint64_t* outRead)
{
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler != nullptr && handler->ReadAt(m_Entry, offset, count, destination, outRead);
}

bool FileAccessor::Write(std::uint64_t count, const void* source, std::uint64_t* outWritten)
{
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler != nullptr && handler->Write(m_Entry, count, source, outWritten);
}

bool FileAccessor::WriteAt(std::uint64_t offset, std::uint64_t count, const void* source,
                           std::uint64_t* outWritten)
{
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler != nullptr && handler->WriteAt(m_Entry, offset, count, source, outWritten);
}

bool FileAccessor::Seek(std::int64_t offset, int origin)
{
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler != nullptr && handler->Seek(m_Entry, offset, origin);
}

std::uint64_t FileAccessor::Size()
{
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler != nullptr ? handler->Size(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    // The flag is not cleared by a close, so a second Close and the destructor ask the handler
    // again.
    if (!m_IsOpen)
        return true;
    FileAccessorHandler* handler = m_Entry.AccessorHandler();
    return handler != nullptr && handler->Close(m_Entry);
}

bool ReadWholeFile(std::string& outText, const char* path)
{
    FileSystemEntry entry(path);
    // Taken before the open, this size fixes how much is read: a file that has shrunk since then
    // fails the count check below, and bytes added since then are not read.
    const std::uint64_t size = entry.Size();
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileModeRead))
        return false;
    outText.resize(static_cast<std::size_t>(size));
    std::uint64_t read = 0;
    bool succeeded = true;
    // For size 0 the read is skipped and the call succeeds with empty text, as read and size are
    // both 0.
    if (size > 0)
        succeeded = accessor.Read(size, outText.data(), &read);
    accessor.Close();
    if (!succeeded || read != size)
    {
        outText.clear();
        return false;
    }
    return true;
}

bool WriteWholeFile(const void* data, std::uint64_t count, const char* path)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFileModeWrite))
        return false;
    std::uint64_t written = 0;
    const bool wrote = accessor.Write(count, data, &written) && written == count;
    // Closing in a statement of its own makes it happen after a failed write too; inside the &&
    // below it would be skipped.
    const bool closed = accessor.Close();
    return wrote && closed;
}

bool ReadFileRange(const char* path, void* destination, std::uint64_t offset, std::uint64_t count)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFileModeRead))
        return false;
    // On failure the destination may already hold some of the bytes; nothing here clears it.
    std::uint64_t read = 0;
    const bool answer = accessor.ReadAt(offset, count, destination, &read);
    accessor.Close();
    // A short range would leave the caller's buffer partly stale.
    return answer && read == count;
}
