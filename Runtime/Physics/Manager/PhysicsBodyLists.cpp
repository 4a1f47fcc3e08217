/*
 * Keeps nodes in doubly linked lists without allocating; each node records its list, so joining
 * another one first takes it out of the old.
 */
#include "Runtime/Physics/Manager/PhysicsBodyLists.h"

void PhysicsBodyListNode::Unlink()
{
    if (list != nullptr)
        list->Remove(*this);
}

void PhysicsBodyList::PushBack(PhysicsBodyListNode& node)
{
    // Must come before m_Last is read: a node that is already last here would otherwise be linked
    // to itself.
    node.Unlink();
    node.list = this;
    node.previous = m_Last;
    node.next = nullptr;
    if (m_Last != nullptr)
        m_Last->next = &node;
    else
        m_First = &node;
    m_Last = &node;
}

void PhysicsBodyList::PushFront(PhysicsBodyListNode& node)
{
    node.Unlink();
    node.list = this;
    node.previous = nullptr;
    node.next = m_First;
    if (m_First != nullptr)
        m_First->previous = &node;
    else
        m_Last = &node;
    m_First = &node;
}

void PhysicsBodyList::Remove(PhysicsBodyListNode& node)
{
    if (node.list != this)
        return;
    if (node.previous != nullptr)
        node.previous->next = node.next;
    else
        m_First = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    else
        m_Last = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
    node.list = nullptr;
}

void PhysicsBodyList::UnlinkAll()
{
    // Remove moves m_First on to the next node, so the loop ends with an empty list.
    while (m_First != nullptr)
        Remove(*m_First);
}
