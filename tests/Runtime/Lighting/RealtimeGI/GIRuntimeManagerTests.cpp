#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/LightAttenuation/LightAttenuation.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIDataStoreTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kDataPath = "gi:/Levels/GI/Race";

TEST(GIRuntimeManagerWorkers, CountsFollowTheUsageAndNeverFallBelowOne)
{
    const struct
    {
        int processors, usage;
        std::uint32_t workers;
    } cases[] = {
        {4, 25, 1}, {8, 50, 4},  {1, 100, 1}, {2, 50, 1},    {8, 0, 1},
        {3, 99, 2}, {8, 200, 8}, {8, -10, 1}, {16, 100, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnlightenRuntimeManager::ComputeWorkerCount(c.processors, c.usage), c.workers)
            << c.processors << " processors at " << c.usage;
}

TEST(GIRuntimeManagerPaths, TheDataLiesInAGIFolderBesideTheScene)
{
    const struct
    {
        const char* scene;
        const char* data;
    } cases[] = {
        {"Levels/Race", "Levels/GI/Race"},
        {"Levels/Race.scene", "Levels/GI/Race"},
        {"Race", "GI/Race"},
        {"Race.scene", "GI/Race"},
        {"/data/Levels/Night.Race.scene", "/data/Levels/GI/Night.Race"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSceneGIDataPath(c.scene), c.data) << c.scene;
}

TEST(GIRuntimeManagerProbes, EachOutputRecordAddsItsWeightedL1HarmonicsPerChannel)
{
    GIProbeOutput output;
    output.Resize(2);
    ASSERT_EQ(output.GetRecordCount(), 2);
    float* record = output.Record(1);
    for (int i = 0; i < 12; ++i)
        record[i] = float(i + 1);
    SphericalHarmonicsL2 sh;
    output.AddRecord(1, 0.5f, sh);
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* in = record + 4 * channel; // constant, x, y, z
        EXPECT_EQ(sh.Get(channel, 0), 0.5f * in[0]);
        EXPECT_EQ(sh.Get(channel, 1), 0.5f * in[2]) << "y";
        EXPECT_EQ(sh.Get(channel, 2), 0.5f * in[3]) << "z";
        EXPECT_EQ(sh.Get(channel, 3), 0.5f * in[1]) << "x";
        EXPECT_EQ(sh.Get(channel, 4), 0.0f);
    }
    SphericalHarmonicsL2 untouched;
    output.AddRecord(2, 1.0f, untouched);
    output.AddRecord(-1, 1.0f, untouched);
    output.AddRecord(0, 1.0f, untouched);
    for (float value : untouched.sh)
        EXPECT_EQ(value, 0.0f) << "out of range, or a zero record, adds nothing";
}

// The generated plane scene's files under gi:/Levels/GI/Race, engine objects
// and a device for the atlas textures, a lightmap settings manager whose
// mapping places the two systems (renderers 1001 and 1002) in one atlas, and
// light probes of three probes listing the scene's probe set from probe 1.
// Kit memory is counted: a test ends with none left.
class GIRuntimeManagerTest : public GIDataTest
{
protected:
    void SetUp() override
    {
        GIDataTest::SetUp();
        SetGfxDevice(&m_Device);
        StartEngineObjectsForTest();
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return 0; };
        services.getTextureID = [](const Texture& texture) { return texture.GetTextureID(); };
        SetShaderTextureServices(services);
        InitializeBuiltinTextures();
        ASSERT_TRUE(WriteGIPlaneScene(kDataPath));
        const GIPlaneScene scene = GetGIPlaneScene();
        for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
        {
            m_SystemIds[i] = scene.systems[i];
            m_Systems[i] = GetGISceneHash(scene.systems[i]);
        }
        m_ProbeSet = GetGISceneHash(scene.probeSet);

        m_Settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_Settings->Reset();
        SetGlobalManager(kManagerLightmapSettings, m_Settings);
        MakeGIPlaneSceneMapping(m_Settings->GetEnlightenSceneMapping(), {1001, 1002});
        m_Probes.m_Positions.resize(3);
        const std::int32_t first = 1;
        m_Probes.SetProbeSets(&m_ProbeSet, &first, 1);
        m_Manager = std::make_unique<EnlightenRuntimeManager>();
    }
    void TearDown() override
    {
        m_Manager.reset();
        SetGlobalManager(kManagerLightmapSettings, nullptr);
        DestroyObjectNow(m_Settings);
        CleanupBuiltinTextures();
        SetShaderTextureServices(ShaderTextureServices());
        StopEngineObjectsForTest();
        SetGfxDevice(nullptr);
        GIDataTest::TearDown();
    }

    void UseProbes() { m_Settings->SetLightProbes(&m_Probes); }
    // The kit's own count once every queued command ran.
    std::size_t KitSystemCount()
    {
        m_Manager->GetUpdateManager()->Flush();
        return m_Manager->GetUpdateManager()->GetSystemCount();
    }
    void ClearMapping() { m_Settings->GetEnlightenSceneMapping() = EnlightenSceneMapping(); }
    // The messages of the GI code (the texture code may add its own).
    std::vector<std::string> GIMessages() const
    {
        std::vector<std::string> found;
        for (const std::string& message : Messages())
            if (message.find("system") != std::string::npos ||
                message.find("probe set") != std::string::npos)
                found.push_back(message);
        return found;
    }
    static HashSet<Hash128> Set(std::initializer_list<Hash128> hashes)
    {
        HashSet<Hash128> set(kMemTempAlloc);
        for (const Hash128& hash : hashes)
            set.Add(hash);
        return set;
    }

    RecordingGfxDevice m_Device;
    LightmapSettings* m_Settings = nullptr;
    LightProbes m_Probes;
    Geo::GeoGuid m_SystemIds[GIPlaneScene::kSystemCount];
    Hash128 m_Systems[GIPlaneScene::kSystemCount];
    Hash128 m_ProbeSet;
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
};

