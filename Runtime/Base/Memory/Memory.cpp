#include "Runtime/Base/Memory/Memory.h"

#include "Runtime/Base/Memory/Internal/ThreadTempStack.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

// TempAlloc requests that the calling thread's stack serves at once are done
// here (ThreadTempStack.h); the rest go through the router. The router calls
// stay out of line so that the direct path saves no registers.

namespace
{
[[gnu::noinline]] void* AllocateThroughRouter(std::size_t size, std::size_t align,
                                              MemoryLabel label, int options, const char* file,
                                              int line)
{
    return GetMemoryRouter().Allocate(size, align, label, options, file, line);
}

[[gnu::noinline]] void FreeThroughRouter(void* ptr, MemoryLabel label)
{
    GetMemoryRouter().Deallocate(ptr, label);
}
} // namespace

void* MemoryAllocate(std::size_t size, MemoryLabel label, std::size_t align, const char* file,
                     int line)
{
    if (label == kMemTempAlloc)
    {
        if (void* block = ThreadTempStackTryAllocate(size, align))
            return block;
    }
    return AllocateThroughRouter(size, align, label, kAllocateOptionNone, file, line);
}

void* MemoryAllocateWithOptions(std::size_t size, std::size_t align, MemoryLabel label, int options,
                                const char* file, int line)
{
    if (label == kMemTempAlloc)
    {
        if (void* block = ThreadTempStackTryAllocate(size, align))
            return block;
    }
    return AllocateThroughRouter(size, align, label, options, file, line);
}

void* MemoryReallocate(void* ptr, std::size_t size, std::size_t align, MemoryLabel label,
                       int options, const char* file, int line)
{
    return GetMemoryRouter().Reallocate(ptr, size, align, label, options, file, line);
}

void MemoryFree(void* ptr, MemoryLabel label)
{
    if (label == kMemTempAlloc && ThreadTempStackTryFree(ptr))
        return;
    FreeThroughRouter(ptr, label);
}

void MemoryFreeNoThrow(void* ptr, MemoryLabel label) noexcept
{
    if (label == kMemTempAlloc && ThreadTempStackTryFree(ptr))
        return;
    FreeThroughRouter(ptr, label);
}
