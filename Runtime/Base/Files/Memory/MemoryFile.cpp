/*
 * Gives one open in-memory file its mode checks and its position, and passes the bytes on to the
 * shared data object. Read and Write are ReadAt and WriteAt at the current position. A transfer
 * leaves the position at its end, so the offset versions move it too.
 */
#include "Runtime/Base/Files/Memory/MemoryFile.h"

#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"
#include "Runtime/Base/Files/Memory/MemoryFileData.h"

MemoryFile::MemoryFile(MemoryLabel label, MemoryFileData* data, int mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // Only data passed in gets an extra reference. New data keeps the one from its creation, and
    // Close gives up either.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release(kMemFile);
        // Cleared so that a second Close, such as the destructor's, does not release the reference
        // twice.
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(std::uint64_t offset, std::uint64_t count, void* destination,
                        std::uint64_t* outRead)
{
    if (m_Data == nullptr || m_Mode == kFileModeWrite || m_Mode == kFileModeAppend)
        return false;
    if (outRead != nullptr)
        *outRead = 0;
    if (offset >= m_Data->Length())
        return true;
    const std::uint64_t read = m_Data->Read(offset, count, destination);
    if (outRead != nullptr)
        *outRead = read;
    // A read cut short by the end still succeeds: 5 bytes asked at offset 8 of 10 give 2 and
    // position 10.
    m_Position = offset + read;
    return true;
}

bool MemoryFile::Read(std::uint64_t count, void* destination, std::uint64_t* outRead)
{
    return ReadAt(m_Position, count, destination, outRead);
}

bool MemoryFile::WriteAt(std::uint64_t offset, std::uint64_t count, const void* source,
                         std::uint64_t* outWritten)
{
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    // The data may take fewer bytes than asked; that still counts as success, so callers must look
    // at outWritten.
    const std::uint64_t written = m_Data->Write(offset, count, source);
    if (outWritten != nullptr)
        *outWritten = written;
    // Nothing written of a non-empty request: refused (reported by the data).
    if (written == 0 && count != 0)
        return false;
    m_Position = offset + written;
    return true;
}

bool MemoryFile::Write(std::uint64_t count, const void* source, std::uint64_t* outWritten)
{
    return WriteAt(m_Position, count, source, outWritten);
}

bool MemoryFile::Seek(std::int64_t offset, int origin)
{
    if (m_Data == nullptr)
        return false;
    const std::int64_t length = static_cast<std::int64_t>(m_Data->Length());
    std::int64_t target = offset;
    if (origin == kSeekEnd)
        target = length + offset; // the same meaning as the local handler's
    else if (origin == kSeekCurrent)
        target = static_cast<std::int64_t>(m_Position) + offset;
    // With length 100, offset -10 from the end gives 90, while +1 gives 101 and fails.
    if (target < 0 || target > length)
        return false;
    m_Position = static_cast<std::uint64_t>(target);
    return true;
}

bool MemoryFile::SetLength(std::uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    // The position is not moved. After shrinking it may lie past the end, where a read gives
    // nothing.
    return m_Data->SetLength(length);
}

std::uint64_t MemoryFile::Length()
{
    return m_Data != nullptr ? m_Data->Length() : 0;
}
