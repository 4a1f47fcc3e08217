/*
 * Clones an object in stages: the new objects are created and linked, serialized state is copied
 * and its references redirected, and the clones are then named, placed and notified. A table of
 * source and clone IDs, filled during creation and sorted before the first lookup, connects the
 * first two stages. The clone IDs are then handed to a separate list, which lets the notifications
 * run at once or wait for the caller. IDs rather than pointers cross the notifications, because
 * these may destroy clones.
 */
#include "Runtime/Core/Lifecycle/CloneObject.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Lifecycle/BlockMemoryCacheWriter.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/ScriptComponentBridge.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <algorithm>
#include <string>

namespace
{
// Reading a copy into the clone: the copy flag and a caller bit of the
// reader.
constexpr TransferFlags kCloneReadFlags = 0x10000000 | kTransferCopySerialized;
// The hierarchy links of the clones are built from the sources' directly and
// never copied: a copied parent link would tie the root clone to the
// source's parent without being one of its children.
// (The scene classes' option that leaves their hierarchy fields out.)
constexpr TransferFlags kCloneHierarchyFlags = 0x40;

struct ClonePair
{
    InstanceID source;
    InstanceID clone;
};

// (source, clone) in creation order, then sorted by source for lookups.
class CloneRemapTable
{
public:
    CloneRemapTable() : m_Pairs(kMemTempAlloc) { m_Pairs.reserve(64); }

    void Add(const Object& source, const Object& clone)
    {
        m_Pairs.push_back({source.GetInstanceID(), clone.GetInstanceID()});
    }
    void Sort()
    {
        // Remap uses a binary search, so a pair added after this call would need another sort
        // before the next lookup.
        std::sort(m_Pairs.begin(), m_Pairs.end(),
                  [](const ClonePair& a, const ClonePair& b) { return a.source < b.source; });
    }
    // The clone of a source of the table, else the same ID. Sorted only.
    InstanceID Remap(InstanceID source) const
    {
        const ClonePair* found =
            std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source,
                             [](const ClonePair& pair, InstanceID id) { return pair.source < id; });
        // The search yields the first pair whose source is not below the ID, so equality still has
        // to be tested: with sources 10 and 30, a lookup of 20 lands on 30 and returns 20
        // unchanged.
        return found != m_Pairs.end() && found->source == source ? found->clone : source;
    }
    const dynamic_array<ClonePair>& Pairs() const { return m_Pairs; }

private:
    dynamic_array<ClonePair> m_Pairs;
};

// Answers the reference remapper's question for each ID from the clone table. The table is held by
// reference, so it must outlive the functor and be sorted before use.
class RemapFunctorTempRemapTable final : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const CloneRemapTable& table) : m_Table(table) {}
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        return m_Table.Remap(instanceID);
    }

private:
    const CloneRemapTable& m_Table;
};

// The registry lock is held by the caller.
Object* CreateCloneObject(Object& source)
{
    Object* clone = Object::CreateByClassID(source.GetClassID(), kInstanceIDNone, kMemBaseObject,
                                            kCreateObjectLockHeld);
    // The bridge prepares a script component's clone before any serialized state is read into it.
    // Without a bridge the clone is returned as it was created.
    if (clone != nullptr && source.IsDerivedFrom(kScriptComponentClassID))
    {
        if (IScriptComponentBridge* bridge = GetScriptComponentBridge())
            bridge->PrepareClone(static_cast<Orvix::Component&>(source),
                                 static_cast<Orvix::Component&>(*clone));
    }
    return clone;
}

