// Lock-free last-in-first-out list of caller-owned nodes. Any number of
// threads may push and pop at once. The head is a (node, counter) pair
// replaced by one 16-byte compare-and-swap, so a node popped and pushed again
// meanwhile cannot fool a pop that started earlier (ABA).
//
// A popped node may still be read (never written) by a pop that lost the race
// for it, so nodes must stay allocated while the stack is in use; the engine
// recycles them instead of freeing them.
#pragma once

#include "Runtime/Base/Jobs/AtomicPointerCounter.h"

// The first word of every node: its link to the next one. The link is read
// and written atomically because a losing pop may read it while the node's
// new owner rewrites it.
struct AtomicNode
{
    AtomicNode* link;

    AtomicNode* Next() const { return __atomic_load_n(&link, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* next) { __atomic_store_n(&link, next, __ATOMIC_RELEASE); }
};

class alignas(16) AtomicStack
{
public:
    AtomicStack() = default;
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(AtomicNode* node);
    // Pushes the chain first..last (already linked through their links) in
    // one step; first ends on top.
    void PushAll(AtomicNode* first, AtomicNode* last);
    // The top node, or null when the stack is empty.
    AtomicNode* Pop();
    // Takes every node at once; the chain keeps its links, the last one null.
    AtomicNode* PopAll();
    bool IsEmpty() const;

private:
    AtomicPointerCounter m_Head;
};

// Allocated zeroed under the "Thread" label; the nodes remain the caller's.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
