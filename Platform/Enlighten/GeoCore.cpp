/*
 * Supplies the kit's memory and moves its ids to and from raw bytes. GeoAlloc and GeoFree go
 * through one global allocator pointer, which is never null: it starts at the built-in allocator
 * and falls back to it. A block must therefore be freed while the allocator that gave it is still
 * installed.
 */
#include "Platform/Enlighten/GeoCore.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Geo
{
namespace
{
AnsiAllocator g_BuiltInAllocator;
std::atomic<IGeoMemoryAllocator*> g_Allocator{&g_BuiltInAllocator};
constexpr std::size_t kGeoAlignment = 16;
} // namespace

void* AnsiAllocator::Allocate(std::size_t size, std::size_t alignment)
{
    // posix_memalign takes only powers of two that are multiples of the pointer size.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    void* block = nullptr;
    // A zero-byte request still gives a distinct block the free accepts.
    if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    return block;
}

void AnsiAllocator::Free(void* block)
{
    std::free(block);
}

void SetMemoryAllocator(IGeoMemoryAllocator* allocator)
{
    g_Allocator.store(allocator != nullptr ? allocator : &g_BuiltInAllocator,
                      std::memory_order_release);
}

IGeoMemoryAllocator* GetMemoryAllocator()
{
    return g_Allocator.load(std::memory_order_acquire);
}

void* GeoAlloc(std::size_t size)
{
    return GetMemoryAllocator()->Allocate(size, kGeoAlignment);
}

void GeoFree(void* block)
{
    // Null is stopped here, so an installed allocator's Free is not asked to handle it.
    if (block != nullptr)
        GetMemoryAllocator()->Free(block);
}

GeoGuid GeoGuid::FromBytes(const std::uint8_t bytes[16])
{
    GeoGuid guid;
    std::memcpy(&guid.A, bytes, 8);
    std::memcpy(&guid.B, bytes + 8, 8);
    return guid;
}

void GeoGuid::ToBytes(std::uint8_t bytes[16]) const
{
    std::memcpy(bytes, &A, 8);
    std::memcpy(bytes + 8, &B, 8);
}
} // namespace Geo
