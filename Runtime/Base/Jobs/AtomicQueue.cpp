#include "Runtime/Base/Jobs/AtomicQueue.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <new>

AtomicQueue::AtomicQueue(AtomicQueueNode* dummy) : m_Head(PointerCounter{dummy, 0}), m_Tail(dummy)
{
    dummy->SetNext(nullptr);
}

void AtomicQueue::Enqueue(AtomicQueueNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicQueueNode* first, AtomicQueueNode* last)
{
    last->SetNext(nullptr);
    AtomicQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store the chain is cut off from the head: consumers see the
    // queue end at `previous`. The release publishes the payload of the chain.
    previous->SetNext(first);
}

AtomicQueueNode* AtomicQueue::Dequeue()
{
    PointerCounter head = m_Head.LoadForCompareExchange();
    for (;;)
    {
        AtomicQueueNode* dummy = static_cast<AtomicQueueNode*>(head.pointer);
        AtomicQueueNode* next = static_cast<AtomicQueueNode*>(dummy->Next());
        if (next == nullptr)
        {
            // Empty only if `dummy` is still the head: a dummy that moved on
            // meanwhile may have been enqueued again with a null link.
            PointerCounter now = m_Head.Load();
            if (now.pointer == head.pointer && now.counter == head.counter)
                return nullptr;
            head = now;
            continue;
        }
        // Read before the swap: once `next` is the dummy another consumer may
        // take it and overwrite its payload.
        void* payload0 = next->GetPayload(0);
        void* payload1 = next->GetPayload(1);
        void* payload2 = next->GetPayload(2);
        if (m_Head.CompareExchange(head, PointerCounter{next, head.counter + 1}))
        {
            dummy->SetPayload(0, payload0);
            dummy->SetPayload(1, payload1);
            dummy->SetPayload(2, payload2);
            return dummy;
        }
    }
}

AtomicQueueNode* AtomicQueue::GetDummy() const
{
    return static_cast<AtomicQueueNode*>(m_Head.Load().pointer);
}

AtomicQueue* CreateAtomicQueue()
{
    void* queueMemory =
        MemoryAllocate(sizeof(AtomicQueue), kMemThread, alignof(AtomicQueue), "", __LINE__);
    void* dummyMemory = MemoryAllocate(sizeof(AtomicQueueNode), kMemThread, 16, "", __LINE__);
    if (queueMemory == nullptr || dummyMemory == nullptr)
        OrvixFatal("out of memory creating a lock-free queue");
    AtomicQueueNode* dummy = new (dummyMemory) AtomicQueueNode();
    return new (queueMemory) AtomicQueue(dummy);
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    AtomicQueueNode* dummy = queue->GetDummy();
    queue->~AtomicQueue();
    dummy->~AtomicQueueNode();
    MemoryFree(dummy, kMemThread);
    MemoryFree(queue, kMemThread);
}