// Clones the GameObject, its components and, through its Transform, its
// subtree. Returns the clone of the Transform (null without one).
Transform* CreateClonedHierarchy(Orvix::GameObject& source, Transform* sourceTransform,
                                 CloneRemapTable& table)
{
    Orvix::GameObject* clone = static_cast<Orvix::GameObject*>(Object::CreateByClassID(
        Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectLockHeld));
    if (clone == nullptr)
        return nullptr;
    table.Add(source, *clone);
    clone->CopyStateForClone(source);

    Transform* cloneTransform = nullptr;
    clone->GetComponentListInternal().reserve(source.GetComponentList().size());
    for (const Orvix::GameObject::ComponentPair& pair : source.GetComponentList())
    {
        if (pair.component == nullptr)
            continue;
        Object* componentClone = CreateCloneObject(*pair.component);
        // A component whose clone could not be created gets no table entry, so copied references
        // to it keep naming the source.
        if (componentClone == nullptr)
            continue;
        AttachComponentQuietly(*clone, static_cast<Orvix::Component&>(*componentClone));
        table.Add(*pair.component, *componentClone);
        if (pair.component == sourceTransform)
            cloneTransform = static_cast<Transform*>(componentClone);
    }
    // The children are reached through the Transforms, so without both of them the recursion ends
    // here.
    if (sourceTransform == nullptr || cloneTransform == nullptr)
        return cloneTransform;

    cloneTransform->CopyLocalValues(*sourceTransform);
    Transform::TransformList& children = cloneTransform->GetChildrenInternal();
    children.reserve(sourceTransform->GetChildren().size());
    for (Transform* child : sourceTransform->GetChildren())
    {
        if (child == nullptr || child->GetGameObjectPtr() == nullptr)
            continue;
        if (Transform* childClone = CreateClonedHierarchy(*child->GetGameObjectPtr(), child, table))
        {
            // Both directions of the link are set by hand: the child's parent pointer, and the
            // parent's child list in source order. The topmost clone is given no parent here, even
            // when its source has one.
            childClone->SetParentInternal(cloneTransform);
            children.push_back(childClone);
        }
    }
    return cloneTransform;
}

// A component stands for its GameObject, so cloning it copies everything below that GameObject
// too; a component without one is cloned alone. The lock spans all creations, because they are
// told that it is already held, and the sort waits until the last pair is in.
void CreateClones(Object& source, CloneRemapTable& table)
{
    Orvix::GameObject* root = nullptr;
    if (source.IsDerivedFrom(Orvix::GameObject::kClassID))
        root = static_cast<Orvix::GameObject*>(&source);
    else if (source.IsDerivedFrom(Orvix::Component::kClassID))
        root = static_cast<Orvix::Component&>(source).GetGameObjectPtr();
    {
        ObjectCreationAutoLock lock;
        if (root != nullptr)
            CreateClonedHierarchy(*root, root->GetTransform(), table);
        else if (Object* clone = CreateCloneObject(source))
            table.Add(source, *clone);
    }
    table.Sort();
}

// Copies each source's serialized state into its clone through one block
// stream, then points the clone's references at the clones.
Object* CopyClonedState(Object& source, CloneRemapTable& table)
{
    CreateClones(source, table);
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    for (const ClonePair& pair : table.Pairs())
    {
        Object* original = FindObjectInInstanceIDMap(pair.source);
        Object* clone = FindObjectInInstanceIDMap(pair.clone);
        if (original == nullptr || clone == nullptr)
            continue;
        // GameObjects and plain Transforms got their state when created.
        const int classID = original->GetClassID();
        if (classID == Orvix::GameObject::kClassID || classID == Transform::kClassID)
            continue;

        // Writer, reader and remapper share the hierarchy flag. The reader must expect the same
        // fields the writer put out, or everything after a skipped field would be read from the
        // wrong position.
        BinaryWriter writer(kTransferCopySerialized | kCloneHierarchyFlags);
        std::size_t written = 0;
        if (writer.BeginWriting(blocks))
        {
            original->Transfer(writer);
            written = writer.GetPosition();
            writer.EndWriting();
        }
        // The reader is bounded by the bytes written for this pair, since the reused blocks may
        // still hold the tail of an earlier, longer object.
        MemoryCacherReadBlocks reader(blocks.GetBlocks(), written,
                                      BlockMemoryCacheWriter::kBlockSize);
        BinaryReader binaryReader(kCloneReadFlags | kCloneHierarchyFlags, clone->GetMemoryLabel());
        binaryReader.BeginReading(reader, 0, written);
        clone->Transfer(binaryReader);
        binaryReader.EndReading();

        // The state just read still holds the sources' IDs, so this pass has to follow the
        // reading. IDs in the table are replaced by those of the clones, and all others come back
        // unchanged.
        PPtrRemapper remapper(kTransferCopySerialized | kCloneHierarchyFlags, functor, true);
        clone->Transfer(remapper);
    }
    // Remap returns the ID itself when the source has no pair, so an equal ID means that no clone
    // was made. For a component this finds the component's own clone, not that of its GameObject.
    const InstanceID cloneID = table.Remap(source.GetInstanceID());
    return cloneID != source.GetInstanceID() ? FindObjectInInstanceIDMap(cloneID) : nullptr;
}

