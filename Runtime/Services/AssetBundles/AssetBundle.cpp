/*
 * Holds a bundle's table of contents and the sources of its files, and moves both through load,
 * lookup and teardown. TransferFields reads or writes the serialized form, turning older layouts
 * into the current one, and every read ends in SortContainer. GetPathRange depends on that order,
 * since it finds a path by binary search; the slice of an entry it returns then goes through
 * GetPreloadRange before it indexes m_PreloadTable. The destructor gives up whichever source is
 * still held, after the registry has dropped the bundle. Static registration at the end makes the
 * class known to the object system.
 */
#include "Runtime/Services/AssetBundles/AssetBundle.h"

#include "Runtime/Base/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Base/Files/Archive/BundleArchive.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/DownloadCache/WebStream.h"

#include <algorithm>
#include <type_traits>

template <> struct SerializeTraits<AssetBundleContainer>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(AssetBundleContainer& data, TransferFunction& transfer)
    {
        // The entries are transferred directly as the array of the map, with no named field in
        // between, so the stored form stays a map holding an array.
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

namespace
{
// The first layout: the container mapped paths straight to objects and the
// main asset was a plain reference.
struct AssetBundleEntryVersion1
{
    std::string first;
    // The object itself, where the current layout stores an AssetInfo with a preload slice.
    PPtr<Object> second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Exists only while TransferFields converts a version 1 read, hence the temporary allocator.
struct AssetBundleContainerVersion1
{
    dynamic_array<AssetBundleEntryVersion1> entries{kMemTempAlloc};
};
} // namespace

template <> struct SerializeTraits<AssetBundleContainerVersion1>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(AssetBundleContainerVersion1& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

namespace
{
// Folds in place and only touches ASCII, so bytes of multi-byte characters pass unchanged:
// "Assets\Units\Hero.prefab" becomes "assets/units/hero.prefab".
void FoldBundlePath(std::string& path)
{
    for (char& c : path)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
}

// The text after the last '.', empty when there is none or a '/' follows it.
std::string_view BundlePathExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name is not an extension: in "units.v2/hero" a slash follows the last dot,
    // so the result is empty.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return {};
    return path.substr(dot + 1);
}

// Cuts at the last dot only, so "units/hero.v2.prefab" gives "units/hero.v2". The view points into
// the caller's string and must not outlive it.
std::string_view WithoutBundlePathExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return path;
    return path.substr(0, dot);
}

std::string_view LastBundlePathComponent(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool BundleKeyLess(const AssetBundleEntry& a, const AssetBundleEntry& b)
{
    return a.first < b.first;
}
} // namespace

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlags(kHideFlags);
}

AssetBundle::~AssetBundle()
{
    // The registry lets go first, because it reads the bundle's name and source from the loading
    // thread and the steps below take the source apart.
    if (AssetBundleManager* manager = GetAssetBundleManagerPtr())
        manager->ForgetBundle(*this);
    if (m_WebStream != nullptr)
    {
        m_WebStream->Release();
        m_WebStream = nullptr;
    }
    if (m_CachedEntry)
    {
        // The mark is cleared while the entry still exists, since its folder is the key; without a
        // cache only the entry is freed.
        if (DownloadCache* cache = GetCachingManager().GetCache())
            cache->UnmarkInUse(m_CachedEntry->GetFolder());
        m_CachedEntry.reset();
    }
    // Unloading takes the archive first; one left here (engine clean-up) must
    // not stay reachable through the archive file system once freed.
    if (m_MemoryArchive)
    {
        GetAssetBundleFileSystem()->RemoveArchive(m_MemoryArchive.get());
        m_MemoryArchive.reset();
    }
}

void AssetBundle::AttachWebStream(WebStream* stream)
{
    if (stream == m_WebStream)
        return;
    // The new reference is taken before the old one is dropped. Passing null just releases the
    // stream held so far.
    if (stream != nullptr)
        stream->AddRef();
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    m_WebStream = stream;
}

void AssetBundle::SetCachedEntry(std::unique_ptr<CachedBundleLock> entry)
{
    m_CachedEntry = std::move(entry);
}

void AssetBundle::SetMemoryArchive(std::unique_ptr<BundleArchive> archive)
{
    m_MemoryArchive = std::move(archive);
}

std::unique_ptr<BundleArchive> AssetBundle::TakeMemoryArchive()
{
    // Leaves the member null, so the destructor skips its own unmounting afterwards.
    return std::move(m_MemoryArchive);
}

void AssetBundle::SortContainer()
{
    // Must stay the same ordering that GetPathRange searches with. Stability keeps several entries
    // under one path in the order they were read.
    std::stable_sort(m_Container.entries.begin(), m_Container.entries.end(), &BundleKeyLess);
}

void AssetBundle::SetContainer(const std::vector<AssetBundleEntry>& entries)
{
    m_Container.entries.clear();
    for (const AssetBundleEntry& entry : entries)
        m_Container.entries.push_back(entry);
    SortContainer();
}

AssetBundle::Range AssetBundle::GetAllEntries() const
{
    const AssetBundleEntry* begin = m_Container.entries.data();
    return Range{begin, begin + m_Container.entries.size()};
}

AssetBundle::Range AssetBundle::GetPathRange(const std::string& name) const
{
    std::string query = name;
    FoldBundlePath(query);
    const Range all = GetAllEntries();
    if (query.find('/') == std::string::npos)
    {
        // A name with an extension has to match it too: "hero.png" does not find
        // "units/hero.prefab", while "hero" does.
        const bool keepExtension = !BundlePathExtension(query).empty();
        for (const AssetBundleEntry& entry : all)
        {
            std::string_view key = entry.first;
            if (!keepExtension)
                key = WithoutBundlePathExtension(key);
            if (LastBundlePathComponent(key) == query)
            {
                // The short name is replaced by the full stored key, so the search below returns
                // every entry under that key and none from another folder with the same file name.
                query = entry.first;
                break;
            }
        }
    }
    const auto range = std::equal_range(
        all.first, all.second, query,
        [](const auto& a, const auto& b)
        {
            // equal_range calls the comparison with the key on either side, so the type of the
            // first argument tells which one is the entry.
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string>)
                return a < b.first;
            else
                return a.first < b;
        });
    return Range{range.first, range.second};
}

