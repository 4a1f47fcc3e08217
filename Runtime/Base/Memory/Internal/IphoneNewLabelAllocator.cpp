/*
 * Puts a 16-byte header in front of each C-heap block and enters the block's address in m_Blocks
 * before handing it out. Freeing, resizing and size queries ask the map first and read the header
 * only once it has confirmed the block, so a foreign pointer is not dereferenced. Deallocate
 * reports what DeallocateIfOwned turns down. Reallocate is built from Allocate, a copy and
 * Deallocate, so a successful resize gives a new address even when the block shrinks.
 */
#include "Runtime/Base/Memory/Internal/IphoneNewLabelAllocator.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Internal/AllocatorReport.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constinit std::atomic<IphoneNewLabelAllocator*> g_NewDeleteAllocator{nullptr};

namespace
{
// In front of every block: its requested size and the distance back to the
// C-heap block's start.
struct Header
{
    std::uint64_t size;
    // With an alignment of 64 the block starts 64 bytes into the C-heap block, its header at byte
    // 48, and offset is 64; for alignments up to 16 it is 16.
    std::uint64_t offset;
};
constexpr std::size_t kHeaderSize = sizeof(Header);
static_assert(kHeaderSize == 16);

Header* HeaderOf(const void* block)
{
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(block)) -
                                     kHeaderSize);
}

void FreeRaw(void* block)
{
    std::free(static_cast<char*>(block) - HeaderOf(block)->offset);
}
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

void* IphoneNewLabelAllocator::Allocate(std::size_t size, std::size_t align)
{
    // malloc aligns to 16: the header fills the first 16 bytes. A wider
    // alignment puts the block `align` bytes in, the header right before it.
    const std::size_t front = align > kHeaderSize ? align : kHeaderSize;
    // Without this test size + front could wrap round to a small number and yield a block too
    // short for the request.
    if (size > static_cast<std::size_t>(-1) - front)
        return nullptr;
    void* raw = nullptr;
    if (front == kHeaderSize)
        raw = std::malloc(size + front);
    else if (posix_memalign(&raw, align, size + front) != 0)
        raw = nullptr;
    if (raw == nullptr)
        return nullptr;
    char* block = static_cast<char*>(raw) + front;
    *HeaderOf(block) = Header{size, front};
    std::int64_t unused = 0;
    // A block the map refuses is given back at once, because Deallocate would later turn it down
    // as unknown.
    if (m_Blocks.AddClearingMark(block, unused) != AllocationOwnershipMap::AddResult::kAdded)
    {
        std::free(raw);
        return nullptr;
    }
    return block;
}

void* IphoneNewLabelAllocator::Reallocate(void* block, std::size_t size, std::size_t align)
{
    if (block == nullptr)
        return Allocate(size, align);
    // Size 0 frees the block, whereas a null block with size 0 goes to Allocate and gets a block
    // with no usable bytes.
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    if (!m_Blocks.Contains(block))
    {
        ReportAllocatorError(
            "IOS new_delete: cannot reallocate %p, it is not a live block of this allocator",
            block);
        return nullptr;
    }
    // The old block stays valid when no new one can be had.
    void* moved = Allocate(size, align);
    if (moved == nullptr)
        return nullptr;
    const std::size_t oldSize = static_cast<std::size_t>(HeaderOf(block)->size);
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return moved;
}

void IphoneNewLabelAllocator::Deallocate(void* block)
{
    if (!DeallocateIfOwned(block))
        ReportAllocatorError("IOS new_delete: %p is not a block of this allocator; not freed",
                             block);
}

bool IphoneNewLabelAllocator::DeallocateIfOwned(void* block)
{
    if (block == nullptr)
        return true;
    // The map entry goes before the memory does: once freed, the address can be handed by malloc
    // to another thread, whose new entry would meet the old one.
    switch (m_Blocks.RemoveMarking(block))
    {
    case AllocationOwnershipMap::RemoveResult::kRemoved:
        FreeRaw(block);
        return true;
    case AllocationOwnershipMap::RemoveResult::kAlreadyRemoved:
        // The address is one we released (and nobody got from us since).
        ReportAllocatorError("IOS new_delete: double free of %p ignored", block);
        return true;
    case AllocationOwnershipMap::RemoveResult::kUnknown:
        break;
    }
    return false;
}

bool IphoneNewLabelAllocator::OwnsPointer(const void* pointer)
{
    return pointer != nullptr && m_Blocks.Contains(pointer);
}

std::size_t IphoneNewLabelAllocator::GetBlockSize(const void* block)
{
    return block != nullptr && m_Blocks.Contains(block)
               ? static_cast<std::size_t>(HeaderOf(block)->size)
               : 0;
}
