#include "Runtime/Base/Jobs/AtomicPointerCounter.h"

#include <bit>

// x86-64 gets the compare-and-swap instruction inline from -mcx16 (set on
// this library only). Without it the build stops here rather than silently
// falling back to a locked library routine.
#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "16-byte compare-and-swap is required (x86-64: build with -mcx16)"
#endif

namespace
{
typedef unsigned __int128 Word;

Word ToWord(PointerCounter value)
{
    return std::bit_cast<Word>(value);
}

PointerCounter FromWord(Word word)
{
    return std::bit_cast<PointerCounter>(word);
}

static_assert(sizeof(PointerCounter) == sizeof(Word), "same layout as the 16-byte word");
} // namespace

AtomicPointerCounter::AtomicPointerCounter(PointerCounter value) : m_Value{ToWord(value)} {}

PointerCounter AtomicPointerCounter::Load() const
{
    // Swapping 0 for 0 returns the current pair in one piece and changes
    // nothing: a 16-byte plain load could tear between the two halves.
    return FromWord(__sync_val_compare_and_swap(&m_Value.word, Word(0), Word(0)));
}

PointerCounter AtomicPointerCounter::LoadForCompareExchange() const
{
    return PointerCounter{LoadPointer(), LoadCounter()};
}

void* AtomicPointerCounter::LoadPointer() const
{
    return __atomic_load_n(&m_Value.halves.pointer, __ATOMIC_ACQUIRE);
}

std::uint64_t AtomicPointerCounter::LoadCounter() const
{
    return __atomic_load_n(&m_Value.halves.counter, __ATOMIC_ACQUIRE);
}

void AtomicPointerCounter::Store(PointerCounter value)
{
    Exchange(value);
}

bool AtomicPointerCounter::CompareExchange(PointerCounter& expected, PointerCounter desired)
{
    Word expectedWord = ToWord(expected);
    Word previous = __sync_val_compare_and_swap(&m_Value.word, expectedWord, ToWord(desired));
    if (previous == expectedWord)
        return true;
    expected = FromWord(previous);
    return false;
}

PointerCounter AtomicPointerCounter::Exchange(PointerCounter desired)
{
    PointerCounter current = LoadForCompareExchange();
    while (!CompareExchange(current, desired))
    {
    }
    return current;
}
