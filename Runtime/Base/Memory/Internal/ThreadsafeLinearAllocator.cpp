/*
 * Serves short-lived blocks from a few large memory blocks by advancing an atomic offset, and
 * counts the live allocations in each. Single allocations are not reused: a large block becomes
 * usable again as a whole once its count is zero. The mutex is taken for choosing or reopening the
 * current block, while an ordinary allocation or free works with atomics alone. Requests that are
 * too large, or find no current block, go to label TempOverflow. A 16-byte header before each
 * pointer holds the size, the way back to the raw start and a tag that tells live from freed.
 */
#include "Runtime/Base/Memory/Internal/ThreadsafeLinearAllocator.h"

#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Memory/Internal/HeapPoisoning.h"
#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr std::size_t kLinearBlockHeaderSize = 16;
// Layout of the info word: bit 0 marks an overflow block, bits 1 to 8 hold the block index, and
// the bits from 9 up hold the distance from the raw start to the pointer. That distance, at most
// align + 15, has to fit in 23 bits.
constexpr std::uint32_t kOverflowBit = 1;
constexpr int kInfoOffsetShift = 9;
constexpr int kMaxBlockCount = 256;

struct LinearBlockHeader
{
    std::uint64_t size;
    std::uint32_t info;
    std::uint32_t tag;
};
static_assert(sizeof(LinearBlockHeader) == kLinearBlockHeaderSize);

LinearBlockHeader* LinearBlockHeaderOf(const void* pointer)
{
    return reinterpret_cast<LinearBlockHeader*>(
        const_cast<char*>(static_cast<const char*>(pointer)) - kLinearBlockHeaderSize);
}

