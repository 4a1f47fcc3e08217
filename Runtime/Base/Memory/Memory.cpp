#include "Runtime/Base/Memory/Memory.h"

#include "Runtime/Base/Memory/MemoryRouter.h"

// Out of line, so that the inline direct path of label TempAlloc saves no
// registers at its call sites.

void* MemoryAllocateThroughRouter(std::size_t size, std::size_t align, MemoryLabel label,
                                  int options, const char* file, int line)
{
    return GetMemoryRouter().Allocate(size, align, label, options, file, line);
}

void MemoryFreeThroughRouter(void* ptr, MemoryLabel label) noexcept
{
    GetMemoryRouter().Deallocate(ptr, label);
}

void* MemoryReallocate(void* ptr, std::size_t size, std::size_t align, MemoryLabel label,
                       int options, const char* file, int line)
{
    return GetMemoryRouter().Reallocate(ptr, size, align, label, options, file, line);
}
