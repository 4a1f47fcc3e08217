// BuildSettings (global manager slot 10, class 141): what the built player
// holds: the scenes in build order and the data file of each, the engine
// features the build uses, the engine version it was built with, the type
// hashes downloaded content must match, and the preferred graphics
// interfaces. Loaded from the main data file, read-only afterwards. Lookups
// never fail loudly: out-of-range indices give "", absent names -1, absent
// keys the all-zero hash. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>
#include <string>

// One stored map entry ("pair" of "first" and "second").
template <class Key> struct BuildHashEntry
{
    Key first{};
    Hash128 second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A map stored as its entries in key order ("map" holding "Array"). Read back
// in stream order: lookups rely on the file being sorted.
template <class Entry> struct StoredMap
{
    dynamic_array<Entry> entries{kMemManager};
};

class BuildSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 141;

    // Every feature flag on but cluster rendering, version "1.6.0".
    BuildSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    // Builds the scene data-file list and parses the version.
    void OnAfterLoad(int mode) override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // "mainData" for scene 0, "level<k-1>" for scene k; "" out of range.
    std::string GetSceneDataFile(int index) const;
    // The first scene whose file name without extension equals the name,
    // ignoring ASCII case; -1 when none does.
    int FindSceneIndex(const std::string& name) const;
    // The scene's file name without folder and extension; "" out of range.
    std::string SceneNameAt(int index) const;
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    Hash128 FindClassHash(int classID) const;
    Hash128 FindScriptHash(const Hash128& scriptIdentity) const;
    // m_Version as a number (VersionStringToNumber).
    std::uint32_t GetParsedVersion() const { return m_ParsedVersion; }

    dynamic_array<std::string> scenes{kMemManager};
    dynamic_array<std::string> preloadedPlugins{kMemManager};
    StoredMap<BuildHashEntry<std::int32_t>> runtimeClassHashes;
    StoredMap<BuildHashEntry<Hash128>> scriptHashes;
    bool hasRenderTexture = true;
    bool enableDynamicBatching = true;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    // Lights other than directional ones may cast shadows.
    bool hasLocalLightShadows = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool enableMultipleDisplays = true;
    bool hasClusterRendering = false;
    std::string m_AuthToken;
    std::string m_Version = "1.6.0";
    dynamic_array<std::int32_t> m_GraphicsAPIs{kMemManager};

private:
    dynamic_array<std::string> m_SceneDataFiles{kMemManager};
    std::uint32_t m_ParsedVersion = 0;
};

// Global manager slot 10; GetBuildSettings reports when it is empty.
BuildSettings* GetBuildSettings();
BuildSettings* GetBuildSettingsIfExists();