void NameClone(Object& clone)
{
    const std::string name = std::string(clone.GetName()) + "(Clone)";
    clone.SetName(name.c_str());
}

// For a component this is the Transform of its cloned GameObject, from which the copied hierarchy
// starts. Objects of other classes have none and are left unplaced.
Transform* RootTransformOfClone(Object& clone)
{
    if (clone.IsDerivedFrom(Orvix::GameObject::kClassID))
        return static_cast<Orvix::GameObject&>(clone).GetTransform();
    if (clone.IsDerivedFrom(Orvix::Component::kClassID))
        return static_cast<Orvix::Component&>(clone).GetTransformPtr();
    return nullptr;
}

// The clone, unless a notification destroyed it.
Object* StillRegistered(InstanceID cloneID)
{
    return cloneID != kInstanceIDNone ? FindObjectInInstanceIDMap(cloneID) : nullptr;
}

// Copies and names the clones and, with a pose, places the root; the clones
// go into the list for their notifications.
Object* CloneDeferred(Object& source, const Vector3f* position, const Quaternionf* rotation,
                      ClonedObjectList& clones)
{
    CloneRemapTable table;
    Object* clone = CopyClonedState(source, table);
    // The list is filled before the null test, so clones that were made still get their
    // notifications when the requested one is missing.
    for (const ClonePair& pair : table.Pairs())
        clones.clones.push_back(pair.clone);
    if (clone == nullptr)
        return nullptr;
    NameClone(*clone);
    if (position == nullptr)
        return clone;
    if (Transform* transform = RootTransformOfClone(*clone))
    {
        // A RectTransform runs an after-load step ahead of the pose. The later notification pass
        // reaches the same object again, so its OnAfterLoad has to cope with both calls.
        if (transform->GetClassID() == RectTransform::kClassID)
            transform->OnAfterLoad(kAfterLoadDefault);
        transform->SetPosition(*position);
        transform->SetRotationNormalized(*rotation);
    }
    return clone;
}

Object* CloneAndAwake(Object& source, const Vector3f* position, const Quaternionf* rotation)
{
    ClonedObjectList clones;
    Object* clone = CloneDeferred(source, position, rotation, clones);
    // The ID is taken before the notifications run, as the pointer may dangle once they have; the
    // result is looked up afresh from the ID.
    const InstanceID cloneID = clone != nullptr ? clone->GetInstanceID() : kInstanceIDNone;
    AwakeClonedObjects(clones);
    return StillRegistered(cloneID);
}
} // namespace

Object* CloneObject(Object& source)
{
    return CloneAndAwake(source, nullptr, nullptr);
}

Object* InstantiateWithPose(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    return CloneAndAwake(source, &position, &rotation);
}

Object* InstantiateObjectDeferredAwake(Object& source, const Vector3f& position,
                                       const Quaternionf& rotation, ClonedObjectList& clones)
{
    return CloneDeferred(source, &position, &rotation, clones);
}

// Hide flags cleared, then OnAfterLoad (created at run time) by class group.
void AwakeClonedObjects(ClonedObjectList& clones)
{
    AwakeQueue queue(kMemTempAlloc);
    queue.Reserve(clones.clones.size());
    for (InstanceID cloneID : clones.clones)
    {
        if (Object* clone = FindObjectInInstanceIDMap(cloneID))
        {
            clone->SetHideFlags(0);
            queue.Add(*clone);
        }
    }
    // The queue has its own entries by now. Emptying the list before the notifications keeps
    // whatever a handler adds to it from being wiped afterwards.
    clones.clones.clear();
    queue.AwakeInGroupOrder(kAfterLoadCreatedAtRuntime, false);
}
