#include "Runtime/Animation/Kinevra/KinevraAllocator.h"

#include "Runtime/Base/Memory/Memory.h"

namespace kinevra::memory
{
namespace
{
// The source line every animation runtime block is reported under.
constexpr int kKinevraAllocationLine = 404;
} // namespace

void* KinevraAllocator::Allocate(std::uint64_t size, std::uint64_t alignment)
{
    return MemoryAllocateWithOptions(size, alignment, m_Label, kAllocateOptionNone, "",
                                     kKinevraAllocationLine);
}

void KinevraAllocator::Deallocate(void* pointer)
{
    MemoryFree(pointer, m_Label);
}
} // namespace kinevra::memory