TEST_F(GIRuntimeManagerTest, UpdateGIDataAddsTheScenesSystemsAndProbeSetAndRecreatingOpensNoFile)
{
    UseProbes();
    EXPECT_EQ(m_Manager->GetUpdateManager(), nullptr);
    m_Manager->UpdateGIData(kDataPath);

    ASSERT_NE(m_Manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(m_Manager->GetWorkerCount(), m_Manager->GetWantedWorkerCount());
    EXPECT_EQ(KitSystemCount(), 2u);
    ASSERT_EQ(m_Manager->GetCurrentSystems().size(), 2u);
    ASSERT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets()[0].hash, m_ProbeSet);
    // Both systems' albedo is queued, by identifier, in order.
    std::vector<Geo::GeoGuid> expected = {m_SystemIds[0], m_SystemIds[1]};
    std::sort(expected.begin(), expected.end());
    const auto& pending = m_Manager->GetPendingMaterials();
    EXPECT_EQ(std::vector<Geo::GeoGuid>(pending.begin(), pending.end()), expected);
    // The probe output has one record per probe and the light probes read it.
    EXPECT_EQ(m_Manager->GetProbeOutputLength(), 3u);
    EXPECT_EQ(m_Probes.GetRealtimeData(), m_Manager->GetProbeOutput());
    // The environment is sent again; the lightmap table has the one atlas.
    Hash128 ones;
    std::memset(ones.bytes, 0xFF, 16);
    EXPECT_EQ(m_Manager->GetLastEnvironmentHash(), ones);
    EXPECT_EQ(m_Settings->GetDynamicLightmapTextureIDs().size(), 1u);
    EXPECT_EQ(m_Manager->GetGIParameters().maxQueuedUpdates, 2u);
    EXPECT_EQ(m_Manager->GetGIParameters().reserved00625, 0.2f);
    EXPECT_EQ(GIMessages(), std::vector<std::string>());

    // A changed usage re-creates the update manager from the data in hand.
    m_Files.opens = 0;
    m_Settings->SetRuntimeCPUUsage(100);
    HLRTManager* before = m_Manager->GetUpdateManager();
    m_Manager->CreateUpdateManager();
    EXPECT_NE(m_Manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(m_Manager->GetWorkerCount(),
              EnlightenRuntimeManager::ComputeWorkerCount(QueryProcessorCount(), 100));
    EXPECT_EQ(KitSystemCount(), 2u);
    EXPECT_EQ(m_Manager->GetCurrentSystems().size(), 2u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u);
    EXPECT_EQ(m_Files.opens, 0) << "re-adding needs no file";
    (void)before;

    // Unloading the scene removed its mapping: its systems and data go.
    ClearMapping();
    m_Manager->UpdateGIData("");
    EXPECT_EQ(KitSystemCount(), 0u);
    EXPECT_TRUE(m_Manager->GetCurrentSystems().empty());
    EXPECT_EQ(m_Manager->GetDataStore().GetSystemEntryCount(), 0u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u) << "the light probes still list it";
}

TEST_F(GIRuntimeManagerTest, WithoutLightProbesTheOutputIsEmptyAndNoProbeSetIsAdded)
{
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(m_Manager->GetProbeOutputLength(), 0u);
    EXPECT_TRUE(m_Manager->GetCurrentProbeSets().empty());
    EXPECT_EQ(m_Manager->GetCurrentSystems().size(), 2u);
}

TEST_F(GIRuntimeManagerTest, QueueingAlbedoFindsTheRenderersSystemOrNothing)
{
    EXPECT_FALSE(m_Manager->QueueRendererSystemForAlbedo(1003))
        << "a renderer outside every system";
    EXPECT_TRUE(m_Manager->GetPendingMaterials().empty());
    EXPECT_TRUE(m_Manager->QueueRendererSystemForAlbedo(1002));
    EXPECT_TRUE(m_Manager->QueueRendererSystemForAlbedo(1002));
    ASSERT_EQ(m_Manager->GetPendingMaterials().size(), 1u) << "each system at most once";
    EXPECT_EQ(m_Manager->GetPendingMaterials()[0], m_SystemIds[1]);

    m_Manager->UpdateGIData(kDataPath);
    m_Manager->QueueAllSystemsForAlbedo();
    EXPECT_EQ(m_Manager->GetPendingMaterials().size(), 2u);
    EXPECT_FALSE(m_Manager->WriteRendererEmissionColor(*m_Settings, ColorRGBAf(1, 1, 1, 1)))
        << "emission is not taken before the per-frame update exists";
}

TEST_F(GIRuntimeManagerTest,
       ADuplicatedWantedKeyGivesOneSystemAndAnUnlistedProbeSetIsSkippedQuietly)
{
    m_Manager->CreateUpdateManager();
    HashSet<Hash128> wanted = Set({m_Systems[0], m_Systems[0]});
    m_Manager->LoadSystemData(kDataPath, wanted);
    HashSet<Hash128> probeSets = Set({m_ProbeSet});
    m_Manager->LoadProbeSetData(kDataPath, probeSets);
    m_Manager->GetDataStore().CommitPending();

    m_Manager->UpdateSystems(wanted, false);
    EXPECT_EQ(m_Manager->GetCurrentSystems().size(), 1u);
    EXPECT_EQ(KitSystemCount(), 1u);

    LightProbes unlisted;
    unlisted.m_Positions.resize(3);
    m_Manager->UpdateProbeSets(probeSets, false, &unlisted);
    EXPECT_TRUE(m_Manager->GetCurrentProbeSets().empty());
    EXPECT_EQ(GIMessages(), std::vector<std::string>());
}

TEST_F(GIRuntimeManagerTest, ASystemWhoseDataFailsIsReportedByItsHashAndNotAdded)
{
    const std::string broken =
        std::string(kDataPath) + "/" + MakeGISceneFileName(m_SystemIds[1], "vis");
    const std::uint32_t junk = 0x12345678u;
    ASSERT_TRUE(WriteWholeFile(&junk, sizeof(junk), broken.c_str()));
    m_Manager->UpdateGIData(kDataPath);

    ASSERT_EQ(m_Manager->GetCurrentSystems().size(), 1u);
    EXPECT_EQ(m_Manager->GetCurrentSystems()[0].hash, m_Systems[0]);
    EXPECT_EQ(KitSystemCount(), 1u);
    const std::string hex = BytesToHexString(m_Systems[1].bytes, 16);
    ASSERT_EQ(hex.size(), 32u);
    std::string lower = hex;
    AsciiToLowerInPlace(lower);
    EXPECT_EQ(hex, lower);
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Failed loading system data for hash: 0x" + hex),
              messages.end());
}

