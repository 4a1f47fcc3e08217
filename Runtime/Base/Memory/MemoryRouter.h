// The single object behind the allocation entry points (Memory.h): binds each
// memory label to an allocator, gives every engine thread a temporary stack
// for label TempAlloc, and reports exhausted memory with an overview of all
// allocators. Lives in static storage and is never destroyed; until the
// default allocators exist (and again after the main thread's ThreadCleanup)
// a fallback heap serves every request.
//
// Threads: Allocate, Deallocate and Reallocate take no router-wide lock and
// may be called from any thread. InitializeDefaultAllocators, the first
// GetMemoryRouter call and the main thread's ThreadCleanup run on the main
// thread while no other engine thread runs.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator;
class MemoryReportText;
class StackAllocator;
template <class T> class TLSAllocator;
template <class T> class DynamicHeapAllocator;
struct LowLevelAllocator;

class MemoryRouter
{
public:
    static constexpr int kMaxRegisteredAllocators = 16;
    static constexpr int kCustomLabelCount = 512;
    static constexpr MemoryLabel kLastCustomLabel = kMemFirstCustomLabel + kCustomLabelCount - 1;
    static constexpr std::size_t kDefaultThreadStackSize = 65536;
    static constexpr std::size_t kMainThreadStackSize = 1048576;
    static constexpr std::size_t kOutOfMemoryTextCapacity = 30720;

    MemoryRouter();
    MemoryRouter(const MemoryRouter&) = delete;
    MemoryRouter& operator=(const MemoryRouter&) = delete;

    // options: bit 0 returns null silently instead of reporting exhausted memory.
    void* Allocate(std::size_t size, std::size_t align, MemoryLabel label, int options,
                   const char* file, int line);
    void Deallocate(void* ptr, MemoryLabel label);
    void* Reallocate(void* ptr, std::size_t size, std::size_t align, MemoryLabel label, int options,
                     const char* file, int line);

    // Makes and binds the standard allocators; the router becomes active.
    void InitializeDefaultAllocators();
    // Gives the calling thread its temporary stack (size 0: the default, 1 MiB
    // for the main thread's first call, which also makes the default allocators).
    void ThreadInitialize(std::size_t size);
    // Ends the calling thread's use of the router. On the main thread this is
    // engine shut-down: the router goes back to the fallback heap for good.
    void ThreadCleanup();
    // End of frame: the calling thread's stack, then every registered allocator.
    void FrameMaintenance(bool cleanup);
    // End of an operation on a worker: the calling thread's stack only.
    void ThreadFrameMaintenance();
    // Resizes the calling thread's (empty) temporary stack to exactly size bytes.
    void SetThreadTempStackSize(std::size_t size);

    // The allocator owning ptr, asked in a fixed order; null when none does.
    BaseAllocator* FindAllocatorOfPointer(const void* ptr);
    // Frees ptr through its owner. An unowned pointer goes to the C library's
    // free while the router is active, unless it cannot be a C-heap block
    // (misaligned, or inside memory the engine manages): then it is reported
    // and left alone.
    void FreeWithoutLabel(void* ptr);
    // The allocator of a fixed label's slot or a custom label's entry; null
    // for labels out of range or free custom entries.
    BaseAllocator* GetAllocator(MemoryLabel label);

    // Custom labels (115 to 626): each binds one caller-owned allocator, which
    // must outlive the label. Returns -1 (reported) when all 512 are taken.
    MemoryLabel CreateCustomLabel(BaseAllocator& allocator);
    // Every block of the label must be freed before it is released.
    void ReleaseCustomLabel(MemoryLabel label);

    // Notifications around the marking phase of the unused-asset sweep; no effect.
    void BeginCollection() {}
    void EndCollection() {}

    // Prints the out-of-memory text with the overview to the console and
    // reports it as an error; the failed request then yields null.
    void OutOfMemoryError(std::size_t size, std::size_t align, MemoryLabel label, int line,
                          const char* file);
    // Appends the overview of every registered allocator.
    void WriteOverview(MemoryReportText& text);

    bool IsActive() const { return m_Active.load(std::memory_order_acquire) != 0; }
    bool AreDefaultAllocatorsMade() const { return m_DefaultAllocatorsMade != 0; }
    int GetRegisteredAllocatorCount() const { return m_RegisteredCount; }
    BaseAllocator* GetRegisteredAllocator(int index) const;
    // The allocator of label TempAlloc (null before the defaults and after
    // shut-down) and the fallback heap.
    BaseAllocator* GetTempAllocator() const;
    BaseAllocator* GetFallbackAllocator() const;
    // The calling thread's temporary stack, or null.
    StackAllocator* GetThreadStack() const;

private:
    typedef TLSAllocator<StackAllocator> TempAllocator;
    typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;

    struct LabelSlot
    {
        BaseAllocator* allocator;
        std::uint32_t flags;
    };
    static constexpr std::uint32_t kSlotTemporary = 2;

    bool RegisterAllocator(BaseAllocator* allocator);
    void BindAllSlots(BaseAllocator* allocator);
    BaseAllocator* AllocatorForLabel(MemoryLabel label) const;
    bool IsTemporaryLabel(MemoryLabel label) const
    {
        return label >= 0 && label < kMemLabelCount && (m_Slots[label].flags & kSlotTemporary) != 0;
    }
    // False (reported) when an unowned pointer cannot be a live C-heap block.
    bool MayBeCHeapBlock(const void* ptr);
    void* MoveToLabel(void* ptr, std::size_t size, std::size_t align, MemoryLabel label,
                      int options, const char* file, int line);

    std::int32_t m_RegisteredCount = 0;
    BaseAllocator* m_Registered[kMaxRegisteredAllocators] = {};
    unsigned char m_DefaultAllocatorsMade = 0;
    std::atomic<unsigned char> m_Active{0};
    TempAllocator* m_TempAllocator = nullptr;
    FallbackAllocator* m_Fallback = nullptr;
    Mutex m_Mutex;
    // Free entries chain by index (values up to 512); used entries hold the
    // allocator's address.
    std::uintptr_t m_CustomLabels[kCustomLabelCount];
    std::uintptr_t m_CustomLabelHead = 0;
    LabelSlot m_Slots[kMemLabelCount];
    // The out-of-memory text, one report at a time.
    Mutex m_ReportMutex;
    char* m_ReportBuffer = nullptr;
};

// The router, built in static storage on first use (on the main thread during
// start-up, before any other engine thread exists).
MemoryRouter& GetMemoryRouter();
