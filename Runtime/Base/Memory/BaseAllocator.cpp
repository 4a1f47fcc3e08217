/*
 * Frees a block only after this allocator's own ownership test.
 */
#include "Runtime/Base/Memory/BaseAllocator.h"

bool BaseAllocator::DeallocateIfOwned(void* block)
{
    if (!OwnsPointer(block))
        return false;
    Deallocate(block);
    return true;
}
