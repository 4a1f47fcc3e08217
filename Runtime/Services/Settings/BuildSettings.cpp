/*
 * Holds the data stored with a built player and answers lookups in it. TransferFields moves the
 * stored fields, then OnAfterLoad derives the scene data-file list and the numeric version from
 * them. GetSceneDataFile depends on that second step and returns an empty string for any index
 * before it. Scene names are searched in build order, while hashes are found by binary search in
 * entries kept in the order they were read.
 */
#include "Runtime/Services/Settings/BuildSettings.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Base/Strings/VersionNumber.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/Settings/Internal/SettingsAccess.h"

#include <algorithm>

// Stores the map as a plain array of its entries, with no sorting on the way in or out. The PPtr
// flag is false for every Entry type, which fits the integer and hash entries used here; an entry
// holding object references would need it changed.
template <class Entry> struct SerializeTraits<StoredMap<Entry>>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(StoredMap<Entry>& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

namespace
{
constexpr const char* kDefaultVersion = "1.6.0";

bool IsValidIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// "Levels/Intro.scene" becomes "Intro".
std::string SceneName(const std::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

// Binary search in entries sorted by key; the all-zero hash when absent.
template <class Key, class Less>
Hash128 FindHash(const dynamic_array<BuildHashEntry<Key>>& entries, const Key& key, Less less)
{
    // Finds the first entry whose key is not less than the wanted one. With keys 1, 4, 9, a search
    // for 5 stops at 9, and the test below sees 5 < 9 and reports it absent; a search for 10
    // reaches the end. Unsorted entries could make a present key look absent.
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [&](const BuildHashEntry<Key>& entry, const Key& wanted)
                                        { return less(entry.first, wanted); });
    if (found == entries.end() || less(key, found->first))
        return Hash128();
    return found->second;
}
} // namespace

// Parsing the default here keeps the number in step with m_Version's initial value until a load
// replaces both.
BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_ParsedVersion(VersionStringToNumber(kDefaultVersion))
{
}

void BuildSettings::OnAfterLoad(int mode)
{
    GlobalGameManager::OnAfterLoad(mode);
    // Cleared so that a repeated load rebuilds the list instead of appending to it.
    m_SceneDataFiles.clear();
    if (scenes.empty())
    {
        // A build without scenes has one nameless scene stored in "mainData".
        m_SceneDataFiles.push_back("mainData");
        // Keeps scenes as long as m_SceneDataFiles, so index 0 is valid in both.
        scenes.push_back(std::string());
    }
    else
    {
        m_SceneDataFiles.push_back("mainData");
        // Three scenes give "mainData", "level0", "level1": the first has its own file name, so
        // the level numbers lag the build index by one.
        for (std::size_t k = 1; k < scenes.size(); ++k)
            m_SceneDataFiles.push_back(FormatString("level%d", static_cast<int>(k - 1)));
    }
    m_ParsedVersion = VersionStringToNumber(m_Version.c_str());
}

std::string BuildSettings::GetSceneDataFile(int index) const
{
    if (!IsValidIndex(index, m_SceneDataFiles.size()))
        return std::string();
    return m_SceneDataFiles[static_cast<std::size_t>(index)];
}

// Folders are ignored, so of two scenes with the same file name in different folders the one
// earlier in the build order is found. The result can be passed to GetSceneDataFile.
int BuildSettings::FindSceneIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < scenes.size(); ++i)
    {
        if (CompareStringsIgnoreCase(SceneName(scenes[i]).c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::string BuildSettings::SceneNameAt(int index) const
{
    if (!IsValidIndex(index, scenes.size()))
        return std::string();
    return SceneName(scenes[static_cast<std::size_t>(index)]);
}

Hash128 BuildSettings::FindClassHash(int classID) const
{
    return FindHash(runtimeClassHashes.entries, static_cast<std::int32_t>(classID),
                    [](std::int32_t a, std::int32_t b) { return a < b; });
}

Hash128 BuildSettings::FindScriptHash(const Hash128& scriptIdentity) const
{
    return FindHash(scriptHashes.entries, scriptIdentity,
                    [](const Hash128& a, const Hash128& b) { return a < b; });
}

// The calls follow the stored order, which differs from the member order in the class: hasShadows
// comes before enableDynamicBatching here. Moving a call changes the layout that is read. The
// data-file list and parsed version are not stored, as OnAfterLoad rebuilds them.
template <class TransferFunction> void BuildSettings::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(hasRenderTexture, "hasRenderTexture");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(enableMultipleDisplays, "enableMultipleDisplays");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    // Realigns the stream after the nine flags, before the strings.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(BuildSettings, GlobalGameManager)

BuildSettings* GetBuildSettings()
{
    return GetSettingsManagerOrReport<BuildSettings>(kManagerBuildSettings, "build settings");
}

// For callers that can go on without build settings: a missing manager is not reported, so they
// must test for null.
BuildSettings* GetBuildSettingsIfExists()
{
    return GetGlobalManagerAs<BuildSettings>(kManagerBuildSettings);
}