char* RawStart(const void* pointer)
{
    return const_cast<char*>(static_cast<const char*>(pointer)) -
           (LinearBlockHeaderOf(pointer)->info >> kInfoOffsetShift);
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(std::size_t blockSize, int maxBlockCount,
                                                     const char* name)
    : BaseAllocator(name), m_Blocks(nullptr), m_BlockSize(blockSize), m_MaxBlockCount(0)
{
    if (maxBlockCount > kMaxBlockCount)
    {
        ReportLogMessage("ThreadsafeLinearAllocator: at most 256 blocks (indices are 8 bits)", 0,
                         "", __LINE__, kLogModeError, 0);
        maxBlockCount = kMaxBlockCount;
    }
    m_Blocks = static_cast<Block*>(
        LowLevelAllocator::Calloc(static_cast<std::size_t>(maxBlockCount), sizeof(Block)));
    m_MaxBlockCount = m_Blocks != nullptr ? maxBlockCount : 0;
    // The table comes as raw memory, so each entry, with its atomics, is constructed in place.
    for (int i = 0; i < m_MaxBlockCount; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    AutoLock lock(m_Mutex);
    SwitchToFreshBlock(-1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    AutoLock lock(m_Mutex);
    for (int i = 0; i < m_BlockCount.load(); ++i)
    {
        // The memory goes back to the low-level allocator, so its poisoning has to be lifted
        // first.
        UnpoisonHeapBytes(m_Blocks[i].memory, m_BlockSize);
        LowLevelAllocator::Free(m_Blocks[i].memory, m_BlockSize);
    }
    LowLevelAllocator::Free(m_Blocks);
}

bool ThreadsafeLinearAllocator::SwitchToFreshBlock(int current)
{
    // Call with m_Mutex held. An empty block other than current is preferred to new memory; on
    // failure the current index stays unchanged.
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].liveCount.load() == 0)
        {
            // The offset is reset before the index is published, so a thread that picks up the new
            // index starts at the beginning of the block.
            m_Blocks[i].usedOffset.store(0);
            m_CurrentBlock.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlockCount)
        return false;
    char* memory = static_cast<char*>(LowLevelAllocator::Malloc(m_BlockSize));
    if (memory == nullptr)
        return false;
    // Only handed-out blocks and their headers are accessible (sanitizer build).
    PoisonHeapBytes(memory, m_BlockSize);
    m_Blocks[count].memory = memory;
    m_Blocks[count].usedOffset.store(0);
    m_Blocks[count].liveCount.store(0);
    // FindBlock reads the table without the mutex, so the entry must be filled in before the count
    // makes it visible.
    m_BlockCount.fetch_add(1, std::memory_order_acq_rel);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

void* ThreadsafeLinearAllocator::Allocate(std::size_t size, std::size_t align)
{
    // Keeps the sum below from wrapping round for huge sizes.
    if (size > static_cast<std::size_t>(-1) - align - 15)
        return nullptr;
    // Covers the 16-byte header and the worst alignment loss together: 16 + (align - 1).
    std::size_t need = size + align + 15;
    if (need < m_BlockSize)
    {
        for (;;)
        {
            int index = m_CurrentBlock.load(std::memory_order_acquire);
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            // Raising the count before claiming space means that a block with a claim in it does
            // not read as empty in SwitchToFreshBlock.
            block.liveCount.fetch_add(1);
            std::uint32_t offset = block.usedOffset.fetch_add(static_cast<std::uint32_t>(need)) +
                                   static_cast<std::uint32_t>(need);
            if (offset <= m_BlockSize)
            {
                char* raw = block.memory + offset - need;
                // Rounding down loses at most align - 1, so at least 16 bytes stay free for the
                // header. With raw at 100, align 16 and size 40, need is 71 and p is 128: the
                // header starts at 112 and the data ends at 168, inside the claim that ends at
                // 171.
                std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(raw) + align + 15) &
                                   ~static_cast<std::uintptr_t>(align - 1);
                LinearBlockHeader* header = LinearBlockHeaderOf(reinterpret_cast<void*>(p));
                UnpoisonHeapBytes(header, kLinearBlockHeaderSize + size);
                header->size = size;
                header->info = static_cast<std::uint32_t>(
                    ((p - reinterpret_cast<std::uintptr_t>(raw)) << kInfoOffsetShift) |
                    (static_cast<std::uint32_t>(index) << 1));
                header->tag = kLiveTag;
                return reinterpret_cast<void*>(p);
            }
            // The claim did not fit, so the count is taken back. The offset stays past the end,
            // which turns away further claims until the block is reset.
            block.liveCount.fetch_sub(1);
            AutoLock lock(m_Mutex);
            // Another thread may have switched blocks while this one waited for the mutex; then
            // the loop simply tries again with the new index.
            if (m_CurrentBlock.load() == index && !SwitchToFreshBlock(index))
            {
                // Exactly one thread decides that no block is current.
                int expected = index;
                m_CurrentBlock.compare_exchange_strong(expected, -1);
                break;
            }
        }
    }
    return AllocateOverflow(need, size, align);
}

void* ThreadsafeLinearAllocator::AllocateOverflow(std::size_t need, std::size_t size,
                                                  std::size_t align)
{
    // Counted before the block exists, because IsTaggedOverflowBlock rejects every pointer while
    // the count is 0.
    m_LiveOverflowBlocks.fetch_add(1);
    char* raw = static_cast<char*>(
        MemoryAllocateWithOptions(need, 16, kMemTempOverflow, kAllocateOptionNone, "", 133));
    if (raw == nullptr)
    {
        m_LiveOverflowBlocks.fetch_sub(1);
        return nullptr;
    }
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(raw) + align + 15) &
                       ~static_cast<std::uintptr_t>(align - 1);
    LinearBlockHeader* header = LinearBlockHeaderOf(reinterpret_cast<void*>(p));
    header->size = size;
    header->info = static_cast<std::uint32_t>(
        ((p - reinterpret_cast<std::uintptr_t>(raw)) << kInfoOffsetShift) | kOverflowBit);
    header->tag = kLiveTag;
    return reinterpret_cast<void*>(p);
}

void ThreadsafeLinearAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr && !DeallocateIfOwned(pointer))
        ReportAllocatorError("ALLOC_TEMP_JOB: %p is not a block of this allocator; not freed",
                             pointer);
}

