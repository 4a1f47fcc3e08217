#include "Runtime/Base/Containers/ThreadSharedObject.h"

#include "Runtime/Base/Memory/Memory.h"

void ThreadSharedObject::Release(MemoryLabel label)
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // The allocation starts at the most derived object, which a base class
    // under multiple inheritance does not.
    void* memory = dynamic_cast<void*>(this);
    this->~ThreadSharedObject();
    MemoryFree(memory, label);
}
