// The common interface of every allocator behind a memory label, with the
// statistics the out-of-memory overview prints. Each concrete allocator is
// thread-safe by itself; the router takes no lock around them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name) : m_Name(name) {}
    virtual ~BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    // The virtual operations keep this order; the statistics getters follow
    // the allocation operations.
    virtual void* Allocate(std::size_t size, std::size_t align) = 0;
    virtual void* Reallocate(void* block, std::size_t size, std::size_t align) = 0;
    virtual void Deallocate(void* block) = 0;
    // Frees the block when this allocator owns it; false leaves it untouched.
    virtual bool DeallocateIfOwned(void* block);
    virtual bool OwnsPointer(const void* pointer) = 0;
    virtual std::size_t GetBlockSize(const void* block) = 0;
    // False when the allocator cannot serve the calling thread right now.
    virtual bool IsUsable() { return true; }
    virtual bool VerifyIntegrity() { return true; }

    virtual std::size_t GetUsedBytes() const { return Load(m_UsedBytes); }
    virtual std::size_t GetReservedBytes() const { return Load(m_ReservedBytes); }
    virtual std::size_t GetPeakUsedBytes() const { return Load(m_PeakUsedBytes); }
    virtual std::size_t GetOverheadBytes() const { return Load(m_OverheadBytes); }
    virtual std::int32_t GetAllocationCount() const
    {
        return m_AllocationCount.load(std::memory_order_relaxed);
    }

    // Placeholders that keep the virtual table order stable; nothing calls them.
    virtual void ReservedHook0() {}
    virtual void ReservedHook1() {}

    // Per-thread state handed over by the router (the temporary stack).
    virtual void AttachThread(void* /*threadState*/) {}
    virtual void DetachThread() {}
    // Called at the end of each frame; cleanup is true once, at engine shut-down.
    virtual void OnFrameEnd(bool /*cleanup*/) {}

    // Placeholder query kept for the same reason; answers 0.
    virtual std::size_t ReservedQuery() const { return 0; }

    const char* GetName() const { return m_Name; }

protected:
    // Counters are written by their owner under its own lock (or on its own
    // thread) and read by anyone for reports, hence relaxed atomics: plain
    // loads and stores, no read-modify-write.
    static std::size_t Load(const std::atomic<std::uint64_t>& counter)
    {
        return static_cast<std::size_t>(counter.load(std::memory_order_relaxed));
    }
    static void Add(std::atomic<std::uint64_t>& counter, std::int64_t delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(delta),
                      std::memory_order_relaxed);
    }
    void AddUsed(std::int64_t delta)
    {
        Add(m_UsedBytes, delta);
        if (m_UsedBytes.load(std::memory_order_relaxed) >
            m_PeakUsedBytes.load(std::memory_order_relaxed))
            m_PeakUsedBytes.store(m_UsedBytes.load(std::memory_order_relaxed),
                                  std::memory_order_relaxed);
    }
    void AddCount(std::int32_t delta)
    {
        m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) + delta,
                                std::memory_order_relaxed);
    }

    const char* m_Name;
    std::atomic<std::int32_t> m_AllocationCount{0};
    std::atomic<std::uint64_t> m_UsedBytes{0};
    std::atomic<std::uint64_t> m_ReservedBytes{0};
    std::atomic<std::uint64_t> m_PeakUsedBytes{0};
    std::atomic<std::uint64_t> m_OverheadBytes{0};
};
