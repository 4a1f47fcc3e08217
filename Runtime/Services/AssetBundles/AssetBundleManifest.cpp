/*
 * Reads and writes a build's bundle tables and answers questions about names, hashes and
 * dependencies from them. Each table is keyed by the same bundle index: a query by name first
 * scans the name table for the index, and that index then finds the bundle's info record or
 * another bundle's name by binary search. The binary searches rely on the tables being stored in
 * ascending index order, which loading does not check. Queries change nothing and return copies,
 * so their results stay valid when the manifest is loaded again or destroyed.
 */
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <algorithm>
#include <set>

// The type string says "map", but the entries live in a vector: stored order and duplicate keys
// survive, and nothing sorts them on the way in. The same holds for the other two wrappers.
template <> struct SerializeTraits<AssetBundleNameTable>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(AssetBundleNameTable& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    // False because the records hold integers, strings and hashes and no object references; a
    // table that gained a reference would have to change this.
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<AssetBundleIndexSet>
{
    static const char* GetTypeString() { return "set"; }
    template <class TransferFunction>
    static void Transfer(AssetBundleIndexSet& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<AssetBundleInfoTable>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(AssetBundleInfoTable& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

// The dependency list is moved into an AssetBundleIndexSet for the transfer so that it is
// described as a "set" rather than as a plain vector, and moved back afterwards. The move back is
// needed when writing too, or saving would empty the list.
template <class TransferFunction> void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    AssetBundleIndexSet dependencies{std::move(AssetBundleDependencies)};
    transfer.Transfer(dependencies, "AssetBundleDependencies");
    AssetBundleDependencies = std::move(dependencies.entries);
}

template <class TransferFunction> void AssetBundleNameRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

template <class TransferFunction> void AssetBundleInfoRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

namespace
{
// Folds ASCII only, byte by byte, so UTF-8 sequences pass unchanged: "UI\Main" becomes "ui/main".
void FoldManifestName(std::string& name)
{
    for (char& c : name)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
}
} // namespace

AssetBundleManifest::AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
    SetHideFlags(61);
}

// Only the query is folded, not the stored names, so a stored name holding capitals or backslashes
// is not matched. The scan is linear because the table is ordered by index, not by name.
std::int32_t AssetBundleManifest::FindBundleIndex(const std::string& name) const
{
    std::string query = name;
    FoldManifestName(query);
    for (const AssetBundleNameRecord& record : AssetBundleNames.entries)
    {
        if (record.second.view() == query)
            return record.first;
    }
    return -1;
}

std::string AssetBundleManifest::NameOfIndex(std::int32_t index) const
{
    const auto& names = AssetBundleNames.entries;
    // lower_bound gives the first record whose index is not below the key, so the equality test
    // after it is what detects a gap: with indices 0, 2 and 5, a search for 3 lands on 5 and
    // yields an empty string.
    const auto found = std::lower_bound(
        names.begin(), names.end(), index,
        [](const AssetBundleNameRecord& record, std::int32_t key) { return record.first < key; });
    return found != names.end() && found->first == index ? std::string(found->second.view())
                                                         : std::string();
}

// Returns null when the index has no info record. The pointer goes into the vector of
// AssetBundleInfos, so it must not be kept across a reload or any change to that table.
const AssetBundleInfo* AssetBundleManifest::FindInfo(std::int32_t index) const
{
    const auto& infos = AssetBundleInfos.entries;
    const auto found = std::lower_bound(
        infos.begin(), infos.end(), index,
        [](const AssetBundleInfoRecord& record, std::int32_t key) { return record.first < key; });
    return found != infos.end() && found->first == index ? &found->second : nullptr;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const
{
    std::vector<std::string> names;
    for (const AssetBundleNameRecord& record : AssetBundleNames.entries)
        names.emplace_back(record.second.view());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundlesWithVariant() const
{
    std::vector<std::string> names;
    // A variant index that has no name record still adds an entry, an empty string, which sorts to
    // the front.
    for (const std::int32_t index : AssetBundlesWithVariant.entries)
        names.push_back(NameOfIndex(index));
    std::sort(names.begin(), names.end());
    return names;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const std::string& name) const
{
    const std::int32_t index = FindBundleIndex(name);
    if (index == -1)
    {
        ReportLogMessage(FormatString("AssetBundle with name \"%s\" doesn't exist in the "
                                      "AssetBundleManifest.",
                                      name.c_str())
                             .c_str(),
                         0, __FILE__, __LINE__, kLogModeWarning, 0);
        return Hash128();
    }
    // A bundle that has a name but no info record also gives the zero hash, without the warning
    // above.
    const AssetBundleInfo* info = FindInfo(index);
    return info != nullptr ? info->AssetBundleHash : Hash128();
}

// Collects the transitive dependencies as indices first and turns them into names at the end. The
// starting bundle is not put in the closure itself, so it appears in the result only when a cycle
// leads back to it: if 0 depends on 1 and 1 on 0, the result names both.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& name) const
{
    std::vector<std::string> names;
    const std::int32_t start = FindBundleIndex(name);
    if (start == -1)
        return names;
    // Downloaded data may hold chains of any length and cycles: an explicit
    // work list, each index visited once.
    std::set<std::int32_t> closure;
    std::vector<std::int32_t> pending{start};
    while (!pending.empty())
    {
        const std::int32_t index = pending.back();
        pending.pop_back();
        const AssetBundleInfo* info = FindInfo(index);
        // An index without an info record has nothing to follow, but it is already in the closure
        // and is still listed.
        if (info == nullptr)
            continue;
        for (const std::int32_t dependency : info->AssetBundleDependencies)
        {
            // insert reports false for an index seen before, so it is not queued again; this is
            // what ends a cycle.
            if (closure.insert(dependency).second)
                pending.push_back(dependency);
        }
    }
    for (const std::int32_t index : closure)
        names.push_back(NameOfIndex(index));
    // The set is ordered by index, so the names need a sort of their own.
    std::sort(names.begin(), names.end());
    return names;
}

template <class TransferFunction> void AssetBundleManifest::TransferFields(TransferFunction& transfer)
{
    // Emptying the tables before a read makes a second load replace the old content. When writing,
    // the branch is compiled out and the tables stay as they are.
    if constexpr (TransferFunction::IsReading())
    {
        AssetBundleNames.entries.clear();
        AssetBundlesWithVariant.entries.clear();
        AssetBundleInfos.entries.clear();
    }
    transfer.Transfer(AssetBundleNames, "AssetBundleNames");
    transfer.Transfer(AssetBundlesWithVariant, "AssetBundlesWithVariant");
    transfer.Transfer(AssetBundleInfos, "AssetBundleInfos");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AssetBundleManifest, NamedObject)

namespace
{
Object* CreateAssetBundleManifest(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<AssetBundleManifest>(label, mode);
}

void RegisterAssetBundleManifestClass()
{
    // The base class is made sure of first, since the registration below names it as the parent.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(AssetBundleManifest::kClassID, NamedObject::kClassID, "AssetBundleManifest",
                      sizeof(AssetBundleManifest), &CreateAssetBundleManifest, false);
}

// Constructed during static initialisation, which passes on the class ID and the callback without
// registering the class at this point.
const EngineClassRegistration s_AssetBundleManifestClass(AssetBundleManifest::kClassID,
                                                         &RegisterAssetBundleManifestClass, nullptr,
                                                         nullptr, nullptr);
} // namespace
