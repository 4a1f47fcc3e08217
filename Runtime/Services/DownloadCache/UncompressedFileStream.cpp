#include "Runtime/Services/DownloadCache/UncompressedFileStream.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

void UncompressedFileStream::Process(const std::uint8_t* bytes, std::size_t length)
{
    if (IsCancelled())
        return;
    if (!m_Staging)
        m_Staging = std::make_unique<std::uint8_t[]>(kStagingBytes);
    ORVIX_CHECK_VOID(m_ProcessedBytes.load() <= m_ExpectedSize, "Processing more than expected, %d < %d",
                     static_cast<int>(m_ExpectedSize), static_cast<int>(m_ProcessedBytes.load()));
    while (length > 0)
    {
        const std::size_t slice = std::min(length, kStagingBytes);
        std::memcpy(m_Staging.get(), bytes, slice);
        if (!HasError())
            WriteBody(m_Staging.get(), slice, m_ProcessedBytes);
        m_ProcessedBytes += slice;
        bytes += slice;
        length -= slice;
    }
}

bool UncompressedFileStream::CreateStorageFile(const std::string& path, std::uint64_t size)
{
    MemoryFileSystem* memory = GetFileSystem()->GetMemoryHandler();
    return memory != nullptr && memory->SetFileData(path.c_str(), nullptr, size, false);
}
