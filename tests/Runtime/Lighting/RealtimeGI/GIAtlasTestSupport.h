// The atlas tests' world: the generated plane scene's files under "gi:/",
// its two 4 x 4 systems loaded into a data store, engine objects up, an
// installed lightmap settings manager whose scene mapping places the systems
// side by side in one 8 x 8 atlas, and the atlas context pointing at them.
// The graphics device is the deriving fixture's.
#pragma once

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/Atlas/AtlasedSystem.h"
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIFileTestSupport.h"
#include "tests/Support/EngineClasses.h"

#include <memory>
#include <vector>

class GIAtlasWorld : public GIFileStream
{
protected:
    static constexpr int kAtlasSize = 8;

    // The device must be installed before this runs.
    void SetUpWorld()
    {
        GIFileStream::SetUp();
        StartEngineObjectsForTest();
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return 0; };
        services.getTextureID = [](const Texture& texture) { return texture.GetTextureID(); };
        SetShaderTextureServices(services);
        InitializeBuiltinTextures(); // the lightmap table's black texture
        ASSERT_TRUE(WriteGIPlaneScene("gi:/scene"));
        const GIPlaneScene scene = GetGIPlaneScene();
        for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
        {
            m_Hashes[i] = GetGISceneHash(scene.systems[i]);
            ASSERT_TRUE(m_Store.LoadSystemCore("gi:/scene", m_Hashes[i]));
            ASSERT_TRUE(m_Store.LoadInputWorkspace("gi:/scene", m_Hashes[i]));
            ASSERT_TRUE(m_Store.LoadVisibilityData("gi:/scene", m_Hashes[i]));
        }
        m_Store.CommitPending();

        m_Settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_Settings->Reset();
        SetGlobalManager(kManagerLightmapSettings, m_Settings);
        m_Records = std::make_unique<AtlasTextureRecords>();
        m_Context.sceneMapping = &m_Settings->GetEnlightenSceneMapping();
        m_Context.dataStore = &m_Store;
        m_Context.records = m_Records.get();
        SetGIAtlasContext(&m_Context);
        SetMapping({{0, 0, 0}, {0, 4, 0}}, {kAtlasSize});
    }
    void TearDownWorld()
    {
        for (AtlasedSystem* system : m_Systems)
            DestroySystem(system);
        SetGIAtlasContext(nullptr);
        m_Records.reset();
        SetGlobalManager(kManagerLightmapSettings, nullptr);
        m_Log.reset();
        CleanupBuiltinTextures();
        SetShaderTextureServices(ShaderTextureServices());
        StopEngineObjectsForTest();
        GIFileStream::TearDown();
    }

    struct Placement
    {
        int atlasIndex, offsetX, offsetY;
    };
    // Systems in the order of the scene's systems (more share the first
    // system's hashes with a 0x40 first byte); atlas i has hash byte 0xA0 + i
    // and its first system is the first placed in it.
    void SetMapping(const std::vector<Placement>& systems, const std::vector<int>& atlasSizes)
    {
        dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
        dynamic_array<EnlightenSystemInformation> records(kMemTempAlloc);
        dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
        dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
        for (std::size_t i = 0; i < atlasSizes.size(); ++i)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = atlasSizes[i];
            atlas.atlasHash.bytes[0] = std::uint8_t(0xA0 + i);
            atlas.firstSystemId = -1;
            atlases.push_back(atlas);
        }
        for (std::size_t i = 0; i < systems.size(); ++i)
        {
            EnlightenSystemInformation system;
            system.atlasIndex = systems[i].atlasIndex;
            system.atlasOffsetX = systems[i].offsetX;
            system.atlasOffsetY = systems[i].offsetY;
            system.inputSystemHash = SystemHash(int(i));
            system.radiositySystemHash = SystemHash(int(i));
            records.push_back(system);
            if (system.atlasIndex >= 0 && std::size_t(system.atlasIndex) < atlases.size() &&
                atlases[std::size_t(system.atlasIndex)].firstSystemId < 0)
                atlases[std::size_t(system.atlasIndex)].firstSystemId = int(i);
        }
        m_Settings->GetEnlightenSceneMapping().SetData(renderers, records, atlases, chunks);
    }
    Hash128 SystemHash(int i) const
    {
        if (i < GIPlaneScene::kSystemCount)
            return m_Hashes[i];
        Hash128 hash = m_Hashes[0];
        hash.bytes[0] = std::uint8_t(0x40 + i);
        return hash;
    }
    static Hash128 AtlasHash(int i)
    {
        Hash128 hash;
        hash.bytes[0] = std::uint8_t(0xA0 + i);
        return hash;
    }

    // An atlased system over system i's data (its identifier the system
    // hash), its irradiance and directional outputs placed, in the current
    // system set; destroyed at tear-down unless destroyed first.
    AtlasedSystem* MakeSystem(int i)
    {
        const RadiosityData* data = m_Store.FindSystemData(m_Hashes[i < 2 ? i : 0]);
        EXPECT_NE(data, nullptr);
        auto& core =
            m_Cores.emplace_back(std::make_unique<Enlighten::RadiosityCore>(*data->systemCore));
        const Hash128 hash = SystemHash(i);
        core->systemId = Geo::GeoGuid::FromBytes(hash.bytes);
        auto* system = new AtlasedSystem(core.get(), data->inputWorkspace, data->visibility);
        system->AllocateOutputTexture(nullptr, Enlighten::kOutputIrradiance);
        system->AllocateOutputTexture(nullptr, Enlighten::kOutputDirectionalIrradiance);
        m_Context.currentSystems[hash] = system;
        m_Systems.push_back(system);
        return system;
    }
    void DestroySystem(AtlasedSystem*& system)
    {
        if (system == nullptr)
            return;
        for (auto it = m_Context.currentSystems.begin(); it != m_Context.currentSystems.end();)
            it = it->second == system ? m_Context.currentSystems.erase(it) : std::next(it);
        for (AtlasedSystem*& kept : m_Systems)
            kept = kept == system ? nullptr : kept;
        delete system;
        system = nullptr;
    }
    void CaptureLog()
    {
        m_Log.reset(); // the old capture unhooks itself
        m_Log = std::make_unique<LogTypeCapture>();
    }
    std::vector<std::string> Messages() const
    {
        return m_Log != nullptr ? m_Log->Messages() : std::vector<std::string>();
    }

    Hash128 m_Hashes[GIPlaneScene::kSystemCount];
    GIDataStore m_Store;
    LightmapSettings* m_Settings = nullptr;
    std::unique_ptr<AtlasTextureRecords> m_Records;
    GIAtlasContext m_Context;
    std::vector<std::unique_ptr<Enlighten::RadiosityCore>> m_Cores;
    std::vector<AtlasedSystem*> m_Systems;
    std::unique_ptr<LogTypeCapture> m_Log;
};
