// ResourceManager (global manager slot 12, class 147): the main data file's
// table from lower-case asset path to asset, and for each such asset the
// assets it needs. Loaded with the other global managers, read-only
// afterwards; it never keeps an asset alive. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <string>

// One stored container entry ("pair" of a path and a reference).
struct ResourceContainerEntry
{
    std::string first;
    PPtr<Object> second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The multimap from path to asset, stored as its entries ("map" > "Array").
// Kept sorted by key (stably, so equal keys stay in stored order).
struct ResourceContainer
{
    dynamic_array<ResourceContainerEntry> entries{kMemManager};
};

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies{kMemManager};

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 147;
    static constexpr int kMonoScriptClassID = 115;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    bool IsReachabilityLeaf() const override { return true; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    typedef const ResourceContainerEntry* iterator;
    struct Range
    {
        iterator first;
        iterator second;
        iterator begin() const { return first; }
        iterator end() const { return second; }
        bool empty() const { return first == second; }
    };
    // The entries whose key equals the path with A-Z folded to a-z, in
    // stored order; the path is used whole (no extension or separator games).
    Range GetPathRange(const std::string& path) const;

    // Loads every asset the given asset needs (not the asset itself): first
    // the scripts of the whole closure, then the closure depth first.
    void PreloadDependencies(InstanceID instanceID);

    // Replace the tables as a read would (sorted afterwards).
    void SetContainer(const dynamic_array<ResourceContainerEntry>& entries);
    void SetDependentAssets(const dynamic_array<ResourceManager_Dependency>& records);
    const dynamic_array<ResourceContainerEntry>& GetContainer() const { return m_Container.entries; }
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const
    {
        return m_DependentAssets;
    }
    // The index of the asset's record (bisection), or -1.
    int FindDependencyRecord(InstanceID instanceID) const;

private:
    void SortTables();

    ResourceContainer m_Container;
    dynamic_array<ResourceManager_Dependency> m_DependentAssets{kMemManager};
};

// Slot 12 of the global manager table; null (reported) when it is empty.
ResourceManager* GetResourceManager();
ResourceManager* GetResourceManagerIfExists();
