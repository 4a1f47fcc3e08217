/*
 * Frees loaded objects that nothing in use refers to, by mark and sweep. One pass copies the live
 * objects into a table, picks roots, indexes the rest by instance ID, follows references from the
 * roots and deletes what stayed unmarked. References come from direct reads of GameObjects and
 * Transforms, from the script hooks, and from a transfer whose remapper reports IDs to the
 * collector. Roots and the work stack hold table positions, so the table must not change between
 * choosing roots and the sweep.
 */
#include "Runtime/Services/Unload/UnloadUnusedAssets.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/Kinds/PPtrRemapper.h"
#include "Runtime/Services/Preload/PreloadManager.h"

#include <atomic>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kGameObjectClassID = 1;
constexpr int kTransformClassID = 4;
constexpr int kKeepLoadedHideFlag = 32;
constexpr TransferFlags kCollectorTransferFlags = 0x2002000;

// One word holds the class ID in its low 29 bits and three flags above it: a persistent GameObject
// (class 1) is 0x40000001, and 0x60000001 once marked.
constexpr std::uint32_t kClassIDMask = 0x1FFFFFFFu;
constexpr std::uint32_t kMarkedBit = 1u << 29;
constexpr std::uint32_t kPersistentBit = 1u << 30;
constexpr std::uint32_t kKeepLoadedBit = 1u << 31;

UnloadScriptHooks s_ScriptHooks;

// Marked when reached, never followed (exact class IDs): textures, meshes,
// the tag manager, script objects, bundles, the resource manager, the
// network manager, preload data and two classes this player doesn't register.
bool IsLeafClass(int classID)
{
    switch (classID)
    {
    case 27:
    case 28:
    case 43:
    case 78:
    case 84:
    case 89:
    case 115:
    case 117:
    case 142:
    case 147:
    case 149:
    case 150:
    case 158:
    case 171:
        return true;
    default:
        return false;
    }
}

// Class ID and flags are copied once, so marking need not ask the object again. The pointer is
// borrowed and goes stale once the object is destroyed.
struct ObjectTableEntry
{
    Object* object;
    std::uint32_t bits;

    int ClassID() const { return static_cast<int>(bits & kClassIDMask); }
    bool IsMarked() const { return (bits & kMarkedBit) != 0; }
    bool IsPersistent() const { return (bits & kPersistentBit) != 0; }
    bool KeepsLoaded() const { return (bits & kKeepLoadedBit) != 0; }
};

// Milliseconds as the console lines print them.
double ElapsedMs(std::uint64_t fromNs, std::uint64_t toNs)
{
    return static_cast<float>(static_cast<double>(toNs - fromNs) * 1e-9) * 1000.0;
}

class GenericSlowGarbageCollector final : public GenerateIDFunctor
{
public:
    GenericSlowGarbageCollector(std::vector<ObjectTableEntry>& table,
                                const std::unordered_map<InstanceID, int>& index)
        : m_Table(table), m_Index(index), m_Remapper(kCollectorTransferFlags, *this, false)
    {
    }

    // The remapper calls this for a reference it meets during a transfer. Returning the ID
    // unchanged leaves the object's references as they were, so the transfer only reads.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        MarkInstanceID(instanceID);
        return instanceID;
    }

    // Returns the entry newly marked, or -1.
    int Mark(InstanceID instanceID)
    {
        if (instanceID == kInstanceIDNone)
            return -1;
        auto found = m_Index.find(instanceID);
        // Absent IDs are roots marked before the index was built, objects ChooseRoot dropped, or
        // objects not loaded. None needs work, and nothing is loaded to find out.
        if (found == m_Index.end())
            return -1;
        ObjectTableEntry& entry = m_Table[found->second];
        if (entry.IsMarked())
            return -1;
        // Setting the bit before the entry is followed ends reference cycles, and an entry is
        // handed out once at most. A leaf is kept but reported as -1, so it never reaches the
        // stack.
        entry.bits |= kMarkedBit;
        return IsLeafClass(entry.ClassID()) ? -1 : found->second;
    }
    void MarkInstanceID(InstanceID instanceID)
    {
        const int index = Mark(instanceID);
        if (index >= 0)
            m_Stack.push_back(index);
    }
    void MarkRoot(InstanceID instanceID, std::vector<int>& roots)
    {
        const int index = Mark(instanceID);
        if (index >= 0)
            roots.push_back(index);
    }

    void ProcessObject(int index);
    void DrainStack()
    {
        while (!m_Stack.empty())
        {
            const int index = m_Stack.back();
            m_Stack.pop_back();
            ProcessObject(index);
        }
    }
    bool PopStack(int& index)
    {
        if (m_Stack.empty())
            return false;
        index = m_Stack.back();
        m_Stack.pop_back();
        return true;
    }

    void* m_Walk = nullptr;

