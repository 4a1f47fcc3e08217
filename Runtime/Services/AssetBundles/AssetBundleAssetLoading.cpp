/*
 * Loads assets from an open bundle, either at once or through a queued operation. Both ways start
 * from an entry's slice of the bundle's preload table, which CompletePreloadList widens with
 * objects from dependency bundles and sorts into load order. The direct way then dereferences each
 * ID and tests the asset with the caller's filter, while the asynchronous way hands the finished
 * list to the preload manager. The manager's mutex guards the walk through dependency bundles and
 * is released before the listed objects are loaded.
 */
#include "Runtime/Services/AssetBundles/AssetBundleAssetLoading.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace
{
constexpr int kMonoScriptClassID = 115;

struct PreloadRecord
{
    InstanceID instanceID;
    std::int32_t fileIndex;
    std::int64_t localIdentifierInFile;
    std::int32_t isScript;
};

// Adds to the list without clearing it, so several entries can share one list; a range that
// GetPreloadRange rejects adds nothing.
void AppendPreloadSlice(const AssetBundle& bundle, const AssetInfo& info, dynamic_array<InstanceID>& list)
{
    std::size_t begin = 0, end = 0;
    if (!bundle.GetPreloadRange(info, begin, end))
        return;
    for (std::size_t i = begin; i < end; ++i)
        list.push_back(bundle.m_PreloadTable[i].GetInstanceID());
}

std::vector<std::string> DependencyNames(const AssetBundle& bundle)
{
    std::vector<std::string> names;
    names.reserve(bundle.m_Dependencies.size());
    for (const ConstantString& name : bundle.m_Dependencies)
        names.emplace_back(name.view());
    return names;
}

bool IsLoaded(InstanceID instanceID)
{
    return FindObjectInInstanceIDMap(instanceID) != nullptr;
}

int StoredClassID(PersistentManager* persistent, InstanceID instanceID)
{
    return persistent != nullptr ? persistent->GetSerializedClassID(instanceID) : -1;
}

// One list being visited with the dependency names that apply to it; the
// closure walks these as an explicit stack, so downloaded chains of any
// length cannot exhaust the native stack.
struct ClosureFrame
{
    dynamic_array<InstanceID> ids{kMemTempAlloc};
    std::vector<std::string> dependencies;
    std::size_t next = 0;
};

// Depth-first walk from the list: each ID new to the closure is looked for in the dependency
// bundles, and the holder's preload slices become the next frame. With a dependency whose entry
// for object 7 preloads 7, 8 and 9, the list {7} grows to {7, 8, 9}.
void BuildClosure(AssetBundleManager& manager, const std::vector<std::string>& dependencies,
                  const dynamic_array<InstanceID>& list, std::set<InstanceID>& closure)
{
    std::vector<ClosureFrame> stack(1);
    stack.back().ids.assign(list.begin(), list.end());
    stack.back().dependencies = dependencies;
    while (!stack.empty())
    {
        ClosureFrame& frame = stack.back();
        if (frame.next == frame.ids.size())
        {
            stack.pop_back();
            continue;
        }
        // The cursor moves on before anything is pushed: push_back may reallocate the stack and
        // leave this frame reference dangling.
        const InstanceID id = frame.ids[frame.next++];
        // An ID already in the closure is not expanded again, which ends the walk when bundles
        // depend on each other in a circle.
        if (!closure.insert(id).second)
            continue;
        // The first bundle holding the object supplies the sets of every
        // entry it has for it; they are visited with that bundle's own
        // dependencies before this list goes on.
        const AssetBundle* holder = nullptr;
        ClosureFrame found;
        for (const std::string& name : frame.dependencies)
        {
            const AssetBundle* dependency = manager.FindAssetBundleByName(name);
            if (dependency == nullptr)
                continue;
            for (const AssetBundleEntry& entry : dependency->GetAllEntries())
            {
                if (entry.second.asset.GetInstanceID() != id)
                    continue;
                holder = dependency;
                AppendPreloadSlice(*dependency, entry.second, found.ids);
            }
            if (holder != nullptr)
                break;
        }
        if (holder == nullptr)
            continue;
        found.dependencies = DependencyNames(*holder);
        stack.push_back(std::move(found));
    }
}
} // namespace

