/*
 * Keeps the heads of the two circular lists of active GameObjects and answers tag queries from the
 * tagged one. The queries follow the previous pointers from the head, which gives linking order,
 * and they return what they find without loading or allocating objects. Message broadcast doesn't
 * use the lists: it collects instance IDs first and looks each one up again before delivery,
 * because handlers may change the set of GameObjects.
 */
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"

#include <new>

namespace
{
constexpr int kMainCameraTag = 5;
constexpr int kCameraClassID = 20;

// One allocation: [0] tagged, [1] untagged.
Orvix::ActiveListNode* s_ListHeads = nullptr;

void MakeEmpty(Orvix::ActiveListNode& head)
{
    // A head has no owner, so walks must stop at the head before reading owner.
    head.next = &head;
    head.previous = &head;
    head.owner = nullptr;
}
} // namespace

void CreateActiveGameObjectLists()
{
    if (s_ListHeads != nullptr)
        return;
    void* memory = MemoryAllocate(2 * sizeof(Orvix::ActiveListNode), kMemBaseObject,
                                  alignof(Orvix::ActiveListNode), "", __LINE__);
    ORVIX_CHECK_VOID(memory != nullptr, "CreateActiveGameObjectLists: out of memory");
    s_ListHeads = static_cast<Orvix::ActiveListNode*>(memory);
    // The raw memory becomes two nodes, each pointing at itself; until then a walk would follow
    // uninitialized pointers.
    for (int i = 0; i < 2; ++i)
        MakeEmpty(*::new (static_cast<void*>(s_ListHeads + i)) Orvix::ActiveListNode());
}

void DestroyActiveGameObjectLists()
{
    if (s_ListHeads == nullptr)
        return;
    // GameObjects still linked become unlinked rather than pointing at freed heads.
    for (int i = 0; i < 2; ++i)
    {
        Orvix::ActiveListNode& head = s_ListHeads[i];
        // Re-reads head.next each round, since unlinking the first node brings the next one
        // forward.
        while (head.next != &head)
            head.next->Unlink();
    }
    MemoryFree(s_ListHeads, kMemBaseObject);
    s_ListHeads = nullptr;
}

Orvix::ActiveListNode* GetTaggedActiveListHead()
{
    return s_ListHeads != nullptr ? &s_ListHeads[0] : nullptr;
}

Orvix::ActiveListNode* GetUntaggedActiveListHead()
{
    return s_ListHeads != nullptr ? &s_ListHeads[1] : nullptr;
}

void LinkAtFront(Orvix::ActiveListNode& head, Orvix::ActiveListNode& node)
{
    // The node takes its neighbours from the head before the head changes. Linking A, B, then C
    // gives head, C, B, A along next, so a walk along previous meets A, B, C.
    node.next = head.next;
    node.previous = &head;
    head.next->previous = &node;
    head.next = &node;
}

Orvix::GameObject* FindGameObjectWithTag(int tag)
{
    Orvix::ActiveListNode* head = GetTaggedActiveListHead();
    // Untagged GameObjects are kept in the other list, so tag 0 has no answer here.
    if (tag == 0 || head == nullptr)
        return nullptr;
    for (Orvix::ActiveListNode* node = head->previous; node != head; node = node->previous)
    {
        if (node->owner->GetTag() == tag)
            return node->owner;
    }
    return nullptr;
}

void FindGameObjectsWithTag(int tag, dynamic_array<Orvix::GameObject*>& result)
{
    Orvix::ActiveListNode* head = GetTaggedActiveListHead();
    if (head == nullptr)
        return;
    // Results are appended and the array isn't cleared, so entries the caller already holds stay
    // in front.
    for (Orvix::ActiveListNode* node = head->previous; node != head; node = node->previous)
    {
        if (node->owner->GetTag() == tag)
            result.push_back(node->owner);
    }
}

Orvix::GameObject* FindTaggedMainCamera()
{
    Orvix::ActiveListNode* head = GetTaggedActiveListHead();
    if (head == nullptr)
        return nullptr;
    for (Orvix::ActiveListNode* node = head->previous; node != head; node = node->previous)
    {
        Orvix::GameObject& gameObject = *node->owner;
        // A tagged GameObject whose camera is missing or disabled doesn't end the search; the walk
        // goes on to the next one with the tag.
        if (gameObject.GetTag() != kMainCameraTag)
            continue;
        Orvix::Component* camera = gameObject.QueryComponentExactClassID(kCameraClassID);
        // Camera derives from Behaviour in every build.
        if (camera != nullptr && camera->IsDerivedFrom(Behaviour::kClassID) &&
            static_cast<Behaviour*>(camera)->GetEnabled())
            return &gameObject;
    }
    return nullptr;
}

void SendMessageToAllActiveGameObjects(const EngineMessageInfo& message, MessageData& data)
{
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    // A snapshot of IDs rather than pointers: a GameObject destroyed by an earlier handler leaves
    // an ID that can be looked up, not a dangling pointer.
    ListInstanceIDsOfClass(Orvix::GameObject::kClassID, instanceIDs, false);
    for (InstanceID instanceID : instanceIDs)
    {
        Object* object = FindObjectInInstanceIDMap(instanceID);
        if (object == nullptr || !object->IsDerivedFrom(Orvix::GameObject::kClassID))
            continue;
        Orvix::GameObject* gameObject = static_cast<Orvix::GameObject*>(object);
        // Tested just before delivery, so a GameObject deactivated by an earlier handler gets no
        // message.
        if (gameObject->IsActive())
            gameObject->DeliverMessage(message, data);
    }
}
