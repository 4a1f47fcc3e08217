// The allocation entry points every native subsystem uses. Each call names a
// memory label; the router (MemoryRouter.h) sends it to that label's
// allocator. Alignment is rounded up to a multiple of 16; size 0 is served as
// 1 byte. File and line appear only in the out-of-memory report: most callers
// pass "" and __LINE__.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"

#include <cstddef>

enum MemoryAllocateOptions
{
    kAllocateOptionNone = 0,
    // Return null on exhausted memory instead of reporting it.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

void* MemoryAllocate(std::size_t size, MemoryLabel label, std::size_t align, const char* file,
                     int line);
void* MemoryAllocateWithOptions(std::size_t size, std::size_t align, MemoryLabel label, int options,
                                const char* file, int line);
void* MemoryReallocate(void* ptr, std::size_t size, std::size_t align, MemoryLabel label,
                       int options, const char* file, int line);
void MemoryFree(void* ptr, MemoryLabel label);
// Same as MemoryFree; the form used in destructors that must not throw.
void MemoryFreeNoThrow(void* ptr, MemoryLabel label) noexcept;
