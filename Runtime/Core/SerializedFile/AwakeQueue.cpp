/*
 * Queues loaded objects in numbered groups and runs their after-load callbacks group by group,
 * lowest number first. Add picks the group from the object's class, RegisterObjects enters the
 * queued objects in the instance ID registry, and one of two awake passes then calls them.
 * Registration works on the stored pointers, while the awake passes look each object up again by
 * ID, because an earlier callback may have destroyed it; an ID that finds nothing is skipped.
 * Entries stay queued after a pass until they are cleared.
 */
#include "Runtime/Core/SerializedFile/AwakeQueue.h"

#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"

#include <algorithm>

namespace
{
enum : int
{
    kGameObjectClassID = 1,
    kTransformClassID = 4,
    kGameManagerClassID = 9,
    kRigidbody2DClassID = 50,
    kCollider2DClassID = 53,
    kRigidbodyClassID = 54,
    kAnimatorClassID = 95,
    kClass156 = 156,
    kCanvasClassID = 223,
    kRectTransformClassID = 224,
};

enum : int
{
    kAfterLoadFromFile = 3,
};

// A queued object while its ID still names it (null once destroyed). A
// thread that loaded on demand awakes its queue while the main thread
// registers and destroys objects: the map is read under its lock.
Object* FindQueuedObject(InstanceID instanceID)
{
    return LookupObjectThreadSafe(instanceID, kLookupLocked);
}
} // namespace

AwakeQueue::AwakeQueue(MemoryLabel label)
{
    // Replaces the default-built arrays so that each group allocates under the caller's label.
    for (dynamic_array<Entry>& group : m_Groups)
        group = dynamic_array<Entry>(label);
}

// The result is the awake position, 0 first and 10 last. The first matching test wins, so order
// matters: class 224 returns 3 before the transform test, and therefore never lands in group 7
// even without a parent.
int AwakeQueue::GroupOf(Object& object, int classID)
{
    if (classID == kAnimatorClassID)
        return 8;
    if (classID == kScriptComponentClassID)
        return 10;
    if (classID == kClass156)
        return 9;
    if (classID == kRigidbody2DClassID || classID == kRigidbodyClassID)
        return 4;
    if (IsDerivedFromClassID(classID, kCollider2DClassID))
        return 5;
    if (classID == kCanvasClassID)
        return 2;
    if (classID == kRectTransformClassID)
        return 3;
    if (IsDerivedFromClassID(classID, kTransformClassID))
    {
        // A transform with a parent falls through to the tests below, while a root waits for group
        // 7. Without the hook every transform reaching this point counts as a root.
        const LoadedObjectHooks& hooks = GetLoadedObjectHooks();
        const bool hasParent =
            hooks.transformHasParent != nullptr && hooks.transformHasParent(object);
        if (!hasParent)
            return 7;
    }
    if (classID == kGameObjectClassID || IsDerivedFromClassID(classID, kComponentClassID))
        return 6;
    return IsDerivedFromClassID(classID, kGameManagerClassID) ? 0 : 1;
}

// The split by class is not known in advance, so every group but 0 gets room for the full count:
// Reserve(100) makes space for 100 entries in each.
void AwakeQueue::Reserve(std::size_t count)
{
    for (int group = 1; group < kGroupCount; ++group)
        m_Groups[group].reserve(count);
}

// The group is fixed at this moment, so a transform's parent must already be known. Duplicates are
// not filtered: an object added twice is called twice.
void AwakeQueue::Add(Object& object)
{
    const int classID = object.GetClassID();
    m_Groups[GroupOf(object, classID)].push_back({&object, object.GetInstanceID(), classID});
}

// Uses the stored pointers without a lookup, so every queued object must still be alive. One lock
// covers the whole batch.
void AwakeQueue::RegisterObjects()
{
    ObjectCreationAutoLock lock;
    for (dynamic_array<Entry>& group : m_Groups)
    {
        for (Entry& entry : group)
            entry.object->RegisterInstanceIDCachingClassID();
    }
}

// Reorders the group in place: IDs 12, 5, 8 are called as 5, 8, 12. Callbacks must not add to the
// group being walked, since growth could move its storage.
void AwakeQueue::AwakeSortedByID(int group, int mode)
{
    dynamic_array<Entry>& entries = m_Groups[group];
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
    for (const Entry& entry : entries)
    {
        // An object destroyed since it was queued is skipped.
        if (Object* object = FindQueuedObject(entry.instanceID))
            object->OnAfterLoad(mode);
    }
}

// Script execution orders play no part here; the script group is sorted by ID like the others.
void AwakeQueue::AwakeAllSortedByID()
{
    for (int group = 0; group < kGroupCount; ++group)
        AwakeSortedByID(group, kAfterLoadFromFile);
}

// Groups other than the script group keep the order in which they were added.
void AwakeQueue::AwakeInGroupOrder(int mode, bool checkConsistency)
{
    for (int group = 0; group < kGroupCount; ++group)
    {
        dynamic_array<Entry>& entries = m_Groups[group];
        if (group == kScriptGroup)
        {
            // Lower execution order first; equal orders: the higher instance
            // ID first.
            dynamic_array<std::pair<int, Entry>> keyed(kMemTempAlloc);
            // Each order is fetched once before sorting, so keys cannot change between
            // comparisons. Orders 5, 0, 0 for IDs 20, 7, 9 give 9, 7, 20.
            keyed.reserve(entries.size());
            for (const Entry& entry : entries)
                keyed.push_back({GetScriptExecutionOrder(entry.instanceID), entry});
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b)
                             {
                                 if (a.first != b.first)
                                     return a.first < b.first;
                                 return a.second.instanceID > b.second.instanceID;
                             });
            for (std::size_t i = 0; i < keyed.size(); ++i)
                entries[i] = keyed[i].second;
        }
        // The whole group is checked before its first OnAfterLoad, not object by object.
        if (checkConsistency)
        {
            for (const Entry& entry : entries)
            {
                if (Object* object = FindQueuedObject(entry.instanceID))
                    object->CheckConsistency();
            }
        }
        for (const Entry& entry : entries)
        {
            if (Object* object = FindQueuedObject(entry.instanceID))
                object->OnAfterLoad(mode);
        }
    }
}

// Drops the entries only; the queued objects are not destroyed.
void AwakeQueue::ClearGroup(int group)
{
    m_Groups[group].clear_dealloc();
}

void AwakeQueue::Clear()
{
    for (int group = 0; group < kGroupCount; ++group)
        ClearGroup(group);
}

// An ID that does not resolve, a non-script object or a missing hook all give 0, so such entries
// sort after order -100 and before 50.
int GetScriptExecutionOrder(InstanceID instanceID)
{
    Object* object = DereferencePPtr(instanceID);
    if (object == nullptr || object->GetClassID() != kScriptComponentClassID)
        return 0;
    const LoadedObjectHooks& hooks = GetLoadedObjectHooks();
    return hooks.scriptExecutionOrder != nullptr ? hooks.scriptExecutionOrder(*object) : 0;
}
