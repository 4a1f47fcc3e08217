/*
 * Lends the LZMA decoder one reusable 8 MiB block and serves other requests from the network heap.
 * LzmaAlloc marks the block as taken under the mutex; LzmaFree recognises it by address and only
 * clears the mark, so the memory stays for the next stream. Plain blocks go back to the heap at
 * once. At shut-down the block is freed if idle, or forgotten if a decoder still has it.
 */
#include "Runtime/Services/WWW/LzmaAllocator.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/Mutex.h"

namespace
{
// The dictionary block decoders reuse instead of allocating 8 MiB per stream.
struct LzmaSharedBlock
{
    // Guards both fields below; each access to them in this file holds it.
    Mutex mutex;
    void* block = nullptr;
    bool inUse = false;
};

LzmaSharedBlock& GetLzmaSharedBlock()
{
    // Built on the first call, so it is ready whichever file's static initialisers run first.
    static LzmaSharedBlock s_Shared;
    return s_Shared;
}

void* AllocateLzmaMemory(std::size_t size)
{
    // Sizes come from downloaded bytes: a refused request is the decoder's
    // out-of-memory result, not the engine's fatal path.
    return MemoryAllocateWithOptions(size, 16, kMemNetwork, kAllocateOptionReturnNullIfOutOfMemory,
                                     __FILE__, __LINE__);
}

void FreeLzmaSharedBlock(void*)
{
    LzmaSharedBlock& shared = GetLzmaSharedBlock();
    AutoLock lock(shared.mutex);
    // A decoder still holding it frees it later through LzmaFree's plain path.
    if (shared.block != nullptr && !shared.inUse)
        MemoryFree(shared.block, kMemNetwork);
    // Cleared even while the block is lent out: LzmaFree's address comparison then fails, and the
    // holder's pointer goes to MemoryFree.
    shared.block = nullptr;
    shared.inUse = false;
}

const StartupShutdownRegistrar s_LzmaSharedBlock(nullptr, &FreeLzmaSharedBlock);
} // namespace

void* LzmaAlloc(std::size_t size)
{
    if (size == kLzmaSharedBlockBytes)
    {
        LzmaSharedBlock& shared = GetLzmaSharedBlock();
        AutoLock lock(shared.mutex);
        if (!shared.inUse)
        {
            // Allocated on first demand and under the lock, so two threads can't both create it. A
            // refusal leaves the block null and not in use, and the plain allocation below makes
            // one more attempt.
            if (shared.block == nullptr)
                shared.block = AllocateLzmaMemory(size);
            if (shared.block != nullptr)
            {
                shared.inUse = true;
                return shared.block;
            }
        }
    }
    return AllocateLzmaMemory(size);
}

void LzmaFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    LzmaSharedBlock& shared = GetLzmaSharedBlock();
    {
        // The inner scope drops the lock before MemoryFree, which needs none of the shared state.
        AutoLock lock(shared.mutex);
        if (pointer == shared.block)
        {
            shared.inUse = false;
            return;
        }
    }
    MemoryFree(pointer, kMemNetwork);
}

bool LzmaSharedBlockExists()
{
    LzmaSharedBlock& shared = GetLzmaSharedBlock();
    AutoLock lock(shared.mutex);
    return shared.block != nullptr;
}

bool IsLzmaSharedBlockInUse()
{
    LzmaSharedBlock& shared = GetLzmaSharedBlock();
    AutoLock lock(shared.mutex);
    return shared.inUse;
}