private:
    void MarkOwner(const ObjectTableEntry& entry)
    {
        // ChooseRoot drops non-persistent GameObjects from the table, so owners matter for
        // persistent components.
        if (!entry.IsPersistent())
            return;
        Orvix::GameObject* owner = static_cast<Orvix::Component*>(entry.object)->GetGameObjectPtr();
        if (owner != nullptr)
            MarkInstanceID(owner->GetInstanceID());
    }

    std::vector<ObjectTableEntry>& m_Table;
    const std::unordered_map<InstanceID, int>& m_Index;
    PPtrRemapper m_Remapper;
    std::vector<int> m_Stack;
};

void GenericSlowGarbageCollector::ProcessObject(int index)
{
    const ObjectTableEntry entry = m_Table[index];
    switch (entry.ClassID())
    {
    case kGameObjectClassID:
    {
        if (!entry.IsPersistent())
            return;
        const Orvix::GameObject& gameObject = *static_cast<Orvix::GameObject*>(entry.object);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            MarkInstanceID(gameObject.GetComponentAtIndex(i).GetInstanceID());
        return;
    }
    case kTransformClassID:
    {
        // Owner, children and parent together mean that reaching one Transform of a persistent
        // hierarchy keeps all of it: up through parents, down through children, and from each
        // GameObject to its components.
        MarkOwner(entry);
        const Transform& transform = *static_cast<Transform*>(entry.object);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            MarkInstanceID(transform.GetChild(i).GetInstanceID());
        if (transform.GetParent() != nullptr)
            MarkInstanceID(transform.GetParent()->GetInstanceID());
        return;
    }
    case kScriptComponentClassID:
        // With a walk open, the hook reports what the behaviour reaches through MarkReached, while
        // the owner and script are marked here by hand. Otherwise the component goes on to the
        // transfer below.
        if (m_Walk != nullptr)
        {
            MarkOwner(entry);
            MarkInstanceID(s_ScriptHooks.scriptOf(*entry.object));
            s_ScriptHooks.walkBehaviour(m_Walk, *entry.object);
            return;
        }
        break;
    default:
        break;
    }
    entry.object->Transfer(m_Remapper);
}

// Callback given to beginWalk, with the collector as context. It only marks and pushes, so the
// stack must be drained afterwards.
void MarkReached(const InstanceID* instanceIDs, std::size_t count, void* context)
{
    GenericSlowGarbageCollector& collector = *static_cast<GenericSlowGarbageCollector*>(context);
    for (std::size_t i = 0; i < count; ++i)
        collector.MarkInstanceID(instanceIDs[i]);
}

// All five hooks or none: a partly filled set counts as no walk. teardownBehaviour is tested
// separately before the sweep.
bool HasManagedWalk()
{
    return s_ScriptHooks.beginWalk != nullptr && s_ScriptHooks.walkStatics != nullptr &&
           s_ScriptHooks.scriptOf != nullptr && s_ScriptHooks.walkBehaviour != nullptr &&
           s_ScriptHooks.finishWalk != nullptr;
}

// Whether the entry stays in the table; a kept entry may become a root.
bool ChooseRoot(ObjectTableEntry& entry)
{
    const int classID = entry.ClassID();
    bool root = entry.KeepsLoaded();
    // Dropped entries are neither followed nor deleted by this pass; for bundles that holds even
    // with the keep-loaded flag.
    if (classID == kAssetBundleClassID)
        return false;
    if (!entry.IsPersistent())
    {
        if (classID == kGameObjectClassID || classID == kTransformClassID)
            return false;
        // A non-persistent script component on a GameObject is in use and becomes a root. One
        // without a GameObject survives only if it is reached or flagged keep-loaded; other
        // non-persistent components are roots outright.
        if (classID == kScriptComponentClassID)
            root = root ||
                   static_cast<Orvix::Component*>(entry.object)->GetGameObjectPtr() != nullptr;
        else if (IsDerivedFromClassID(classID, kComponentClassID))
            root = true;
    }
    if (root)
        entry.bits |= kMarkedBit;
    return true;
}
} // namespace

UnloadScriptHooks& GetUnloadScriptHooks()
{
    return s_ScriptHooks;
}