// Replaces the list in place. Without dependencies the IDs are kept as given, duplicates included;
// otherwise they pass through a set, which leaves each ID once.
void AssetBundleManager::CompletePreloadList(const std::vector<std::string>& dependencies,
                                             dynamic_array<InstanceID>& list, bool scriptsOnly)
{
    if (list.empty())
        return;
    // Dependency bundles and their containers have no lock of their own.
    AutoLock lock(m_Mutex);
    PersistentManager* persistent = GetPersistentManagerPtr();

    std::vector<PreloadRecord> records;
    auto addRecord = [&](InstanceID id) {
        const bool isScript = StoredClassID(persistent, id) == kMonoScriptClassID;
        if (scriptsOnly && !isScript)
            return;
        FileAndPathID location;
        // An object without a known location keeps the default one and stays in the list.
        if (persistent == nullptr || !persistent->InstanceIDToFileAndPathID(id, location))
            location = FileAndPathID();
        records.push_back({id, location.serializedFileIndex, location.pathID, isScript ? -1 : 0});
    };
    if (dependencies.empty())
    {
        records.reserve(list.size());
        for (const InstanceID id : list)
            addRecord(id);
    }
    else
    {
        std::set<InstanceID> closure;
        // The walk calls FindAssetBundleByName, which takes m_Mutex again on this thread, so the
        // mutex has to allow re-entry.
        BuildClosure(*this, dependencies, list, closure);
        records.reserve(closure.size());
        for (const InstanceID id : closure)
            addRecord(id);
    }
    // Scripts carry -1 and other objects 0, so ascending order puts scripts first, then groups by
    // file. A script with key (-1, 5, 3) comes before objects with (0, 2, 9) and (0, 2, 40).
    std::sort(records.begin(), records.end(), [](const PreloadRecord& a, const PreloadRecord& b) {
        if (a.isScript != b.isScript)
            return a.isScript < b.isScript;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    });
    list.clear();
    for (const PreloadRecord& record : records)
        list.push_back(record.instanceID);
}

// Fills the list with what a request still has to load. The main asset's ID is returned only when
// neither a name nor sub-assets were asked for; other requests return 0.
InstanceID AssetBundle::CollectPreloadList(const std::string& name, bool withSubAssets,
                                           dynamic_array<InstanceID>& list) const
{
    list.clear();
    const std::vector<std::string> dependencies = DependencyNames(*this);
    if (!name.empty() || withSubAssets)
    {
        const Range range = name.empty() ? GetAllEntries() : GetPathRange(name);
        for (const AssetBundleEntry& entry : range)
        {
            // Only the entry's own asset is tested: when it is loaded, its whole slice is left
            // out. Without sub-assets the loop ends after the first entry, loaded or not.
            if (!IsLoaded(entry.second.asset.GetInstanceID()))
                AppendPreloadSlice(*this, entry.second, list);
            if (!withSubAssets)
                break;
        }
        GetAssetBundleManager().CompletePreloadList(dependencies, list, false);
        return 0;
    }
    if (m_MainAsset.preloadSize == 0)
        return 0;
    const InstanceID mainAsset = m_MainAsset.asset.GetInstanceID();
    // The ID is still returned, with an empty list, so the caller can tell which object was meant
    // although nothing is left to load.
    if (IsLoaded(mainAsset))
        return mainAsset;
    AppendPreloadSlice(*this, m_MainAsset, list);
    GetAssetBundleManager().CompletePreloadList(dependencies, list, false);
    return mainAsset;
}

// DereferencePPtr is called here for its effect of loading the object; the results are ignored, so
// one that yields null does not stop the rest.
void AssetBundle::LoadPreloadSet(const AssetInfo& info, bool scriptsOnly) const
{
    dynamic_array<InstanceID> list(kMemDynamicArray);
    AppendPreloadSlice(*this, info, list);
    GetAssetBundleManager().CompletePreloadList(DependencyNames(*this), list, scriptsOnly);
    for (const InstanceID id : list)
        DereferencePPtr(id);
}

namespace
{
// Returns the accepted objects in entry order. A null filter accepts nothing, though the scripts
// and the asset of each entry are still requested.
std::vector<Object*> LoadAssetsInRange(const AssetBundle& bundle, AssetBundle::Range range, bool stopAtFirst,
                                       AssetTypeTest accepts, void* userData)
{
    std::vector<Object*> found;
    for (const AssetBundleEntry& entry : range)
    {
        // Scripts first, so that script-backed objects can be made.
        bundle.LoadPreloadSet(entry.second, true);
        Object* object = DereferencePPtr(entry.second.asset.GetInstanceID());
        if (object == nullptr || accepts == nullptr || !accepts(*object, userData))
            continue;
        // The full set is loaded only for an accepted asset; a rejected one costs no more than its
        // scripts and itself.
        bundle.LoadPreloadSet(entry.second, false);
        found.push_back(object);
        if (stopAtFirst)
            break;
    }
    return found;
}
} // namespace

// The search stops at the first accepted object, not the first entry: entries the filter rejects
// are passed over.
Object* AssetBundle::LoadAsset(const std::string& name, AssetTypeTest accepts, void* userData) const
{
    const std::vector<Object*> found = LoadAssetsInRange(*this, GetPathRange(name), true, accepts, userData);
    return found.empty() ? nullptr : found.front();
}

std::vector<Object*> AssetBundle::LoadAssetWithSubAssets(const std::string& name, AssetTypeTest accepts,
                                                         void* userData) const
{
    return LoadAssetsInRange(*this, name.empty() ? GetAllEntries() : GetPathRange(name), false, accepts, userData);
}

LoadAssetBundleOperation* AssetBundle::LoadAssetAsync(const std::string& name, bool withSubAssets) const
{
    dynamic_array<InstanceID> list(kMemDynamicArray);
    CollectPreloadList(name, withSubAssets, list);
    auto* operation = new LoadAssetBundleOperation();
    if (list.empty())
    {
        // Nothing left to read: done at once, never queued.
        operation->CompleteWithoutPerforming();
        return operation;
    }
    operation->GetPreloadInstanceIDs().swap(list);
    GetPreloadManager().AddOperation(*operation);
    return operation;
}
