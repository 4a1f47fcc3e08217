// Lock-free first-in-first-out list with any number of producers and
// consumers. The queue always holds one dummy node: the head is the dummy,
// and the values live in the nodes after it.
//
// A dequeue does not hand back the node that was enqueued. It returns the old
// dummy carrying the enqueued node's three payload words, and the enqueued
// node stays behind as the new dummy. Callers that map nodes to owners must
// re-read the owner from the payload and take the returned node as theirs.
//
// As with AtomicStack, nodes must stay allocated while the queue is in use:
// a consumer that loses a race may still read a node that moved on.
#pragma once

#include "Runtime/Base/Jobs/AtomicStack.h"

// A link followed by three payload words. Payload words are read and written
// atomically because a losing consumer may read them while their new owner
// rewrites them.
struct alignas(16) AtomicQueueNode : AtomicNode
{
    void* payload[3];

    void* GetPayload(int index) const { return __atomic_load_n(&payload[index], __ATOMIC_RELAXED); }
    void SetPayload(int index, void* value)
    {
        __atomic_store_n(&payload[index], value, __ATOMIC_RELAXED);
    }
};

class alignas(16) AtomicQueue
{
public:
    // The queue takes `dummy` as its first dummy node.
    explicit AtomicQueue(AtomicQueueNode* dummy);
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicQueueNode* node);
    // Appends the chain first..last (already linked) in one step.
    void EnqueueAll(AtomicQueueNode* first, AtomicQueueNode* last);
    // A node carrying the oldest value's payload, or null when empty. While
    // an enqueue is between its two steps the values behind it are not yet
    // visible, so the queue may briefly look empty.
    AtomicQueueNode* Dequeue();

    // The current dummy; owned by the queue.
    AtomicQueueNode* GetDummy() const;

private:
    // (dummy node, counter): consumers replace it with one compare-and-swap.
    AtomicPointerCounter m_Head;
    // The last node; producers swap themselves in.
    AtomicQueueNode* m_Tail;
};

// The queue and its first dummy are allocated under the "Thread" label.
AtomicQueue* CreateAtomicQueue();
// Frees the current dummy and the queue; nodes still queued remain the
// caller's.
void DestroyAtomicQueue(AtomicQueue* queue);
