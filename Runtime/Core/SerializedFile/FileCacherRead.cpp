/*
 * Serves a file to one reader in fixed-size blocks. LockCacheBlock looks for the block in the two
 * slots, otherwise picks a slot that is not locked and starts a read into it, then starts the
 * following block in the other slot and waits only for the one asked for. The pointers it hands
 * out stay valid until UnlockCacheBlock lets the slot be reused. DirectRead goes around the slots
 * with a request of its own, so it disturbs neither their contents nor their locks.
 */
#include "Runtime/Core/SerializedFile/FileCacherRead.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstring>

// A block size of 0 becomes 1, so that each slot still covers at least one byte.
FileCacherRead::FileCacherRead(const char* path, std::size_t blockSize)
    : m_BlockSize(blockSize != 0 ? blockSize : 1)
{
    m_Path = PathToAbsolutePath(path != nullptr ? path : "");
    m_FileSize = static_cast<std::size_t>(::GetFileLength(m_Path.c_str()));
    for (Slot& slot : m_Slots)
    {
        slot.memory =
            static_cast<std::uint8_t*>(MemoryAllocate(m_BlockSize, kMemFile, 16, "", __LINE__));
        if (slot.memory != nullptr)
            std::memset(slot.memory, 0, m_BlockSize);
    }
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        // A read still in progress writes into slot.memory, so it must end before the memory is
        // freed.
        Wait(slot);
        if (slot.memory != nullptr)
            MemoryFree(slot.memory, kMemFile);
    }
    if (AsyncReadManagerExists())
        AsyncReadManagerCloseFile(m_Path.c_str());
}

bool FileCacherRead::IsInFlight(const Slot& slot) const
{
    return slot.request.status.load() == kAsyncReadInProgress;
}

void FileCacherRead::Wait(Slot& slot)
{
    if (IsInFlight(slot))
        AsyncReadManagerSyncRequest(slot.request);
}

// The last block is shorter: with 10000 bytes and blocks of 4096, blocks 0 and 1 give 4096, block
// 2 gives 10000 - 8192 = 1808 and block 3 gives 0.
std::size_t FileCacherRead::BlockLength(int block) const
{
    const std::size_t start = static_cast<std::size_t>(block) * m_BlockSize;
    if (block < 0 || start >= m_FileSize)
        return 0;
    const std::size_t rest = m_FileSize - start;
    return rest < m_BlockSize ? rest : m_BlockSize;
}

void FileCacherRead::RequestBlock(Slot& slot, int block)
{
    // Set even when nothing is read, so a block past the end counts as held, with length 0, and is
    // not asked for again.
    slot.block = block;
    const std::size_t length = BlockLength(block);
    // Nothing to read at or past the end of the file.
    if (length == 0 || slot.memory == nullptr)
        return;
    slot.request.path = m_Path;
    slot.request.buffer = slot.memory;
    slot.request.size = length;
    // Widened before the multiplication, so offsets beyond 32 bits do not wrap.
    slot.request.offset = static_cast<std::uint64_t>(block) * m_BlockSize;
    slot.request.command = kAsyncReadRange;
    AsyncReadManagerRequest(slot.request);
}

void FileCacherRead::LockCacheBlock(int block, std::uint8_t** begin, std::uint8_t** end)
{
    Slot* chosen = nullptr;
    for (Slot& slot : m_Slots)
    {
        if (slot.block == block)
            chosen = &slot;
    }
    if (chosen == nullptr)
    {
        // A slot whose request is done (the second when both are), never a
        // locked one; with both busy, the first one once its read is done.
        Slot& first = m_Slots[0];
        Slot& second = m_Slots[1];
        if (!second.locked && !IsInFlight(second))
            chosen = &second;
        else if (!first.locked && !IsInFlight(first))
            chosen = &first;
        else if (!first.locked)
            chosen = &first;
        else if (!second.locked)
            chosen = &second;
        if (chosen == nullptr)
        {
            ReportLogMessage("FileCacherRead: both cache blocks are locked", 0, "", __LINE__,
                             kLogModeError, 0);
            *begin = *end = nullptr;
            return;
        }
        // The fallback may have picked a slot still being read; its request and buffer cannot be
        // refilled until that read ends.
        Wait(*chosen);
        RequestBlock(*chosen, block);
    }
    // Read ahead into the other slot.
    Slot& other = chosen == &m_Slots[0] ? m_Slots[1] : m_Slots[0];
    // Reading ahead is optional: a locked slot is in the caller's hands and a busy one still owns
    // its request, so either is left alone.
    if (!other.locked && !IsInFlight(other) && other.block != block + 1)
        RequestBlock(other, block + 1);

    // Needed on a hit too, since a block that was read ahead may not have arrived yet.
    Wait(*chosen);
    chosen->locked = true;
    *begin = chosen->memory;
    *end = chosen->memory != nullptr ? chosen->memory + BlockLength(block) : nullptr;
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    for (Slot& slot : m_Slots)
    {
        // The lock is a flag, not a count: one unlock releases the slot however often the block
        // was locked.
        if (slot.block == block && slot.locked)
        {
            slot.locked = false;
            return;
        }
    }
}

void FileCacherRead::DirectRead(void* destination, std::size_t position, std::size_t size)
{
    std::size_t inFile = size;
    // The position is compared first so that the subtraction cannot wrap. With 100 bytes in the
    // file, reading 20 at position 90 gets 10 from the file and zeros for the other 10.
    if (position > m_FileSize || m_FileSize - position < size)
    {
        ReportLogMessage("m_FileSize - position < size", 0, "", __LINE__, kLogModeClassRegistration,
                         0);
        inFile = position < m_FileSize ? m_FileSize - position : 0;
        std::memset(static_cast<std::uint8_t*>(destination) + inFile, 0, size - inFile);
    }
    if (inFile == 0)
        return;
    m_DirectRequest.path = m_Path;
    m_DirectRequest.buffer = destination;
    m_DirectRequest.size = inFile;
    m_DirectRequest.offset = position;
    m_DirectRequest.command = kAsyncReadRange;
    AsyncReadManagerRequest(m_DirectRequest);
    AsyncReadManagerSyncRequest(m_DirectRequest);
}

const std::uint8_t* FileCacherRead::GetAddressOfMemory() const
{
    ReportLogMessage("GetAddressOfMemory called on CacheReaderBase which does not support it", 0,
                     "", __LINE__, kLogModeError, 0);
    return nullptr;
}