TEST_F(GIRuntimeManagerTest, RemovingEverythingWithoutUnloadingKeepsTheData)
{
    UseProbes();
    m_Manager->UpdateGIData(kDataPath);
    m_Manager->RemoveAllSystemsAndProbeSets(false);
    EXPECT_EQ(KitSystemCount(), 0u);
    EXPECT_TRUE(m_Manager->GetCurrentSystems().empty());
    EXPECT_TRUE(m_Manager->GetCurrentProbeSets().empty());
    EXPECT_EQ(m_Manager->GetDataStore().GetLoadedSystems().size(), 2u);
    EXPECT_EQ(m_Manager->GetDataStore().GetLoadedProbeSets().size(), 1u);

    m_Files.opens = 0;
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(KitSystemCount(), 2u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u);
    EXPECT_EQ(m_Files.opens, 0);

    m_Manager->RemoveAllSystemsAndProbeSets(true);
    EXPECT_EQ(m_Manager->GetDataStore().GetSystemEntryCount(), 0u);
    EXPECT_TRUE(m_Manager->GetDataStore().GetLoadedProbeSets().empty());
}

// With solves queued the kit reads the systems' data: the systems an unload
// drops leave the kit before their data is freed (the sanitizer run shows it).
TEST_F(GIRuntimeManagerTest, AnUnloadWithSolvesQueuedFreesDataOnlyAfterTheSystemsLeft)
{
    UseProbes();
    m_Manager->UpdateGIData(kDataPath);
    for (int i = 0; i < 4; ++i)
        m_Manager->GetUpdateManager()->Update();
    ClearMapping();
    m_Manager->UpdateGIData("");
    for (int i = 0; i < 4; ++i)
        m_Manager->GetUpdateManager()->Update();
    EXPECT_EQ(KitSystemCount(), 0u);
    EXPECT_EQ(m_Manager->GetDataStore().GetSystemEntryCount(), 0u);
}

