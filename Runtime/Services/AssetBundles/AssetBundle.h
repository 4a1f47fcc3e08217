// AssetBundle (class 142): the table of contents of an open asset bundle, the
// object at path ID 1 (or 2) of the bundle's first serialized file, or made at
// run time when that file holds none. It lists per asset path the objects of
// the asset and the slice of the flat preload table to load before it, names
// the main asset and the bundles it depends on, and holds the source of the
// bundle's files (a web stream, a download-cache entry or an in-memory
// archive). Opening (AssetBundleLoading.h) attaches the source, the registry
// (AssetBundleManager.h) files it by name, unloading tears it down.
//
// Main thread, except that the registry reads name, scenes and source under
// its own mutex from the loading thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transfer/ConstantString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BundleArchive;
class CachedBundleLock;
class WebStream;

// One loadable entry: the asset and its slice [preloadIndex, preloadIndex +
// preloadSize) of m_PreloadTable.
struct AssetInfo
{
    std::int32_t preloadIndex = 0;
    std::int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// One stored container entry ("pair" of the path and its AssetInfo).
struct AssetBundleEntry
{
    std::string first;
    AssetInfo second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The ordered multimap from path to AssetInfo, stored as its entries ("map"
// > "Array"). Kept sorted by key, byte-wise (unsigned, shorter first on a
// common prefix); equal keys keep the order they were read in.
struct AssetBundleContainer
{
    dynamic_array<AssetBundleEntry> entries{kMemFile};
};

class AssetBundle : public NamedObject
{
public:
    static constexpr int kClassID = 142;
    static constexpr int kHideFlags = 61;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    // Releases the stream reference and the cache entry's in-use mark; an
    // in-memory archive must have been unmounted and taken by unloading.
    ~AssetBundle() override;
    int GetClassID() const override { return kClassID; }
    // The unload collector never follows a bundle's references.
    bool IsReachabilityLeaf() const override { return true; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    typedef const AssetBundleEntry* iterator;
    struct Range
    {
        iterator first;
        iterator second;
        iterator begin() const { return first; }
        iterator end() const { return second; }
        bool empty() const { return first == second; }
        std::size_t size() const { return static_cast<std::size_t>(second - first); }
    };
    // The entries for a path or short asset name as a script gives it: A-Z
    // folded, backslashes made slashes; a name without '/' matches the last
    // component of the first key (in key order) whose component equals it
    // (without extension when the name has none). Empty when nothing matches.
    Range GetPathRange(const std::string& name) const;
    Range GetAllEntries() const;

    // The preload slice of an entry; false (reported) when it lies outside
    // m_PreloadTable, which comes from downloaded data.
    bool GetPreloadRange(const AssetInfo& info, std::size_t& begin, std::size_t& end) const;

    // Replaces the container as a read would (sorted stably afterwards).
    void SetContainer(const std::vector<AssetBundleEntry>& entries);

    // Sources of the bundle's files (at most one is set in practice).
    WebStream* GetWebStream() const { return m_WebStream; }
    // Takes one reference on the stream (released by the destructor).
    void AttachWebStream(WebStream* stream);
    CachedBundleLock* GetCachedEntry() const { return m_CachedEntry.get(); }
    void SetCachedEntry(std::unique_ptr<CachedBundleLock> entry);
    BundleArchive* GetMemoryArchive() const { return m_MemoryArchive.get(); }
    void SetMemoryArchive(std::unique_ptr<BundleArchive> archive);
    // Hands the archive to unloading, which unmounts and destroys it.
    std::unique_ptr<BundleArchive> TakeMemoryArchive();

    // Closes the bundle: unregisters it; with unloadAllLoadedObjects every
    // loaded object of its files is destroyed, otherwise they stay alive cut
    // off from the files; its archive paths and the bundle object go, then
    // its serialized files are closed. A bundle without a source is reported
    // ("Resource file has already been unloaded.") and left alive.
    static void Unload(AssetBundle& bundle, bool unloadAllLoadedObjects);

    // Scene names of a streamed-scene bundle: each key's last component
    // without its extension, in container order. None for other bundles.
    std::vector<std::string> GetSceneNames() const;

    dynamic_array<PPtr<Object>> m_PreloadTable{kMemFile};
    AssetBundleContainer m_Container;
    AssetInfo m_MainAsset;
    std::uint32_t m_RuntimeCompatibility = 1;
    ConstantString m_AssetBundleName;
    std::vector<ConstantString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

private:
    void SortContainer();

    WebStream* m_WebStream = nullptr;
    std::unique_ptr<CachedBundleLock> m_CachedEntry;
    std::unique_ptr<BundleArchive> m_MemoryArchive;
};

// Destroys every loaded object of one serialized file (by archive path) and
// forgets the file's instance-ID mappings.
void UnloadAllObjectsOfFile(const std::string& path);
