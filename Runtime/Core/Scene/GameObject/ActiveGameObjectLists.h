// The two lists of GameObjects active in the hierarchy: one for tagged
// GameObjects (tag not 0), one for untagged ones. A GameObject is linked at
// the front when it becomes active, so walking a list from its back visits
// the GameObject linked longest ago first. The heads are made by the
// GameObject class's post-init and freed by its clean-up. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

struct EngineMessageInfo;
struct MessageData;

namespace Orvix
{
class GameObject;
struct ActiveListNode;
} // namespace Orvix

void CreateActiveGameObjectLists();
void DestroyActiveGameObjectLists();
// The circular lists' head nodes; null outside Create .. Destroy.
Orvix::ActiveListNode* GetTaggedActiveListHead();
Orvix::ActiveListNode* GetUntaggedActiveListHead();
// Links the node after the head (at the front); it must be in no list.
void LinkAtFront(Orvix::ActiveListNode& head, Orvix::ActiveListNode& node);

// The active GameObject with the tag linked longest ago; null for tag 0 and
// when there is none.
Orvix::GameObject* FindGameObjectWithTag(int tag);
// Appends every active GameObject with the tag, in the same order, to result.
void FindGameObjectsWithTag(int tag, dynamic_array<Orvix::GameObject*>& result);
// The first active GameObject tagged "MainCamera" (5), in the same order,
// holding an enabled component of exact class Camera (20); null otherwise.
Orvix::GameObject* FindTaggedMainCamera();
// Delivers the message to every live GameObject that is active in the
// hierarchy (looked up by instance ID without loading).
void SendMessageToAllActiveGameObjects(const EngineMessageInfo& message, MessageData& data);
