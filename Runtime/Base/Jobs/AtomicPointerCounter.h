// A (pointer, 64-bit counter) pair read and replaced as one 16-byte unit.
// The lock-free lists and the job groups keep their heads in it: the counter
// changes on every successful replacement, so a pointer that was taken away
// and put back (ABA) still fails a compare-and-swap made with the old pair.
//
// This is the only place that knows how the 16-byte atomic is done. Every
// operation is a full memory barrier, which covers the acquire and release
// orders the callers rely on. Any thread may use it.
#pragma once

#include <cstdint>

struct alignas(16) PointerCounter
{
    void* pointer;
    std::uint64_t counter;
};

class alignas(16) AtomicPointerCounter
{
public:
    AtomicPointerCounter() : m_Value{0} {}
    explicit AtomicPointerCounter(PointerCounter value);
    AtomicPointerCounter(const AtomicPointerCounter&) = delete;
    AtomicPointerCounter& operator=(const AtomicPointerCounter&) = delete;

    // The pair in one piece (a 16-byte atomic read).
    PointerCounter Load() const;
    // A cheap first guess for a CompareExchange loop: each half is read
    // atomically, but the two halves may come from different moments. Only
    // use it where a torn value just makes the following swap fail.
    PointerCounter LoadForCompareExchange() const;
    // One half, read atomically on its own.
    void* LoadPointer() const;
    std::uint64_t LoadCounter() const;
    void Store(PointerCounter value);
    // Replaces the pair with `desired` when it equals `expected`; otherwise
    // `expected` receives the current pair. Returns whether it replaced it.
    bool CompareExchange(PointerCounter& expected, PointerCounter desired);
    // Replaces the pair and returns the one it held.
    PointerCounter Exchange(PointerCounter desired);

private:
    // The 16-byte word the swaps use, and its two halves for the 8-byte
    // loads (the compiler allows reading a union member other than the one
    // last written). Mutable: a 16-byte load is made with the swap
    // instruction, which needs the line writable.
    union Storage
    {
        unsigned __int128 word;
        PointerCounter halves;
    };
    mutable Storage m_Value;
};

static_assert(sizeof(AtomicPointerCounter) == 16, "one 16-byte atomic unit");
