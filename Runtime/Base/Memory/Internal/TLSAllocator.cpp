/*
 * Routes each call to the stack that belongs to the calling thread. AttachThread must run on the
 * thread that will use the stack, and DetachThread on the same thread ends that use and destroys
 * the stack. Allocation and freeing touch only the thread-local pointer and take no lock here; the
 * mutex guards the table of stacks, which the statistics, the any-thread pointer test, attaching
 * and detaching share. On a thread without a stack, allocation returns null and the queries answer
 * false or 0.
 */
#include "Runtime/Base/Memory/Internal/TLSAllocator.h"

#include "Runtime/Base/Memory/Internal/StackAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <atomic>

thread_local constinit void* t_TempThreadAllocator = nullptr;
thread_local constinit ThreadTempStackState* t_ThreadTempStack = nullptr;

namespace
{
std::atomic<int> s_InstanceCount{0};
} // namespace

template <class T> TLSAllocator<T>::TLSAllocator(const char* name) : BaseAllocator(name)
{
    // The thread-local pointers belong to the program and not to an instance, so two instances
    // would find the same stack. The error is only reported; construction still completes.
    if (s_InstanceCount.fetch_add(1) != 0)
        ReportLogMessage("Only one instance of the TLS allocator is allowed because of TLS "
                         "implementation",
                         0, "", 19, kLogModeError, 0);
}

template <class T> TLSAllocator<T>::~TLSAllocator()
{
    s_InstanceCount.fetch_sub(1);
}

template <class T> void* TLSAllocator<T>::Allocate(std::size_t size, std::size_t align)
{
    T* stack = GetThreadAllocator();
    return stack != nullptr ? stack->Allocate(size, align) : nullptr;
}

template <class T>
void* TLSAllocator<T>::Reallocate(void* block, std::size_t size, std::size_t align)
{
    T* stack = GetThreadAllocator();
    return stack != nullptr ? stack->Reallocate(block, size, align) : nullptr;
}

template <class T> void TLSAllocator<T>::Deallocate(void* block)
{
    T* stack = GetThreadAllocator();
    if (stack == nullptr)
    {
        ReportLogMessage("ALLOC_TEMP_THREAD: Deallocate on a thread without a temporary stack", 0,
                         "", __LINE__, kLogModeError, 0);
        return;
    }
    // Only the calling thread's stack is asked, so a block has to be freed on the thread that
    // allocated it.
    stack->DeallocateIfOwned(block);
}

template <class T> bool TLSAllocator<T>::DeallocateIfOwned(void* block)
{
    T* stack = GetThreadAllocator();
    return stack != nullptr && stack->DeallocateIfOwned(block);
}

template <class T> bool TLSAllocator<T>::OwnsPointer(const void* pointer)
{
    T* stack = GetThreadAllocator();
    return stack != nullptr && stack->OwnsPointer(pointer);
}

template <class T> std::size_t TLSAllocator<T>::GetBlockSize(const void* block)
{
    T* stack = GetThreadAllocator();
    return stack != nullptr ? stack->GetBlockSize(block) : 0;
}

template <class T> bool TLSAllocator<T>::IsUsable()
{
    return GetThreadAllocator() != nullptr;
}

template <class T> bool TLSAllocator<T>::VerifyIntegrity()
{
    return true;
}

template <class T> template <class Getter> std::size_t TLSAllocator<T>::Sum(Getter getter) const
{
    // DetachThread empties the slot under this mutex before it destroys the stack, so no stack
    // seen in this loop can be destroyed during the sum.
    AutoLock lock(m_TableMutex);
    std::size_t total = 0;
    for (T* stack : m_Threads)
    {
        if (stack != nullptr)
            total += getter(*stack);
    }
    return total;
}

template <class T> std::size_t TLSAllocator<T>::GetUsedBytes() const
{
    return Sum([](const T& stack) { return stack.GetUsedBytes(); });
}

template <class T> std::size_t TLSAllocator<T>::GetReservedBytes() const
{
    return Sum([](const T& stack) { return stack.GetReservedBytes(); });
}

template <class T> std::size_t TLSAllocator<T>::GetOverheadBytes() const
{
    return Sum([](const T& stack) { return stack.GetOverheadBytes(); });
}

template <class T> void TLSAllocator<T>::AttachThread(void* threadState)
{
    // Both thread-locals describe the same stack and have to change together; a null threadState
    // clears both.
    t_TempThreadAllocator = threadState;
    t_ThreadTempStack =
        threadState != nullptr ? static_cast<T*>(threadState)->GetInlineState() : nullptr;
    AutoLock lock(m_TableMutex);
    for (T*& slot : m_Threads)
    {
        if (slot == nullptr)
        {
            slot = static_cast<T*>(threadState);
            return;
        }
    }
    // A thread beyond the table keeps its stack but is not counted.
}

template <class T> void TLSAllocator<T>::DetachThread()
{
    T* stack = GetThreadAllocator();
    if (stack == nullptr)
        return;
    // The order matters: first this thread stops finding the stack, then the table forgets it
    // under the mutex, and only then is it destroyed.
    t_TempThreadAllocator = nullptr;
    t_ThreadTempStack = nullptr;
    {
        AutoLock lock(m_TableMutex);
        for (T*& slot : m_Threads)
        {
            if (slot == stack)
                slot = nullptr;
        }
    }
    stack->~T();
    // The stack object itself goes back to label kMemManager, so the memory passed to AttachThread
    // must have been allocated under that label.
    MemoryFree(stack, kMemManager);
}

template <class T> void TLSAllocator<T>::OnFrameEnd(bool cleanup)
{
    if (T* stack = GetThreadAllocator())
        stack->OnFrameEnd(cleanup);
}

template <class T> bool TLSAllocator<T>::IsInsideAnyThreadBlock(const void* pointer)
{
    AutoLock lock(m_TableMutex);
    for (T* stack : m_Threads)
    {
        if (stack != nullptr && stack->IsInsideBlock(pointer))
            return true;
    }
    return false;
}

// The member bodies are visible only in this file, so another stack type would need its own
// instantiation here.
template class TLSAllocator<StackAllocator>;
