// Two-way user lists: objects that use each other (clips, controllers,
// animators and their playables) keep a list of links, each pointing at the
// other side and at the index of the back link there, so either side can
// unlink in constant time. An ObjectUserNode is the one-list form for an
// object linked into at most one list at a time. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

class Object;
class ObjectUserList;
class ObjectUserNode;
struct EngineMessageInfo;
struct MessageData;

struct ObjectUserLink
{
    // An ObjectUserList, or an ObjectUserNode when peerIndex is -1.
    void* peer = nullptr;
    // The back link's index in the peer's links; -1 for a node.
    std::int32_t peerIndex = -1;
};

class ObjectUserList
{
public:
    ObjectUserList(Object* owner, MemoryLabel label) : m_Owner(owner), m_Links(label) {}
    ~ObjectUserList() { Clear(); }
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;

    // Links this list and the other both ways.
    void AddUser(ObjectUserList& other);
    void Reserve(std::size_t count) { m_Links.reserve(count); }
    // Moves the last link into the slot and repairs its back reference.
    void RemoveLink(std::size_t index);
    // Unlinks every peer and frees the links.
    void Clear();
    // Delivers the message to the owner of every linked peer, last link
    // first; links removed by a receiver are skipped. Owners whose class has
    // no handler for the message are passed over.
    void SendMessage(const EngineMessageInfo& message, MessageData& data);

    Object* GetOwner() const { return m_Owner; }
    const dynamic_array<ObjectUserLink>& GetLinks() const { return m_Links; }
    std::size_t GetLinkCount() const { return m_Links.size(); }

private:
    friend class ObjectUserNode;
    Object* OwnerOfPeer(const ObjectUserLink& link) const;

    Object* m_Owner;
    dynamic_array<ObjectUserLink> m_Links;
};

class ObjectUserNode
{
public:
    explicit ObjectUserNode(Object* owner) : m_Owner(owner) {}
    ~ObjectUserNode() { Detach(); }
    ObjectUserNode(const ObjectUserNode&) = delete;
    ObjectUserNode& operator=(const ObjectUserNode&) = delete;

    // Leaves the current list first.
    void Attach(ObjectUserList& list);
    // Does nothing when not linked.
    void Detach();

    Object* GetOwner() const { return m_Owner; }
    ObjectUserList* GetList() const { return m_List; }
    std::int32_t GetIndex() const { return m_Index; }

private:
    friend class ObjectUserList;
    Object* m_Owner;
    ObjectUserList* m_List = nullptr;
    std::int32_t m_Index = -1;
};
