/*
 * Hands out aligned pieces of one static buffer by advancing a shared atomic offset, so threads
 * can allocate from it without a lock.
 */
#include "Runtime/Base/Memory/Internal/StaticArena.h"

#include <atomic>
#include <cstdint>

namespace
{
// Router tables, the out-of-memory text buffer and the standard allocators.
constexpr std::size_t kArenaSize = 64 * 1024;

alignas(64) unsigned char s_Arena[kArenaSize];
std::atomic<std::size_t> s_ArenaUsed{0};
} // namespace

void* StaticArenaAllocate(std::size_t size, std::size_t align)
{
    std::size_t used = s_ArenaUsed.load(std::memory_order_relaxed);
    std::size_t start;
    do
    {
        // The mask needs align to be a power of two. With used 100 and align 64, start is 128 and
        // the 28 bytes skipped stay unused.
        start = (used + align - 1) & ~(align - 1);
        if (start + size > kArenaSize)
            __builtin_trap();
    } while (!s_ArenaUsed.compare_exchange_weak(used, start + size, std::memory_order_relaxed));
    return s_Arena + start;
}

bool StaticArenaContains(const void* pointer)
{
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(pointer);
    std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(s_Arena);
    return p >= begin && p < begin + kArenaSize;
}
