// Each thread's block of thread-static values: scanned collector memory,
// grown when a field first used on this thread lies past its end, freed when
// the thread detaches (ScriptThreadDetach).
#include "Platform/ScriptRuntime/BaseLibrary/ThreadStatic.h"

#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
constexpr std::size_t kThreadStaticWordBytes = 8;

// Words handed out to fields so far, across all threads.
constinit std::atomic<std::int32_t> s_ThreadStaticWords{0};

struct ThreadStaticBlock
{
    void* words = nullptr;
    std::int32_t wordCount = 0;
};
constinit thread_local ThreadStaticBlock t_ThreadStatics;

void GrowThreadStatics(std::int32_t wordCount)
{
    ScriptRequireAttachedThread("used a thread-static field");
    ThreadStaticBlock& block = t_ThreadStatics;
    const std::int32_t grown = std::max({wordCount, block.wordCount * 2, 8});
    void* words = ScriptScannedAllocate(static_cast<std::size_t>(grown) * kThreadStaticWordBytes);
    if (block.words != nullptr)
        std::memcpy(words, block.words,
                    static_cast<std::size_t>(block.wordCount) * kThreadStaticWordBytes);
    ScriptScannedFree(block.words);
    block.words = words;
    block.wordCount = grown;
}
} // namespace

void* ScriptThreadStaticAddress(std::int32_t* slot, std::size_t bytes)
{
    const auto words =
        static_cast<std::int32_t>((bytes + kThreadStaticWordBytes - 1) / kThreadStaticWordBytes);
    std::atomic_ref<std::int32_t> slotWord(*slot);
    std::int32_t first = slotWord.load(std::memory_order_acquire);
    if (first < 0)
    {
        // Two threads may race for the first use: the loser's words stay unused.
        const std::int32_t fresh = s_ThreadStaticWords.fetch_add(words);
        first = -1;
        if (slotWord.compare_exchange_strong(first, fresh, std::memory_order_acq_rel))
            first = fresh;
    }
    if (first + words > t_ThreadStatics.wordCount)
        GrowThreadStatics(first + words);
    return static_cast<char*>(t_ThreadStatics.words) +
           static_cast<std::size_t>(first) * kThreadStaticWordBytes;
}

void ScriptThreadStaticsRelease()
{
    ScriptScannedFree(t_ThreadStatics.words);
    t_ThreadStatics = ThreadStaticBlock{};
}
