// The kit's allocation entry points: the caller's memory callbacks when they
// are installed, the engine allocator otherwise. Called from every kit thread.
#include "Platform/AudioKit/Internal/KitMemory.h"

#include "Platform/AudioKit/Internal/KitRegistry.h"
#include "Runtime/Base/Memory/Memory.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace AudioKit
{
namespace
{
std::atomic<MemoryAllocCallback> s_KitAllocCallback{nullptr};
std::atomic<MemoryReallocCallback> s_KitReallocCallback{nullptr};
std::atomic<MemoryFreeCallback> s_KitFreeCallback{nullptr};
// Counts blocks from both the callbacks and the engine allocator. MemoryInitialize refuses to
// change callbacks until it is back to zero. Relaxed order is enough for the tally, as no other
// data is published through it.
std::atomic<std::size_t> s_KitLiveBlocks{0};

MemoryLabel KitLabelForType(unsigned type)
{
    return type == kMemoryTypeSample ? kMemAudioData : kMemAudio;
}

// The callbacks take an unsigned size. With a 32-bit unsigned and a 64-bit size_t, 4294967296
// would be cast to 0, so 4294967295 is the largest size let through.
bool KitSizeFitsCallbacks(std::size_t size)
{
    return size <= std::numeric_limits<unsigned>::max();
}
} // namespace

void* KitAlloc(std::size_t size, unsigned type)
{
    void* block = nullptr;
    if (MemoryAllocCallback alloc = s_KitAllocCallback.load(std::memory_order_acquire))
    {
        // An oversized request yields null and does not fall back to the engine, because KitFree
        // would hand that block to the caller's free callback.
        if (KitSizeFitsCallbacks(size))
            block = alloc(static_cast<unsigned>(size), type);
    }
    else
    {
        block = MemoryAllocateWithOptions(size, 16, KitLabelForType(type),
                                          kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    }
    if (block)
        s_KitLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* KitRealloc(void* ptr, std::size_t size, unsigned type)
{
    if (!ptr)
        return KitAlloc(size, type);
    // An oversized request returns null before the callback runs, so the old block is untouched
    // and still the caller's to free. The live count stays as it is, since a resize adds no block.
    if (MemoryReallocCallback realloc = s_KitReallocCallback.load(std::memory_order_acquire))
        return KitSizeFitsCallbacks(size) ? realloc(ptr, static_cast<unsigned>(size), type) : nullptr;
    return MemoryReallocate(ptr, size, 16, KitLabelForType(type),
                            kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void KitFree(void* ptr, unsigned type)
{
    if (!ptr)
        return;
    s_KitLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    // Chosen by what is installed now, not by who made the block.
    if (MemoryFreeCallback free = s_KitFreeCallback.load(std::memory_order_acquire))
        free(ptr, type);
    else
        MemoryFree(ptr, KitLabelForType(type));
}

std::size_t KitLiveBlockCount()
{
    return s_KitLiveBlocks.load(std::memory_order_relaxed);
}

// Null text gives an empty string, so a null result means the allocation failed. The caller owns
// the copy and releases it with KitFree. "abc" takes 4 bytes: 3 copied, then the terminator at
// index 3.
char* KitCopyText(const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(KitAlloc(length + 1, kMemoryTypeNormal));
    if (copy)
    {
        if (length)
            std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

Result MemoryInitialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                        MemoryFreeCallback free)
{
    KitCall call("MemoryInitialize", 0);
    if (call.IsForced())
        return call.ForcedResult();
    const bool all = alloc && realloc && free;
    const bool none = !alloc && !realloc && !free;
    // Alloc and free without realloc is neither all nor none, so it is rejected. Three nulls
    // select the engine allocator again.
    if (!all && !none)
        return call.Finish(kResultInvalidParam);
    // Blocks must be freed by the callbacks that made them.
    if (LiveSystemCount() != 0 || KitLiveBlockCount() != 0)
        return call.Finish(kResultAlreadyInitialized);
    s_KitAllocCallback.store(alloc, std::memory_order_release);
    s_KitReallocCallback.store(realloc, std::memory_order_release);
    s_KitFreeCallback.store(free, std::memory_order_release);
    return call.Finish(kResultOK);
}
} // namespace AudioKit
