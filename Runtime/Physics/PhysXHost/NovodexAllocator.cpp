/*
 * Passes the physics library's allocations and frees to the engine's memory manager, using one
 * label for both.
 */
#include "Runtime/Physics/PhysXHost/NovodexAllocator.h"

#include "Runtime/Base/Memory/Memory.h"

void* NovodexAllocator::allocate(std::size_t size, const char*, const char*, int)
{
    return MemoryAllocateWithOptions(size, 16, kMemPhysics, kAllocateOptionNone, "", __LINE__);
}

void NovodexAllocator::deallocate(void* ptr)
{
    MemoryFree(ptr, kMemPhysics);
}
