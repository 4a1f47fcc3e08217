/*
 * Runs registered behaviours in passes, bucketed by execution order, and owns the four manager
 * instances that do so. AddBehaviour parks a node in its bucket's pending list; the next
 * CommonUpdate moves pending nodes to the active lists, then drains each active list through a
 * temporary one while calling the chosen member function. Since every move only relinks nodes
 * embedded in the behaviours, a behaviour can leave at any moment by unlinking itself.
 */
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"

#include "Runtime/Base/Memory/Memory.h"

#include <new>

BehaviourList::BehaviourList() : m_Head(nullptr)
{
    // An empty list is a head pointing at itself, so inserting and unlinking need no null checks
    // at the ends.
    m_Head.m_Next = &m_Head;
    m_Head.m_Previous = &m_Head;
}

BehaviourList::~BehaviourList()
{
    // Nodes still linked end up in no list rather than pointing at this head.
    while (!IsEmpty())
        Front().RemoveFromList();
    // The head is a BehaviourListNode too, and its destructor calls RemoveFromList; null pointers
    // make that call return at once.
    m_Head.m_Next = nullptr;
    m_Head.m_Previous = nullptr;
}

void BehaviourList::PushBack(BehaviourListNode& node)
{
    node.m_Next = &m_Head;
    node.m_Previous = m_Head.m_Previous;
    m_Head.m_Previous->m_Next = &node;
    m_Head.m_Previous = &node;
}

void BehaviourList::SpliceBack(BehaviourList& other)
{
    // An empty list's first and last node are its own head, which the code below would otherwise
    // link into this list.
    if (other.IsEmpty())
        return;
    BehaviourListNode* first = other.m_Head.m_Next;
    BehaviourListNode* last = other.m_Head.m_Previous;
    first->m_Previous = m_Head.m_Previous;
    m_Head.m_Previous->m_Next = first;
    last->m_Next = &m_Head;
    m_Head.m_Previous = last;
    // The nodes now belong to this list, so the other head must point at itself again to read as
    // empty.
    other.m_Head.m_Next = &other.m_Head;
    other.m_Head.m_Previous = &other.m_Head;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    // Finds the existing bucket or makes it, so a repeated order shares one entry.
    Lists& lists = m_Lists.try_emplace(executionOrder).first->second;
    node.RemoveFromList();
    lists.pending.PushBack(node);
}

void BaseBehaviourManager::IntegratePending()
{
    for (auto& [order, lists] : m_Lists)
        lists.active.SpliceBack(lists.pending);
}

void BaseBehaviourManager::CommonUpdate(UpdateFunction function)
{
    // Done once for all buckets before any update runs; a behaviour added during the pass to a
    // bucket not yet reached still waits for the next pass.
    IntegratePending();
    // Buckets made during the pass are std::map nodes: iteration stays valid,
    // and their behaviours wait in the pending lists.
    for (auto& [order, lists] : m_Lists)
    {
        // Behaviours still to run this pass wait in a list on the stack; one
        // that is removed meanwhile just leaves it and is skipped.
        BehaviourList waiting;
        waiting.SpliceBack(lists.active);
        while (!waiting.IsEmpty())
        {
            BehaviourListNode& node = waiting.Front();
            node.RemoveFromList();
            // Back in the active list before the call, so an update that disables or destroys its
            // own behaviour unlinks the node from there. The node must not be touched after the
            // call, as it may be gone.
            lists.active.PushBack(node);
            (node.GetOwner()->*function)();
        }
    }
}

namespace
{
BaseBehaviourManager* s_BehaviourManager = nullptr;
BaseBehaviourManager* s_FixedBehaviourManager = nullptr;
BaseBehaviourManager* s_LateBehaviourManager = nullptr;
BaseBehaviourManager* s_UpdateManager = nullptr;

template <class T> void CreateManager(BaseBehaviourManager*& slot)
{
    // A filled slot is kept, so creating twice neither leaks nor replaces a manager whose lists
    // are in use.
    if (slot != nullptr)
        return;
    void* memory = MemoryAllocate(sizeof(T), kMemBaseObject, alignof(T), "", __LINE__);
    ORVIX_CHECK_VOID(memory != nullptr, "CreateBehaviourManagers: out of memory");
    slot = ::new (memory) T();
}

void DestroyManager(BaseBehaviourManager*& slot)
{
    if (slot == nullptr)
        return;
    slot->~BaseBehaviourManager();
    MemoryFree(slot, kMemBaseObject);
    slot = nullptr;
}
} // namespace

BaseBehaviourManager* GetBehaviourManager()
{
    return s_BehaviourManager;
}

BaseBehaviourManager* GetFixedBehaviourManager()
{
    return s_FixedBehaviourManager;
}

BaseBehaviourManager* GetLateBehaviourManager()
{
    return s_LateBehaviourManager;
}

BaseBehaviourManager* GetUpdateManager()
{
    return s_UpdateManager;
}

void CreateBehaviourManagers()
{
    CreateManager<BehaviourManager>(s_BehaviourManager);
    CreateManager<FixedBehaviourManager>(s_FixedBehaviourManager);
    CreateManager<LateBehaviourManager>(s_LateBehaviourManager);
    CreateManager<UpdateManager>(s_UpdateManager);
}

void DestroyBehaviourManagers()
{
    DestroyManager(s_BehaviourManager);
    DestroyManager(s_FixedBehaviourManager);
    DestroyManager(s_LateBehaviourManager);
    DestroyManager(s_UpdateManager);
}