// The kit's probe sets write into the output buffer: a new probe count moves
// it only once they left (their solves then write into the new one), and a
// set must fit inside it.
TEST_F(GIRuntimeManagerTest, TheProbeOutputMovesWithoutProbeSetsInItAndASetMustFitInIt)
{
    UseProbes();
    m_Manager->UpdateGIData(kDataPath);
    m_Probes.m_Positions.resize(40);
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(m_Manager->GetProbeOutputLength(), 40u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u);
    EXPECT_EQ(m_Probes.GetRealtimeData(), m_Manager->GetProbeOutput());
    for (int i = 0; i < 3; ++i)
        m_Manager->GetUpdateManager()->Update();
    m_Manager->GetUpdateManager()->Flush();

    // Two probes from probe 39 would run past the 40 records. (Everything
    // removed and wanted again at once is added back: the kit ran the
    // removals first.)
    const std::int32_t last = 39;
    m_Probes.SetProbeSets(&m_ProbeSet, &last, 1);
    m_Manager->RemoveAllSystemsAndProbeSets(false);
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_TRUE(m_Manager->GetCurrentProbeSets().empty());
    EXPECT_EQ(m_Manager->GetCurrentSystems().size(), 2u);
    const std::vector<std::string> messages = GIMessages();
    ASSERT_FALSE(messages.empty());
    for (const std::string& message : messages)
        EXPECT_EQ(message, "Error adding probe set: Failed to allocate probe set.");
}

