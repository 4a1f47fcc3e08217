// Base of objects shared between threads by reference count. The count starts
// at 1 (the creator's reference) and changes atomically with full barriers;
// the last Release runs the virtual destructor and frees the memory with the
// label the caller names, which must be the one the object was allocated with.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"

#include <atomic>
#include <cstdint>

class ThreadSharedObject
{
public:
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // Drops one reference; at 0 destroys the object and frees it with label.
    void Release(MemoryLabel label);
    std::int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

protected:
    ThreadSharedObject() = default;
    virtual ~ThreadSharedObject() = default;

private:
    std::atomic<std::int32_t> m_RefCount{1};
};
