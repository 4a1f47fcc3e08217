// Contents of in-memory files, shared by reference count between the folder
// table and every open file. Each object locks itself; LockData returns with
// the lock held so that a reader of the contiguous view blocks writers until
// UnlockData. Objects are allocated with label File and released with it.
//
// Lengths and write ends are file positions: above kMaxMemoryFileLength (or
// wrapping around) they are refused with a report, as is growth the memory
// layer cannot serve; a refused call changes nothing.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstdint>

// The largest position a file can seek to.
constexpr std::uint64_t kMaxMemoryFileLength = 0x7FFFFFFFFFFFFFFFull;

class MemoryFileData : public ThreadSharedObject
{
public:
    // Locks; the view is the whole contents as one block (null when empty).
    virtual void LockData(const std::uint8_t** outView) = 0;
    virtual void UnlockData(const std::uint8_t* view) = 0;
    // Return the byte count read or written.
    virtual std::uint64_t Read(std::uint64_t offset, std::uint64_t count, void* destination) = 0;
    virtual std::uint64_t Write(std::uint64_t offset, std::uint64_t count, const void* source) = 0;
    // False (reported, nothing changed) when the length is refused.
    virtual bool SetLength(std::uint64_t length) = 0;
    virtual std::uint64_t Length() = 0;
};

// One contiguous block. It may refer to a caller's block without copying:
// writes then stay inside that block. With ownership taken, the block (which
// must come from MemoryAllocate under the data's label) is freed with the data.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    SingleBlockMemoryFileData(MemoryLabel label, void* block, std::uint64_t count,
                              bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    void LockData(const std::uint8_t** outView) override;
    void UnlockData(const std::uint8_t* view) override;
    std::uint64_t Read(std::uint64_t offset, std::uint64_t count, void* destination) override;
    std::uint64_t Write(std::uint64_t offset, std::uint64_t count, const void* source) override;
    bool SetLength(std::uint64_t length) override;
    std::uint64_t Length() override;

    std::uint64_t Capacity();
    bool IsBorrowed();

private:
    // False (reported, block unchanged) when the memory layer refuses.
    bool Grow(std::uint64_t capacity);

    MemoryLabel m_Label;
    std::uint8_t* m_Bytes;
    std::uint64_t m_Length;
    std::uint64_t m_Capacity;
    bool m_IsBorrowed; // the caller's block, never freed or moved here
    Mutex m_Lock;
};

// Fixed blocks (8192 bytes in this system) that never move once written;
// unwritten blocks take no memory and read as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr std::uint64_t kDefaultBlockSize = 8192;

    MultiBlocksMemoryFileData(MemoryLabel label, std::uint64_t blockSize = kDefaultBlockSize);
    ~MultiBlocksMemoryFileData() override;

    void LockData(const std::uint8_t** outView) override;
    void UnlockData(const std::uint8_t* view) override;
    std::uint64_t Read(std::uint64_t offset, std::uint64_t count, void* destination) override;
    std::uint64_t Write(std::uint64_t offset, std::uint64_t count, const void* source) override;
    bool SetLength(std::uint64_t length) override;
    std::uint64_t Length() override;

    std::uint64_t BlockSlotCount();
    bool IsBlockAllocated(std::uint64_t slot);

private:
    // Makes the slot table hold count slots (new ones null); false (reported,
    // table unchanged) when the memory layer refuses.
    bool ResizeSlots(std::uint64_t count);

    MemoryLabel m_Label;
    std::uint64_t m_BlockSize;
    // One slot per block, null while never written. Grown by hand rather than
    // as an array, so that a table too large for memory is refused, not fatal.
    std::uint8_t** m_Blocks = nullptr;
    std::uint64_t m_SlotCount = 0;
    std::uint64_t m_Length;
    Mutex m_Lock;
};
