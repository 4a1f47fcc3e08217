/*
 * Keeps a position beside a FileAccessor and turns the accessor's results into byte counts and
 * flags. Opening builds a fresh entry and accessor on the heap, and the other calls take both
 * pointers being set as open, so a failed open goes through Close to reset them. Reads and writes
 * forward to the accessor, then move the position by the count it gave back.
 */
#include "Runtime/Base/Files/Accessor/File.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Threads/Thread.h"

namespace
{
constexpr double kOpenRetryPauseSeconds = 0.2;
constexpr int kOpenAttempts = 3;
} // namespace

File::File() : m_Position(0) {}

File::~File()
{
    Close();
}

bool File::Open(const char* path, int mode, int behaviourFlags)
{
    FileSystemEntry entry(path);
    return OpenEntry(entry, mode, behaviourFlags);
}

bool File::OpenEntry(const FileSystemEntry& entry, int mode, int behaviourFlags)
{
    m_Entry.reset();
    // The accessor closes through its own copy of the entry, so m_Entry can already be gone.
    if (m_Accessor)
        m_Accessor->Close();
    m_Accessor.reset();
    m_Position = 0;

    m_Entry.reset(NewWithLabel<FileSystemEntry>(kMemResource, entry));
    m_Accessor.reset(NewWithLabel<FileAccessor>(kMemResource));
    if (!m_Entry || !m_Accessor)
    {
        Close();
        return false;
    }
    // The count includes the first attempt: 3 allows one open and two retries, while 1 drops to 0
    // at the first test and never sleeps.
    int attempts = (behaviourFlags & kFileOpenNoRetry) ? 1 : kOpenAttempts;
    bool opened = m_Accessor->Open(*m_Entry, mode, 0);
    while (!opened && --attempts > 0)
    {
        ThreadSleep(kOpenRetryPauseSeconds);
        opened = m_Accessor->Open(*m_Entry, mode, 0);
    }
    if (opened)
        return true;
    Close();
    return false;
}

bool File::IsOpen() const
{
    return m_Entry != nullptr && m_Accessor != nullptr;
}

std::uint64_t File::Read(void* destination, std::uint64_t count)
{
    if (!IsOpen())
        return 0;
    std::uint64_t read = 0;
    m_Accessor->Read(count, destination, &read);
    // The accessor's success flag is not used: a failed read that delivered nothing leaves the
    // position alone.
    m_Position += read;
    return read;
}

std::uint64_t File::ReadAt(std::uint64_t offset, void* destination, std::uint64_t count)
{
    if (!IsOpen())
        return 0;
    std::uint64_t read = 0;
    m_Accessor->ReadAt(offset, count, destination, &read);
    // Set from the offset, not added to the old position: 20 bytes read at offset 100 leave 120.
    m_Position = offset + read;
    return read;
}

bool File::Write(const void* source, std::uint64_t count)
{
    if (!IsOpen())
        return false;
    std::uint64_t written = 0;
    const bool succeeded = m_Accessor->Write(count, source, &written);
    m_Position += written;
    // A short write returns false although the position has moved: 60 of 100 bytes written still
    // advance it by 60.
    return succeeded && written == count;
}

bool File::WriteAt(std::uint64_t offset, const void* source, std::uint64_t count)
{
    if (!IsOpen())
        return false;
    std::uint64_t written = 0;
    const bool succeeded = m_Accessor->WriteAt(offset, count, source, &written);
    m_Position = offset + written;
    return succeeded && written == count;
}

bool File::Close()
{
    bool answer = true;
    // Only a file that is open can fail to close: after a failed open there is
    // nothing to close and nothing to report.
    if (m_Accessor && m_Accessor->Entry().File() != nullptr && !m_Accessor->Close())
    {
        // The path comes from m_Entry, so the message must be built before the resets below.
        const std::string message = FormatString("Closing file %s", m_Entry ? m_Entry->Path() : "");
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
        answer = false;
    }
    m_Entry.reset();
    m_Accessor.reset();
    return answer;
}
