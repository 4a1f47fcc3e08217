/*
 * Adds and removes caller-owned nodes by swapping one shared pointer and counter pair. Each change
 * builds a new pair with the counter one higher and retries until no other thread got in between.
 * Create and destroy handle the stack's own memory and leave nodes alone.
 */
#include "Runtime/Base/Jobs/AtomicStack.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <new>

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    PointerCounter head = m_Head.LoadForCompareExchange();
    for (;;)
    {
        // Relinked on every try: a lost swap means the top changed, and the old link would drop or
        // revive nodes.
        last->SetNext(static_cast<AtomicNode*>(head.pointer));
        if (m_Head.CompareExchange(head, PointerCounter{first, head.counter + 1}))
            return;
    }
}

AtomicNode* AtomicStack::Pop()
{
    PointerCounter head = m_Head.LoadForCompareExchange();
    for (;;)
    {
        AtomicNode* top = static_cast<AtomicNode*>(head.pointer);
        if (top == nullptr)
            return nullptr;
        // `top` may already be popped by another thread; its link is then
        // stale, but the counter makes the swap below fail.
        if (m_Head.CompareExchange(head, PointerCounter{top->Next(), head.counter + 1}))
            return top;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    PointerCounter head = m_Head.LoadForCompareExchange();
    while (!m_Head.CompareExchange(head, PointerCounter{nullptr, head.counter + 1}))
    {
    }
    return static_cast<AtomicNode*>(head.pointer);
}

bool AtomicStack::IsEmpty() const
{
    // A snapshot: another thread may push or pop before the caller acts on it.
    return m_Head.LoadPointer() == nullptr;
}

AtomicStack* CreateAtomicStack()
{
    void* memory =
        MemoryAllocate(sizeof(AtomicStack), kMemThread, alignof(AtomicStack), "", __LINE__);
    if (memory == nullptr)
        OrvixFatal("out of memory creating a lock-free stack");
    // The parentheses zero the object, which makes the new stack empty.
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    MemoryFree(stack, kMemThread);
}