void UnloadUnusedAssets(int unloadMode)
{
    const std::uint64_t start = GetMonotonicNanoseconds();
    const std::size_t countBefore = GetRegisteredObjectCount();

    // FindLiveObjects and the roots.
    std::vector<ObjectTableEntry> table;
    table.reserve(countBefore);
    {
        // The lock covers just the copy. An object created afterwards is not in the table, so this
        // pass neither marks it nor lists it for deletion.
        ObjectCreationAutoLock lock;
        if (InstanceIDMap* map = GetInstanceIDMap())
        {
            for (const auto& [instanceID, object] : *map)
            {
                std::uint32_t bits = static_cast<std::uint32_t>(object->GetClassID()) & kClassIDMask;
                if (object->IsPersistent())
                    bits |= kPersistentBit;
                if ((object->GetHideFlags() & kKeepLoadedHideFlag) != 0)
                    bits |= kKeepLoadedBit;
                table.push_back({object, bits});
            }
        }
    }
    std::vector<int> roots;
    for (std::size_t i = 0; i < table.size();)
    {
        if (!ChooseRoot(table[i]))
        {
            // Swap-and-pop: with 5 entries and entry 1 dropped, entry 4 moves to position 1, and i
            // stays so that it is examined next. Roots already recorded lie below i and keep their
            // positions.
            table[i] = table.back();
            table.pop_back();
            continue;
        }
        if (table[i].IsMarked() && !IsLeafClass(table[i].ClassID()))
            roots.push_back(static_cast<int>(i));
        ++i;
    }
    const std::uint64_t liveObjectsFound = GetMonotonicNanoseconds();

    // CreateObjectMapping: only entries not yet marked can still be reached.
    std::unordered_map<InstanceID, int> index;
    index.reserve(table.size() * 2);
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        if (!table[i].IsMarked())
            index.emplace(table[i].object->GetInstanceID(), static_cast<int>(i));
    }
    const std::uint64_t mappingCreated = GetMonotonicNanoseconds();

    // MarkObjects.
    GenericSlowGarbageCollector collector(table, index);
    // A manager already marked by ChooseRoot is missing from the index, so it is not added to the
    // roots twice.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if (GameManager* manager = GetGlobalManagerFromTable(slot))
            collector.MarkRoot(manager->GetInstanceID(), roots);
    }
    // Mode 0 skips the managed walk: script components are then followed by serialized fields
    // alone, and a reference held only in managed code keeps nothing loaded.
    if (unloadMode != 0 && HasManagedWalk())
    {
        // A null walk leaves behaviours to the transfer. What the statics reach lands on the stack
        // and is drained by the loop below, even with no roots.
        collector.m_Walk = s_ScriptHooks.beginWalk(table.size(), &MarkReached, &collector);
        if (collector.m_Walk != nullptr)
            s_ScriptHooks.walkStatics(collector.m_Walk);
    }
    // Shared by markers through the atomic countdown; one marker runs here.
    std::atomic<int> rootCounter{static_cast<int>(roots.size())};
    for (;;)
    {
        // fetch_sub returns the old value: 3 roots give indices 2, 1, 0, then -1, after which
        // anything left on the stack is taken.
        const int rootIndex = rootCounter.fetch_sub(1) - 1;
        if (rootIndex >= 0)
            collector.ProcessObject(roots[rootIndex]);
        else
        {
            int popped;
            if (!collector.PopStack(popped))
                break;
            collector.ProcessObject(popped);
        }
        collector.DrainStack();
    }
    if (collector.m_Walk != nullptr)
    {
        s_ScriptHooks.finishWalk(collector.m_Walk);
        // Cleared before the drain so that ProcessObject no longer uses the finished walk.
        collector.m_Walk = nullptr;
        // The walk reports what managed code reaches in batches, the last
        // as it ends: what those objects name (a kept material's shader) is
        // marked here, script components by their serialized fields.
        collector.DrainStack();
    }
    if (GetRegisteredObjectCount() != countBefore)
        ReportLogMessage("UnloadUnusedAssets incorrect caused some assets to load. This can easily "
                         "cause deadlocks or crashes.",
                         0, __FILE__, __LINE__, kLogModeError, 0);
    const std::uint64_t marked = GetMonotonicNanoseconds();

    // DeleteObjects.
    dynamic_array<InstanceID> unused(kMemTempAlloc);
    dynamic_array<InstanceID> unusedBehaviours(kMemTempAlloc);
    for (const ObjectTableEntry& entry : table)
    {
        if (entry.IsMarked())
            continue;
        unused.push_back(entry.object->GetInstanceID());
        if (entry.ClassID() == kScriptComponentClassID)
            unusedBehaviours.push_back(entry.object->GetInstanceID());
    }
    // The raw pointers go before teardown can free what they point to; from here on objects are
    // known by ID.
    table.clear();
    if (s_ScriptHooks.teardownBehaviour != nullptr)
    {
        // Teardown runs script code, which may destroy anything: look again.
        for (InstanceID instanceID : unusedBehaviours)
        {
            if (Object* behaviour = FindObjectInInstanceIDMap(instanceID))
                s_ScriptHooks.teardownBehaviour(*behaviour);
        }
    }
    DeleteObjectsByInstanceID(unused.data(), unused.size());
    const std::uint64_t deleted = GetMonotonicNanoseconds();

    const std::size_t countAfter = GetRegisteredObjectCount();
    // Prints the net change in registered objects, not the length of the unused list: 1200 before
    // and 950 after gives 250. Objects created by teardown lower it, and signed arithmetic allows
    // a negative figure.
    ConsolePrint("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 static_cast<int>(countBefore) - static_cast<int>(countAfter),
                 static_cast<int>(countAfter));
    ConsolePrint("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f "
                 "ms  DeleteObjects: %f ms)\n\n",
                 ElapsedMs(start, deleted), ElapsedMs(start, liveObjectsFound),
                 ElapsedMs(liveObjectsFound, mappingCreated), ElapsedMs(mappingCreated, marked),
                 ElapsedMs(marked, deleted));
}

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // The object pass belongs to the main-thread step; progress reaches 1 only once it has
    // finished.
    UnloadUnusedAssets(m_UnloadMode);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync(int unloadMode)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(unloadMode);
    PreloadManagerAddOperation(*operation);
    return operation;
}
