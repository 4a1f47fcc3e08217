// The direct path of label TempAlloc: the allocation entry points (Memory.h,
// inline at each call site) bump and pop the calling thread's temporary
// stack themselves, without the router and the allocator calls behind it,
// for the requests that need nothing else (alignment up to 16, room left, freeing the newest live
// entry). The state below is the stack's own (StackAllocator.h keeps its
// entries and statistics here), so both paths see one stack. Everything else
// returns "not done" and the caller takes the full path through the router.
//
// Threads: the state belongs to its thread; other threads only read the
// statistics (relaxed atomic loads), for totals.
#pragma once

#include <cstddef>
#include <cstdint>

// AddressSanitizer builds poison the stack's free bytes on every change:
// there every request takes the full path.
#if defined(__SANITIZE_ADDRESS__)
#define ORVIX_TEMP_STACK_DIRECT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVIX_TEMP_STACK_DIRECT 0
#endif
#endif
#ifndef ORVIX_TEMP_STACK_DIRECT
#define ORVIX_TEMP_STACK_DIRECT 1
#endif

struct ThreadTempStackState
{
    // Newest live entry, null when the stack is empty. An entry's header
    // holds the previous top at entry - 16 and (size << 1) | freed at entry - 8.
    char* top = nullptr;
    // Where the next entry aligned to 16 would start: kept so that a push
    // neither waits for the top entry's header nor aligns.
    std::uintptr_t nextEntry = 0;
    char* block = nullptr;
    char* blockEnd = nullptr;
    // Statistics, written by the owning thread only.
    std::uint64_t usedBytes = 0;
    std::uint64_t peakUsedBytes = 0;
    std::int64_t count = 0;

    static constexpr std::size_t kHeaderSize = 16;
    // Sizes live in 31 bits of the entry header.
    static constexpr std::size_t kMaxEntrySize = 0x7FFFFFFF;

    static char*& PreviousTop(char* entry) { return *reinterpret_cast<char**>(entry - 16); }
    static std::uint32_t& SizeWord(char* entry)
    {
        return *reinterpret_cast<std::uint32_t*>(entry - 8);
    }
    static std::size_t EntrySize(const char* entry)
    {
        return SizeWord(const_cast<char*>(entry)) >> 1;
    }
    static bool IsFreed(const char* entry) { return (SizeWord(const_cast<char*>(entry)) & 1) != 0; }

    // Relaxed atomic access: plain moves, but readers on other threads race
    // with nothing.
    static std::uint64_t Read(const std::uint64_t& field)
    {
        return __atomic_load_n(&field, __ATOMIC_RELAXED);
    }
    static std::int64_t Read(const std::int64_t& field)
    {
        return __atomic_load_n(&field, __ATOMIC_RELAXED);
    }
    static void Write(std::uint64_t& field, std::uint64_t value)
    {
        __atomic_store_n(&field, value, __ATOMIC_RELAXED);
    }
    static void Write(std::int64_t& field, std::int64_t value)
    {
        __atomic_store_n(&field, value, __ATOMIC_RELAXED);
    }

    // First byte after the top entry (the block's start when empty).
    char* FreeStart() const { return top != nullptr ? top + EntrySize(top) : block; }
    static std::uintptr_t NextEntryAfter(const char* freeStart)
    {
        return ((reinterpret_cast<std::uintptr_t>(freeStart) + 15) & ~std::uintptr_t(15)) +
               kHeaderSize;
    }
    // Makes entry (or nobody, when null) the top.
    void SetTop(char* entry)
    {
        top = entry;
        nextEntry = NextEntryAfter(FreeStart());
    }

    // Pushes an entry of 1 to kMaxEntrySize bytes aligned to 16; null when
    // it does not fit (or size is out of that range).
    void* Push(std::size_t size)
    {
        const std::uintptr_t entry = nextEntry;
        const std::size_t rounded = (size + 15) & ~std::size_t(15);
        // An empty state (no block) has a null end: nothing fits.
        if (size - 1 >= kMaxEntrySize ||
            entry + rounded > reinterpret_cast<std::uintptr_t>(blockEnd))
            return nullptr;
        char* pushed = reinterpret_cast<char*>(entry);
        PreviousTop(pushed) = top;
        SizeWord(pushed) = static_cast<std::uint32_t>(size << 1);
        top = pushed;
        nextEntry = entry + (rounded + kHeaderSize);
        CountPush(size);
        return pushed;
    }

    // Pops the top entry when nothing freed lies right below it (the full
    // path reclaims those too); false leaves the stack as it was.
    bool PopTop(void* pointer)
    {
        char* entry = static_cast<char*>(pointer);
        if (entry != top || entry == nullptr)
            return false;
        char* below = PreviousTop(entry);
        if (below != nullptr && IsFreed(below))
            return false;
        CountPop(EntrySize(entry));
        // Read from the entries themselves, not from the state just written.
        nextEntry = NextEntryAfter(below != nullptr ? below + EntrySize(below) : block);
        top = below;
        return true;
    }

    void CountPush(std::size_t size)
    {
        const std::uint64_t used = Read(usedBytes) + size;
        Write(usedBytes, used);
        if (used > Read(peakUsedBytes))
            Write(peakUsedBytes, used);
        Write(count, Read(count) + 1);
    }
    void CountPop(std::size_t size)
    {
        Write(usedBytes, Read(usedBytes) - size);
        Write(count, Read(count) - 1);
    }
};

// The calling thread's stack state while it has a stack (null before
// the thread has a stack, and for every thread once the router has shut down).
extern thread_local constinit ThreadTempStackState* t_ThreadTempStack;
// Nonzero while the router's default allocators serve requests.
extern constinit unsigned char g_ThreadTempStackOpen;

// A TempAlloc block from the calling thread's stack, or null: then the full
// path decides (overflow, other alignments, no stack, reports).
inline void* ThreadTempStackTryAllocate(std::size_t size, std::size_t align)
{
#if ORVIX_TEMP_STACK_DIRECT
    ThreadTempStackState* state = t_ThreadTempStack;
    if (state == nullptr || align - 1 >= 16 || (align & (align - 1)) != 0 ||
        __atomic_load_n(&g_ThreadTempStackOpen, __ATOMIC_ACQUIRE) == 0)
        return nullptr;
    // Size 0 (served as 1 byte) takes the full path.
    return state->Push(size);
#else
    (void)size;
    (void)align;
    return nullptr;
#endif
}

// Frees a TempAlloc block when it is the calling thread's newest entry;
// false: the full path frees it.
inline bool ThreadTempStackTryFree(void* block)
{
#if ORVIX_TEMP_STACK_DIRECT
    ThreadTempStackState* state = t_ThreadTempStack;
    return state != nullptr && __atomic_load_n(&g_ThreadTempStackOpen, __ATOMIC_ACQUIRE) != 0 &&
           state->PopTop(block);
#else
    (void)block;
    return false;
#endif
}