bool ThreadsafeLinearAllocator::DeallocateIfOwned(void* pointer)
{
    // True means that the pointer has been dealt with, which includes null, double frees and bad
    // tags inside the large blocks. False means that it does not belong to this allocator.
    if (pointer == nullptr)
        return true;
    int index = FindBlock(pointer);
    if (index < 0 && !IsTaggedOverflowBlock(pointer))
        return false;
    LinearBlockHeader* header = LinearBlockHeaderOf(pointer);
    if (header->tag == kFreedTag)
    {
        ReportAllocatorError("ALLOC_TEMP_JOB: double free of %p ignored", pointer);
        return true;
    }
    if (header->tag != kLiveTag)
    {
        ReportAllocatorError("ALLOC_TEMP_JOB: %p is not a live block (bad tag); not freed",
                             pointer);
        return true;
    }
    header->tag = kFreedTag;
    // The header stays readable: a second free must still find the tag.
    if (index >= 0)
        PoisonHeapBytes(pointer, static_cast<std::size_t>(header->size));
    if (index < 0)
    {
        // The overflow allocator knows only the raw start, which lies the stored distance before
        // the pointer.
        MemoryFree(RawStart(pointer), kMemTempOverflow);
        m_LiveOverflowBlocks.fetch_sub(1);
        return true;
    }
    Block& block = m_Blocks[index];
    // A block that empties while another is current waits for SwitchToFreshBlock to pick it. With
    // no current block, allocations skip that search, so the last free has to reopen the block
    // here.
    if (block.liveCount.fetch_sub(1) == 1 && m_CurrentBlock.load() == -1)
    {
        AutoLock lock(m_Mutex);
        // Both conditions are tested again under the mutex, as another thread may have reopened a
        // block in the meantime.
        if (m_CurrentBlock.load() == -1 && block.liveCount.load() == 0)
        {
            block.usedOffset.store(0);
            m_CurrentBlock.store(index, std::memory_order_release);
        }
    }
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* pointer, std::size_t size, std::size_t align)
{
    if (pointer == nullptr)
        return Allocate(size, align);
    LinearBlockHeader* header = LinearBlockHeaderOf(pointer);
    bool aligned = (reinterpret_cast<std::uintptr_t>(pointer) & (align - 1)) == 0;
    // A block that is large enough stays in place and keeps its recorded size, so GetBlockSize
    // goes on returning the old, larger value.
    if (header->size >= size && aligned)
        return pointer;
    void* moved = Allocate(size, align);
    // The old block stays live and valid when no new one can be had.
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, header->size < size ? header->size : size);
    Deallocate(pointer);
    return moved;
}

int ThreadsafeLinearAllocator::FindBlock(const void* pointer) const
{
    const char* p = static_cast<const char*>(pointer);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_BlockSize)
            return i;
    }
    return -1;
}

// Reads the 16 bytes before any pointer handed to the router (a C-heap block's
// own header at worst), which the address sanitizer would flag.
__attribute__((no_sanitize("address"))) bool
ThreadsafeLinearAllocator::IsTaggedOverflowBlock(const void* pointer)
{
    // Label TempOverflow's allocator owns far more than our overflow blocks,
    // so its answer alone would claim foreign blocks: the pointer must carry
    // our tag and overflow bit and point back at a raw block it owns.
    if (m_LiveOverflowBlocks.load(std::memory_order_relaxed) == 0)
        return false;
    const LinearBlockHeader* header = LinearBlockHeaderOf(pointer);
    if (header->tag != kLiveTag || (header->info & kOverflowBit) == 0)
        return false;
    const char* raw = static_cast<const char*>(pointer) - (header->info >> kInfoOffsetShift);
    BaseAllocator* overflow = GetMemoryRouter().GetAllocator(kMemTempOverflow);
    return overflow != nullptr && overflow->OwnsPointer(raw);
}

bool ThreadsafeLinearAllocator::OwnsPointer(const void* pointer)
{
    return FindBlock(pointer) >= 0 || IsTaggedOverflowBlock(pointer);
}

std::size_t ThreadsafeLinearAllocator::GetBlockSize(const void* block)
{
    return static_cast<std::size_t>(LinearBlockHeaderOf(block)->size);
}

std::size_t ThreadsafeLinearAllocator::GetUsedBytes() const
{
    std::size_t used = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        // Counts whole claims, with headers, alignment loss and blocks already freed, until the
        // large block is empty. Overflow blocks are not included.
        if (m_Blocks[i].liveCount.load(std::memory_order_relaxed) > 0)
            used += m_Blocks[i].usedOffset.load(std::memory_order_relaxed);
    }
    return used;
}

std::size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return m_BlockSize * static_cast<std::size_t>(GetBlockCount());
}