bool AssetBundle::GetPreloadRange(const AssetInfo& info, std::size_t& begin,
                                  std::size_t& end) const
{
    const std::int64_t first = info.preloadIndex;
    // Summed in 64 bits, so a large index plus size cannot wrap past the check. With a table of
    // 10, 8+2 ends at 10 and passes, while 8+3 is refused; a size of 0 gives an empty slice.
    const std::int64_t last = first + static_cast<std::int64_t>(info.preloadSize);
    if (info.preloadSize < 0 || first < 0 ||
        last > static_cast<std::int64_t>(m_PreloadTable.size()))
    {
        ReportLogMessage(FormatString("The AssetBundle '%s' lists the preload range %d+%d outside "
                                      "its preload table of %zu entries; nothing is preloaded for it.",
                                      GetName(), info.preloadIndex, info.preloadSize,
                                      m_PreloadTable.size())
                             .c_str(),
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        // Callers that ignore the result still get an empty slice.
        begin = end = 0;
        return false;
    }
    begin = static_cast<std::size_t>(first);
    end = static_cast<std::size_t>(last);
    return true;
}

std::vector<std::string> AssetBundle::GetSceneNames() const
{
    std::vector<std::string> names;
    if (!m_IsStreamedSceneAssetBundle)
        return names;
    // "levels/Town.unity" is cut to "levels/Town", then to "Town". The views point into the key,
    // so each name is copied into its own string.
    for (const AssetBundleEntry& entry : m_Container.entries)
        names.emplace_back(LastBundlePathComponent(WithoutBundlePathExtension(entry.first)));
    return names;
}

template <class TransferFunction> void AssetBundle::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingReader>;
    if constexpr (TransferFunction::IsReading())
    {
        // Cleared up front because the version 1 path returns without reading the preload table or
        // the dependencies, and old contents would otherwise survive.
        m_PreloadTable.clear();
        m_Container.entries.clear();
        m_Dependencies.clear();
    }
    if constexpr (kConverting)
    {
        // The member starts at 1, so it is zeroed here for the layouts that do not store it.
        m_RuntimeCompatibility = 0;
        if (transfer.IsVersion(1))
        {
            AssetBundleContainerVersion1 stored;
            transfer.Transfer(stored, "m_Container");
            for (const AssetBundleEntryVersion1& entry : stored.entries)
            {
                AssetBundleEntry converted;
                converted.first = entry.first;
                // The slice stays 0+0, which GetPreloadRange accepts as empty, in keeping with the
                // empty preload table of this layout.
                converted.second.asset = entry.second;
                m_Container.entries.push_back(converted);
            }
            PPtr<Object> mainAsset;
            transfer.Transfer(mainAsset, "m_MainAsset");
            m_MainAsset = AssetInfo{0, 0, mainAsset};
            // The early return bypasses the sort at the end, so this path needs its own.
            SortContainer();
            return;
        }
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    if constexpr (kConverting)
    {
        // The second layout predates the runtime check: such bundles are
        // refused when opened with checks.
        if (!transfer.IsVersion(2))
            transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    }
    else
    {
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    }
    transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
    // Stored order is not relied on; passes that do not read leave the entries as they are.
    if constexpr (TransferFunction::IsReading())
        SortContainer();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AssetBundle, NamedObject)

namespace
{
Object* CreateAssetBundle(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<AssetBundle>(label, mode);
}

void RegisterAssetBundleClass()
{
    // The parent must be registered before the call below names it as the base class.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(AssetBundle::kClassID, NamedObject::kClassID, "AssetBundle",
                      sizeof(AssetBundle), &CreateAssetBundle, false);
}

// Constructed during static initialisation, it hands over the function that registers the class.
const EngineClassRegistration s_AssetBundleClass(AssetBundle::kClassID, &RegisterAssetBundleClass,
                                                 nullptr, nullptr, nullptr);
} // namespace
