/*
 * Keeps each link in at most one doubly linked list, so filing a link again moves it.
 */
#include "Runtime/Physics2D/Physics2DBodyList.h"

void Physics2DBodyLink::Unlink()
{
    if (list != nullptr)
        list->Remove(*this);
}

void Physics2DBodyList::PushFront(Physics2DBodyLink& link)
{
    link.Unlink();
    link.list = this;
    link.previous = nullptr;
    link.next = m_First;
    if (m_First != nullptr)
        m_First->previous = &link;
    m_First = &link;
}

void Physics2DBodyList::Remove(Physics2DBodyLink& link)
{
    // A link in another list or in none is left alone; otherwise its neighbours could overwrite
    // this list's head.
    if (link.list != this)
        return;
    if (link.previous != nullptr)
        link.previous->next = link.next;
    else
        m_First = link.next;
    if (link.next != nullptr)
        link.next->previous = link.previous;
    link.previous = link.next = nullptr;
    link.list = nullptr;
}

void Physics2DBodyList::UnlinkAll()
{
    while (m_First != nullptr)
        Remove(*m_First);
}
