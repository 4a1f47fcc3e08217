// Tells AddressSanitizer which bytes of the engine's own heaps are live, in
// the AddressSanitizer build only: the TLSF pools, the temporary stacks, the
// job allocator and the slack behind default-allocator blocks keep free and
// spare bytes poisoned, so an overrun or a use after free through them is
// caught as it is for C-heap blocks. Elsewhere the calls compile to nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ORVIX_POISON_HEAPS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVIX_POISON_HEAPS 1
#endif
#endif
#ifndef ORVIX_POISON_HEAPS
#define ORVIX_POISON_HEAPS 0
#endif

#if ORVIX_POISON_HEAPS
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// The sanitizer runtime's size query (its header is not installed everywhere).
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

// GCC, inlining this into the allocators, takes the region for possibly
// uninitialised memory; poisoning never reads it.
#if ORVIX_POISON_HEAPS && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
inline void PoisonHeapBytes(const void* start, std::size_t size)
{
#if ORVIX_POISON_HEAPS
    if (start != nullptr && size != 0)
        __asan_poison_memory_region(start, size);
#else
    (void)start;
    (void)size;
#endif
}
#if ORVIX_POISON_HEAPS && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline void UnpoisonHeapBytes(const void* start, std::size_t size)
{
#if ORVIX_POISON_HEAPS
    if (start != nullptr && size != 0)
        __asan_unpoison_memory_region(start, size);
#else
    (void)start;
    (void)size;
#endif
}

// Makes a whole C-heap block accessible again before it is freed or resized
// (the C heap copies and frees without looking at our poisoning).
inline void UnpoisonCHeapBlock(const void* raw)
{
#if ORVIX_POISON_HEAPS
    if (raw != nullptr)
        __asan_unpoison_memory_region(raw, __sanitizer_get_allocated_size(raw));
#else
    (void)raw;
#endif
}

// After engine shut-down a block of the destroyed allocators is left alone
// when its owner frees it; LeakSanitizer is told so, since nothing refers to
// it any more and it would otherwise be reported as lost at exit.
inline void MarkDroppedHeapBlock(const void* block)
{
#if ORVIX_POISON_HEAPS
    if (block != nullptr)
        __lsan_ignore_object(block);
#else
    (void)block;
#endif
}
