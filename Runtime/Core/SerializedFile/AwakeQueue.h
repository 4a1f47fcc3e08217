// AwakeQueue: objects just loaded (a scene, a file, a bundle's assets) or just
// copied are told they are ready in an order by class, not in load order:
// managers, then assets, canvases, rect transforms, rigidbodies, 2D colliders,
// game objects and components, root transforms, animators, class 156, and
// script components last. The queue registers the objects' instance IDs and
// calls Object::OnAfterLoad on each, optionally preceded by CheckConsistency.
//
// Filled during one load, registered, awoken once and cleared. Main thread
// (RegisterObjects takes the object registry lock).
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Base/Containers/dynamic_array.h"

class Object;

class AwakeQueue
{
public:
    static constexpr int kGroupCount = 11;
    static constexpr int kScriptGroup = 10;

    struct Entry
    {
        Object* object;
        InstanceID instanceID;
        int classID;
    };

    explicit AwakeQueue(MemoryLabel label);

    // Room for count entries in groups 1 to 10.
    void Reserve(std::size_t count);
    // Appends {object, its instance ID, its class ID} to the object's group.
    void Add(Object& object);
    // Under the registry lock: refreshes each object's cached class ID and
    // enters it in the instance-ID map.
    void RegisterObjects();
    // Sorts the group by ascending instance ID, then OnAfterLoad (mode).
    void AwakeSortedByID(int group, int mode);
    // AwakeSortedByID with mode 3 for groups 0 to 10.
    void AwakeAllSortedByID();
    // Groups 0 to 10 in order (group 10 first sorted by script execution
    // order): CheckConsistency on every entry of the group when asked, then
    // OnAfterLoad (mode) on each. Other groups keep insertion order.
    void AwakeInGroupOrder(int mode, bool checkConsistency);
    void ClearGroup(int group);
    void Clear();

    const dynamic_array<Entry>& GetGroup(int group) const { return m_Groups[group]; }
    // The group an object of this class goes to.
    static int GroupOf(Object& object, int classID);

private:
    dynamic_array<Entry> m_Groups[kGroupCount];
};

// The execution order of a script component's script (through the script
// runtime's hook), 0 for anything else or when the object is gone.
int GetScriptExecutionOrder(InstanceID instanceID);
