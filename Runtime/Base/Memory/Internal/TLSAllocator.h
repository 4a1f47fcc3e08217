// The allocator of label TempAlloc: forwards to the calling thread's own
// stack (set by AttachThread), found through a thread-local pointer. A table
// of the attached stacks of all threads, under its own mutex, serves the
// statistics sums. Only one instance may exist.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Sync/Mutex.h"

// The calling thread's stack. A plain thread-local pointer, constant
// initialised, so any file reads it directly (the router's hot path does).
extern thread_local constinit void* t_TempThreadAllocator;

template <class T> class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(std::size_t size, std::size_t align) override;
    void* Reallocate(void* block, std::size_t size, std::size_t align) override;
    void Deallocate(void* block) override;
    bool DeallocateIfOwned(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    std::size_t GetBlockSize(const void* block) override;
    // True when the calling thread has a stack.
    bool IsUsable() override;
    bool VerifyIntegrity() override;
    std::size_t GetUsedBytes() const override;
    std::size_t GetReservedBytes() const override;
    std::size_t GetOverheadBytes() const override;
    void AttachThread(void* threadState) override;
    void DetachThread() override;
    void OnFrameEnd(bool cleanup) override;

    // The calling thread's stack, or null.
    T* GetThreadAllocator() const { return static_cast<T*>(t_TempThreadAllocator); }
    // True when pointer lies in the block of any attached thread's stack.
    bool IsInsideAnyThreadBlock(const void* pointer);

private:
    template <class Getter> std::size_t Sum(Getter getter) const;

    mutable Mutex m_TableMutex;
    T* m_Threads[kMaxThreads] = {};
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