TEST_F(GIRuntimeManagerTest, DestroyingTheManagerDetachesTheProbeOutputWhileProbesRemain)
{
    UseProbes();
    m_Manager->UpdateGIData(kDataPath);
    m_Manager->GetUpdateManager()->Update();
    ASSERT_EQ(m_Probes.GetRealtimeData(), m_Manager->GetProbeOutput());
    m_Manager.reset();
    EXPECT_EQ(m_Probes.GetRealtimeData(), nullptr);
    SphericalHarmonicsL2 sh;
    GetProbeCoefficients(m_Probes, 1, sh, 1.0f);
    EXPECT_EQ(sh.sh[0], 0.0f);
}

TEST_F(GIRuntimeManagerTest, ParametersArePushedOnChangeAndTheAttenuationTableIsBuiltOnce)
{
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(m_Manager->GetGIParameters().bounceScale, 1.0f) << "the settings' scale replaces 0.9";
    m_Settings->GetGISettings().m_BounceScale = 0.5f;
    m_Manager->PushGIParameters(false);
    EXPECT_EQ(m_Manager->GetGIParameters().bounceScale, 0.5f);
    m_Manager->GetUpdateManager()->Flush();
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetUpdateCounter(), 0xFFFFFFFFu);

    const LightAttenuationTable& table = m_Manager->GetLightAttenuationTable();
    EXPECT_EQ(&table, &m_Manager->GetLightAttenuationTable());
    // Entry i is the intensity at i / 15 of the range: full at the centre,
    // none at the range.
    EXPECT_EQ(table.values[0], 1.0f);
    const float eight = 8.0f / 15.0f;
    EXPECT_EQ(table.values[8], LightAttenuationCurve(eight * eight));
    EXPECT_EQ(table.values[15], 0.0f);
    Enlighten::InputLight point;
    point.type = Enlighten::kInputLightPoint;
    point.range = 10.0f;
    point.falloffTable = table.values;
    EXPECT_EQ(Enlighten::EvaluateFalloff(point, 0.0f), 1.0f) << "a light is brightest at its centre";
    EXPECT_GT(Enlighten::EvaluateFalloff(point, 1.0f), Enlighten::EvaluateFalloff(point, 5.0f));
}

TEST_F(GIRuntimeManagerTest, TheModuleRegistersTheManagerAndItsCleanUpUndoesIt)
{
    m_Manager.reset();
    Geo::IGeoMemoryAllocator* before = Geo::GetMemoryAllocator();
    InitializeEnlightenModule();
    ASSERT_TRUE(IsRealtimeGIPresent());
    EXPECT_EQ(GetIEnlighten(), GetEnlightenRuntimeManager());
    EXPECT_NE(Geo::GetMemoryAllocator(), before) << "the module installs its own kit allocator";
    EXPECT_EQ(GetPlayerLoopHooks().slots[kGlobalIlluminationHook],
              &EnlightenRuntimeManager::Update);
    EXPECT_TRUE(GetModuleCallbackLists().cleanup.Contains(&CleanupEnlightenModule));
    CallPlayerLoopHook(kGlobalIlluminationHook);

    CleanupEnlightenModule();
    EXPECT_FALSE(IsRealtimeGIPresent());
    EXPECT_EQ(GetIEnlighten(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().slots[kGlobalIlluminationHook], nullptr);
    UnregisterGlobalCallback(GetModuleCallbackLists().cleanup, &CleanupEnlightenModule);
    Geo::SetMemoryAllocator(&m_Allocator);
}
} // namespace
