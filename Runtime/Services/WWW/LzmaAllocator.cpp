#include "Runtime/Services/WWW/LzmaAllocator.h"

#include "Runtime/Base/Memory/Memory.h"

void* LzmaAlloc(std::size_t size)
{
    // Sizes come from downloaded bytes: a refused request is the decoder's
    // out-of-memory result, not the engine's fatal path.
    return MemoryAllocateWithOptions(size, 16, kMemNetwork, kAllocateOptionReturnNullIfOutOfMemory,
                                     __FILE__, __LINE__);
}

void LzmaFree(void* pointer)
{
    if (pointer != nullptr)
        MemoryFree(pointer, kMemNetwork);
}
