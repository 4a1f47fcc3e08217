/*
 * Maintains links between objects that use each other and sends messages along them. Each link
 * stores the index of its back link, so removal fills the gap with the last link and corrects the
 * one index that changed. Link order is therefore not stable. List and node edit each other's
 * private fields, and both sides must agree after every change.
 */
#include "Runtime/Core/Objects/ObjectUserList.h"

#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Object.h"

#include <algorithm>

void ObjectUserList::AddUser(ObjectUserList& other)
{
    const std::int32_t mine = static_cast<std::int32_t>(m_Links.size());
    const std::int32_t theirs = static_cast<std::int32_t>(other.m_Links.size());
    // Both sizes were read before either push. When a list of 4 links is linked to itself, the
    // entries land at 4 and 5, hence the extra 1.
    m_Links.push_back(ObjectUserLink{&other, theirs + (&other == this ? 1 : 0)});
    other.m_Links.push_back(ObjectUserLink{this, mine});
}

// Drops this side's slot only; the peer's back link is left to the caller.
void ObjectUserList::RemoveLink(std::size_t index)
{
    if (index >= m_Links.size())
        return;
    const std::size_t last = m_Links.size() - 1;
    if (index != last)
    {
        const ObjectUserLink moved = m_Links[last];
        m_Links[index] = moved;
        if (moved.peerIndex == -1)
            static_cast<ObjectUserNode*>(moved.peer)->m_Index = static_cast<std::int32_t>(index);
        else
            static_cast<ObjectUserList*>(moved.peer)
                ->m_Links[static_cast<std::size_t>(moved.peerIndex)]
                .peerIndex = static_cast<std::int32_t>(index);
    }
    m_Links.pop_back();
}

void ObjectUserList::Clear()
{
    for (std::size_t i = 0; i < m_Links.size(); ++i)
    {
        // Read afresh each round, because the peer's RemoveLink may rewrite a later peerIndex
        // here. With two links to one peer, removing its slot 0 changes our second link from 1 to
        // 0.
        const ObjectUserLink link = m_Links[i];
        if (link.peerIndex == -1)
        {
            ObjectUserNode* node = static_cast<ObjectUserNode*>(link.peer);
            // Reset directly, since Detach would shrink this list during the loop.
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else if (link.peer != this)
        {
            static_cast<ObjectUserList*>(link.peer)
                ->RemoveLink(static_cast<std::size_t>(link.peerIndex));
        }
    }
    m_Links.clear_dealloc();
}

Object* ObjectUserList::OwnerOfPeer(const ObjectUserLink& link) const
{
    if (link.peerIndex == -1)
        return static_cast<const ObjectUserNode*>(link.peer)->GetOwner();
    return static_cast<const ObjectUserList*>(link.peer)->GetOwner();
}

void ObjectUserList::SendMessage(const EngineMessageInfo& message, MessageData& data)
{
    const MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr || message.messageIndex < 0)
        return;
    std::size_t n = m_Links.size();
    while (n > 0)
    {
        Object* receiver = OwnerOfPeer(m_Links[n - 1]);
        if (receiver != nullptr)
        {
            const int classID = receiver->GetClassID();
            if (table->HasMessageCallback(classID, message.messageIndex))
            {
                if (MessageHandlerFunction handler = table->GetHandler(classID, message.messageIndex))
                    handler(receiver, message.messageIndex, data);
            }
        }
        // If a receiver cuts 5 links to 2, n becomes min(4, 2) = 2 and index 1 is next, so the
        // index stays in range.
        n = std::min(n - 1, m_Links.size());
    }
}

void ObjectUserNode::Attach(ObjectUserList& list)
{
    Detach();
    // Detach must come first: when rejoining the same list, it changes the size used as the new
    // index.
    m_List = &list;
    m_Index = static_cast<std::int32_t>(list.m_Links.size());
    list.m_Links.push_back(ObjectUserLink{this, -1});
}

void ObjectUserNode::Detach()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveLink(static_cast<std::size_t>(m_Index));
    m_List = nullptr;
    m_Index = -1;
}
