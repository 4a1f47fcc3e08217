/*
 * Splices nodes into and out of circular doubly linked lists; a null previous link marks an
 * unlinked node, which RemoveFromList ignores.
 */
#include "Runtime/GfxDevice/Core/GfxBuffer.h"

void GfxBufferListNode::InsertBefore(GfxBufferListNode& position)
{
    m_Next = &position;
    m_Prev = position.m_Prev;
    position.m_Prev->m_Next = this;
    position.m_Prev = this;
}

void GfxBufferListNode::RemoveFromList()
{
    if (m_Prev == nullptr)
        return;
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
}
