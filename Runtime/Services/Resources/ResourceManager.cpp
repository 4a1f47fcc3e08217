/*
 * Keeps two sorted tables, one from path to asset and one from asset to the assets it needs, and
 * answers lookups in both by bisection. Tables come in through a reading transfer or the two
 * setters, and each of these ends in SortTables, because a lookup in an unsorted table would miss
 * entries. PreloadDependencies walks the second table recursively, finding each record by instance
 * ID and loading what it names. The rest registers the class and fetches the manager from its
 * global slot.
 */
#include "Runtime/Services/Resources/ResourceManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <algorithm>
#include <unordered_set>

template <> struct SerializeTraits<ResourceContainer>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(ResourceContainer& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

namespace
{
// Only ASCII letters fold; other bytes are compared as stored.
std::string FoldASCII(const std::string& path)
{
    // "Assets/Tree_01" becomes "assets/tree_01". The bytes of a multi-byte UTF-8 letter lie
    // outside A-Z and stay as they are.
    std::string folded(path);
    for (char& c : folded)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// A live object answers for itself; otherwise the persistent manager is asked for the stored
// class, which spares loading an asset just to learn its kind. Without a manager the answer is -1,
// which never equals the script class, so the scripts pass does not load such an asset.
int ClassOfInstanceID(InstanceID instanceID)
{
    if (const Object* live = FindObjectInInstanceIDMap(instanceID))
        return live->GetClassID();
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->GetSerializedClassID(instanceID) : -1;
}
} // namespace

ResourceManager::ResourceManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

void ResourceManager::SetContainer(const dynamic_array<ResourceContainerEntry>& entries)
{
    m_Container.entries = entries;
    SortTables();
}

void ResourceManager::SetDependentAssets(const dynamic_array<ResourceManager_Dependency>& records)
{
    m_DependentAssets = records;
    SortTables();
}

void ResourceManager::SortTables()
{
    // Keys are compared as stored, not folded. Since GetPathRange folds the path it is asked for,
    // an entry whose key holds an upper-case ASCII letter can never be found.
    std::stable_sort(m_Container.entries.begin(), m_Container.entries.end(),
                     [](const ResourceContainerEntry& a, const ResourceContainerEntry& b)
                     { return a.first < b.first; });
    // Lookups bisect by instance ID, and a file may hold the records in any order.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
                     { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

ResourceManager::Range ResourceManager::GetPathRange(const std::string& path) const
{
    const std::string key = FoldASCII(path);
    const ResourceContainerEntry* begin = m_Container.entries.data();
    const ResourceContainerEntry* end = begin + m_Container.entries.size();
    // equal_range calls the comparison both as (key, entry) and as (entry, key), so the lambda
    // tells by the type of its first argument which side is the plain string. With keys "a", "b",
    // "b", "c", asking for "B" gives the two middle entries; an unknown path gives an empty range.
    // The pointers reach into m_Container and do not outlive a replacement of the table.
    const auto range =
        std::equal_range(begin, end, key,
                         [](const auto& a, const auto& b)
                         {
                             if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string>)
                                 return a < b.first;
                             else
                                 return a.first < b;
                         });
    return Range{range.first, range.second};
}

int ResourceManager::FindDependencyRecord(InstanceID instanceID) const
{
    // lower_bound stops at the first record whose ID is not smaller, which may belong to another
    // asset, hence the equality test below. If an asset has several records, the first in stored
    // order is found.
    const auto found =
        std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                         [](const ResourceManager_Dependency& record, InstanceID wanted)
                         { return record.m_Object.GetInstanceID() < wanted; });
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return -1;
    return static_cast<int>(found - m_DependentAssets.begin());
}

namespace
{
void WalkDependencies(ResourceManager& manager, InstanceID instanceID,
                      std::unordered_set<InstanceID>& visited, bool scriptsOnly);
}

void ResourceManager::PreloadDependencies(InstanceID instanceID)
{
    {
        std::unordered_set<InstanceID> visited;
        WalkDependencies(*this, instanceID, visited, true);
    }
    // The second pass needs a set of its own: the first has already marked the records it walked,
    // and reusing it would end this walk at once.
    std::unordered_set<InstanceID> visited;
    WalkDependencies(*this, instanceID, visited, false);
}

namespace
{
void WalkDependencies(ResourceManager& manager, InstanceID instanceID,
                      std::unordered_set<InstanceID>& visited, bool scriptsOnly)
{
    if (visited.count(instanceID) != 0)
        return;
    const int found = manager.FindDependencyRecord(instanceID);
    if (found < 0)
        return;
    // Marked before its dependencies are walked, so a cycle ends: if A needs B and B needs A, the
    // second visit to A returns at the top. An asset without a record is a leaf and is never
    // marked.
    visited.insert(instanceID);
    const std::size_t recordIndex = static_cast<std::size_t>(found);
    // Loading may run other code: the list is read afresh by index each step.
    for (std::size_t i = 0;; ++i)
    {
        const dynamic_array<ResourceManager_Dependency>& current = manager.GetDependentAssets();
        // Both bounds are tested again at each step, so a table that shrank during a load ends the
        // loop instead of being read past its end.
        if (recordIndex >= current.size() || i >= current[recordIndex].m_Dependencies.size())
            break;
        const InstanceID dependency = current[recordIndex].m_Dependencies[i].GetInstanceID();
        // The dereference is made for its loading; the result is not used. In the scripts pass
        // other assets are not loaded here but are still walked through, so a script needed only
        // by a material's dependency is reached too.
        if (!scriptsOnly || ClassOfInstanceID(dependency) == ResourceManager::kMonoScriptClassID)
            DereferencePPtr(dependency);
        WalkDependencies(manager, dependency, visited, scriptsOnly);
    }
}
} // namespace

template <class TransferFunction> void ResourceManager::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Only a read can bring in unsorted records; other transfers leave the order alone.
    if constexpr (TransferFunction::IsReading())
        SortTables();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(ResourceManager, GlobalGameManager)

namespace
{
Object* CreateResourceManager(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<ResourceManager>(label, mode);
}

void RegisterResourceManagerClass()
{
    // The base class has to be known before a class naming it as its parent is registered.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(ResourceManager::kClassID, GlobalGameManager::kClassID, "ResourceManager",
                      sizeof(ResourceManager), &CreateResourceManager, false);
}

const EngineClassRegistration s_ResourceManager(ResourceManager::kClassID,
                                                &RegisterResourceManagerClass, nullptr, nullptr,
                                                nullptr);
} // namespace

ResourceManager* GetResourceManager()
{
    ResourceManager* manager = GetGlobalManagerAs<ResourceManager>(kManagerResourceManager);
    ORVIX_CHECK(manager != nullptr, nullptr, "There is no resource manager");
    return manager;
}

// For callers to whom an empty slot is an ordinary case: nothing is reported.
ResourceManager* GetResourceManagerIfExists()
{
    return GetGlobalManagerAs<ResourceManager>(kManagerResourceManager);
}
