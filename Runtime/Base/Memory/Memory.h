// The allocation entry points every native subsystem uses. Each call names a
// memory label; the router (MemoryRouter.h) sends it to that label's
// allocator. Alignment is rounded up to a multiple of 16; size 0 is served as
// 1 byte. File and line appear only in the out-of-memory report: most callers
// pass "" and __LINE__.
//
// TempAlloc requests that the calling thread's stack serves at once are done
// inline at the call site (ThreadTempStack.h): the label is nearly always a
// constant, so other callers keep a plain call to the router path.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Memory/ThreadTempStack.h"

#include <cstddef>

enum MemoryAllocateOptions
{
    kAllocateOptionNone = 0,
    // Return null on exhausted memory instead of reporting it.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

// The full path through the router, for every label and request.
void* MemoryAllocateThroughRouter(std::size_t size, std::size_t align, MemoryLabel label,
                                  int options, const char* file, int line);
void MemoryFreeThroughRouter(void* ptr, MemoryLabel label) noexcept;

inline void* MemoryAllocate(std::size_t size, MemoryLabel label, std::size_t align,
                            const char* file, int line)
{
    if (label == kMemTempAlloc)
    {
        if (void* block = ThreadTempStackTryAllocate(size, align))
            return block;
    }
    return MemoryAllocateThroughRouter(size, align, label, kAllocateOptionNone, file, line);
}

inline void* MemoryAllocateWithOptions(std::size_t size, std::size_t align, MemoryLabel label,
                                       int options, const char* file, int line)
{
    if (label == kMemTempAlloc)
    {
        if (void* block = ThreadTempStackTryAllocate(size, align))
            return block;
    }
    return MemoryAllocateThroughRouter(size, align, label, options, file, line);
}

void* MemoryReallocate(void* ptr, std::size_t size, std::size_t align, MemoryLabel label,
                       int options, const char* file, int line);

inline void MemoryFree(void* ptr, MemoryLabel label)
{
    if (label == kMemTempAlloc && ThreadTempStackTryFree(ptr))
        return;
    MemoryFreeThroughRouter(ptr, label);
}

// Same as MemoryFree; the form used in destructors that must not throw.
inline void MemoryFreeNoThrow(void* ptr, MemoryLabel label) noexcept
{
    if (label == kMemTempAlloc && ThreadTempStackTryFree(ptr))
        return;
    MemoryFreeThroughRouter(ptr, label);
}
