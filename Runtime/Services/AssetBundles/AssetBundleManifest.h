// AssetBundleManifest (class 290): the manifest of a build of asset bundles,
// loaded from a bundle of its own. It names every bundle of the build by
// index, marks the variants and keeps each bundle's content hash and direct
// dependencies; scripts ask it which bundles exist and which must be loaded
// before a given one. Main thread.
#pragma once

#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Transfer/ConstantString.h"

#include <cstdint>
#include <string>
#include <vector>

// A bundle's content hash and the bundles it depends on directly (indices,
// sorted).
struct AssetBundleInfo
{
    Hash128 AssetBundleHash;
    std::vector<std::int32_t> AssetBundleDependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AssetBundleNameRecord
{
    std::int32_t first = 0;
    ConstantString second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AssetBundleInfoRecord
{
    std::int32_t first = 0;
    AssetBundleInfo second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The three tables as stored: kept in stored order, expected sorted by index.
struct AssetBundleNameTable
{
    std::vector<AssetBundleNameRecord> entries;
};
struct AssetBundleIndexSet
{
    std::vector<std::int32_t> entries;
};
struct AssetBundleInfoTable
{
    std::vector<AssetBundleInfoRecord> entries;
};

class AssetBundleManifest : public NamedObject
{
public:
    static constexpr int kClassID = 290;

    AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The index of the first name (in index order) equal to the query with
    // A-Z folded and backslashes made slashes; -1 when none is.
    std::int32_t FindBundleIndex(const std::string& name) const;
    // Every name, sorted byte-wise.
    std::vector<std::string> GetAllAssetBundles() const;
    // The variants' names, sorted.
    std::vector<std::string> GetAllAssetBundlesWithVariant() const;
    // The zero hash, with a warning quoting the name, for an unknown name.
    Hash128 GetAssetBundleHash(const std::string& name) const;
    // Every bundle the named one depends on, directly or through others,
    // sorted; empty for an unknown name. A chain of any length or a cycle in
    // the stored data ends (a work list, no recursion).
    std::vector<std::string> GetAllDependencies(const std::string& name) const;

    AssetBundleNameTable AssetBundleNames;
    AssetBundleIndexSet AssetBundlesWithVariant;
    AssetBundleInfoTable AssetBundleInfos;

private:
    // "" for an index without a name.
    std::string NameOfIndex(std::int32_t index) const;
    const AssetBundleInfo* FindInfo(std::int32_t index) const;
};
