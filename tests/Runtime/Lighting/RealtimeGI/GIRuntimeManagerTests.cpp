/*
 * Exercises the real-time GI manager, from loading a scene's data to uploading the solved atlas.
 * The first fixture supplies generated files, a mapping, light probes and a manager, and its tests
 * follow systems and probe sets as they are added, replaced, refused and removed. The second adds
 * render settings and lights for the per-frame work: light hashes, the environment cube, albedo
 * and emission. The kit runs commands from a queue on another thread, so tests flush it before
 * they read its counts or touch buffers that a solve uses. Managers are destroyed before the
 * settings and probes they refer to.
 */
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/GIDataFiles.h"
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/LightAttenuation/LightAttenuation.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIDataStoreTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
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
    // The share is cut to a whole number and then held between one and the processor count: 3 at
    // 99 gives 2.97, so 2; 8 at 200 gives 8; 8 at -10 gives 1.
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
    // Only the last extension is dropped, so "Night.Race.scene" keeps "Night.Race", and "GI" goes
    // in before the file name. A scene without a folder gets a relative "GI/".
    for (const auto& c : cases)
        EXPECT_EQ(GetSceneGIDataPath(c.scene), c.data) << c.scene;
}

TEST(GIRuntimeManagerProbes, EachOutputRecordAddsItsWeightedL1HarmonicsPerChannel)
{
    GIProbeOutput output;
    output.Resize(2);
    ASSERT_EQ(output.GetRecordCount(), 2);
    // A record is twelve floats, four for each colour channel. Record 1 is filled, so an
    // implementation that ignores the index would read the zeros of record 0.
    float* record = output.Record(1);
    for (int i = 0; i < 12; ++i)
        record[i] = float(i + 1);
    SphericalHarmonicsL2 sh;
    output.AddRecord(1, 0.5f, sh);
    for (int channel = 0; channel < 3; ++channel)
    {
        // The harmonics store y, z, x after the constant, so the linear terms change places. Red
        // holds 1, 2, 3, 4 here; at weight 0.5 its coefficients become 0.5, 1.5, 2 and 1.
        const float* in = record + 4 * channel; // constant, x, y, z
        EXPECT_EQ(sh.Get(channel, 0), 0.5f * in[0]);
        EXPECT_EQ(sh.Get(channel, 1), 0.5f * in[2]) << "y";
        EXPECT_EQ(sh.Get(channel, 2), 0.5f * in[3]) << "z";
        EXPECT_EQ(sh.Get(channel, 3), 0.5f * in[1]) << "x";
        EXPECT_EQ(sh.Get(channel, 4), 0.0f);
    }
    SphericalHarmonicsL2 untouched;
    // With two records the valid indices are 0 and 1, so 2 and -1 test both ends of the range.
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
        // The device comes before the built-in textures, and TearDown removes it after them.
        SetGfxDevice(&m_Device);
        StartEngineObjectsForTest();
        ShaderTextureServices services;
        // Colour space 0 is gamma, which is why the tests below expect colours to be linearised.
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
        // The generated set has two probes, so from probe 1 it fills records 1 and 2, the last
        // that three probes allow.
        const std::int32_t first = 1;
        m_Probes.SetProbeSets(&m_ProbeSet, &first, 1);
        m_Manager = std::make_unique<EnlightenRuntimeManager>();
    }
    void TearDown() override
    {
        // The manager goes before the settings because its destructor still detaches its output
        // from the light probes.
        m_Manager.reset();
        SetGlobalManager(kManagerLightmapSettings, nullptr);
        DestroyObjectNow(m_Settings);
        CleanupBuiltinTextures();
        SetShaderTextureServices(ShaderTextureServices());
        StopEngineObjectsForTest();
        SetGfxDevice(nullptr);
        GIDataTest::TearDown();
    }

    // Left to each test, because without it the settings have no light probes and the manager must
    // make no probe output.
    void UseProbes() { m_Settings->SetLightProbes(&m_Probes); }
    // The kit's own count once every queued command ran.
    std::size_t KitSystemCount()
    {
        // Adding and removing systems only queues commands, so a count without the flush could be
        // out of date.
        m_Manager->GetUpdateManager()->Flush();
        return m_Manager->GetUpdateManager()->GetSystemCount();
    }
    // Stands in for unloading the scene: with an empty mapping no system is wanted at the next
    // UpdateGIData.
    void ClearMapping() { m_Settings->GetEnlightenSceneMapping() = EnlightenSceneMapping(); }
    // The messages of the GI code (the texture code may add its own).
    std::vector<std::string> GIMessages() const
    {
        // Keeps a message that contains either phrase, matched with its case, so a new GI message
        // without them would go unnoticed here.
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
    // The same systems in two forms: the kit's identifiers, used by the pending lists, and below
    // them the engine's hashes, used by the mapping, the data store and the current systems.
    Geo::GeoGuid m_SystemIds[GIPlaneScene::kSystemCount];
    Hash128 m_Systems[GIPlaneScene::kSystemCount];
    Hash128 m_ProbeSet;
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
};

TEST_F(GIRuntimeManagerTest, UpdateGIDataAddsTheScenesSystemsAndProbeSetAndRecreatingOpensNoFile)
{
    UseProbes();
    // No update manager exists until scene data first asks for one.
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
    // The pending list is kept sorted by identifier, which need not be the order of the scene's
    // systems.
    std::sort(expected.begin(), expected.end());
    const auto& pending = m_Manager->GetPendingMaterials();
    EXPECT_EQ(std::vector<Geo::GeoGuid>(pending.begin(), pending.end()), expected);
    // The probe output has one record per probe and the light probes read it.
    EXPECT_EQ(m_Manager->GetProbeOutputLength(), 3u);
    // The light probes hold a pointer to the manager's buffer, not a copy, so it has to be renewed
    // or cleared whenever the buffer goes.
    EXPECT_EQ(m_Probes.GetRealtimeData(), m_Manager->GetProbeOutput());
    // The environment is sent again; the lightmap table has the one atlas.
    Hash128 ones;
    // All ones marks the environment as unsent. The next refresh finds that its hash differs and
    // sends it, even if the settings are the same.
    std::memset(ones.bytes, 0xFF, 16);
    EXPECT_EQ(m_Manager->GetLastEnvironmentHash(), ones);
    EXPECT_EQ(m_Settings->GetDynamicLightmapTextureIDs().size(), 1u);
    // This is the limit that stops a frame while two solves are outstanding.
    EXPECT_EQ(m_Manager->GetGIParameters().maxQueuedUpdates, 2u);
    EXPECT_EQ(m_Manager->GetGIParameters().reserved00625, 0.2f);
    EXPECT_EQ(GIMessages(), std::vector<std::string>());

    // A changed usage re-creates the update manager from the data in hand.
    m_Files.opens = 0;
    m_Settings->SetRuntimeCPUUsage(100);
    HLRTManager* before = m_Manager->GetUpdateManager();
    // Replaces the manager although one exists. The systems and probe sets are added to the new
    // one from the data store, which survives the change.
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
    // The path can be empty because nothing is wanted, so there is nothing to load; systems that
    // are no longer mapped are dropped.
    m_Manager->UpdateGIData("");
    EXPECT_EQ(KitSystemCount(), 0u);
    EXPECT_TRUE(m_Manager->GetCurrentSystems().empty());
    EXPECT_EQ(m_Manager->GetDataStore().GetSystemEntryCount(), 0u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u) << "the light probes still list it";
}

TEST_F(GIRuntimeManagerTest, WithoutLightProbesTheOutputIsEmptyAndNoProbeSetIsAdded)
{
    // UseProbes was not called, so the probe set on disk has no light probes to list it.
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(m_Manager->GetProbeOutputLength(), 0u);
    EXPECT_TRUE(m_Manager->GetCurrentProbeSets().empty());
    EXPECT_EQ(m_Manager->GetCurrentSystems().size(), 2u);
}

TEST_F(GIRuntimeManagerTest, QueueingAlbedoFindsTheRenderersSystemOrNothing)
{
    // The mapping covers renderers 1001 and 1002 only.
    EXPECT_FALSE(m_Manager->QueueRendererSystemForAlbedo(1003))
        << "a renderer outside every system";
    EXPECT_TRUE(m_Manager->GetPendingMaterials().empty());
    // Queueing needs the mapping but no loaded data: UpdateGIData has not run yet.
    EXPECT_TRUE(m_Manager->QueueRendererSystemForAlbedo(1002));
    EXPECT_TRUE(m_Manager->QueueRendererSystemForAlbedo(1002));
    ASSERT_EQ(m_Manager->GetPendingMaterials().size(), 1u) << "each system at most once";
    // Renderer 1002 is the mapping's second, so it leads to the second system.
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
    // The steps are taken one at a time here: data is loaded into the store and committed, and
    // only then do the systems go into the kit.
    m_Manager->CreateUpdateManager();
    HashSet<Hash128> wanted = Set({m_Systems[0], m_Systems[0]});
    m_Manager->LoadSystemData(kDataPath, wanted);
    HashSet<Hash128> probeSets = Set({m_ProbeSet});
    m_Manager->LoadProbeSetData(kDataPath, probeSets);
    m_Manager->GetDataStore().CommitPending();

    m_Manager->UpdateSystems(wanted, false);
    EXPECT_EQ(m_Manager->GetCurrentSystems().size(), 1u);
    EXPECT_EQ(KitSystemCount(), 1u);

    // Has three positions but lists no probe set, so the set's data is in the store while no first
    // probe is known for it.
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
    // Four bytes in place of the visibility file. The system needs all its files, so this one
    // alone must keep it out.
    const std::uint32_t junk = 0x12345678u;
    ASSERT_TRUE(WriteWholeFile(&junk, sizeof(junk), broken.c_str()));
    m_Manager->UpdateGIData(kDataPath);

    // One failing system must not stop the other from being added.
    ASSERT_EQ(m_Manager->GetCurrentSystems().size(), 1u);
    EXPECT_EQ(m_Manager->GetCurrentSystems()[0].hash, m_Systems[0]);
    EXPECT_EQ(KitSystemCount(), 1u);
    // Sixteen bytes give 32 digits. The comparison with a lower-case copy fixes the case of the
    // digits in the message.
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
    // `false` takes the systems and sets out of the kit but leaves their data in the store, so
    // they can come back without reading files.
    m_Manager->RemoveAllSystemsAndProbeSets(false);
    EXPECT_EQ(KitSystemCount(), 0u);
    EXPECT_TRUE(m_Manager->GetCurrentSystems().empty());
    EXPECT_TRUE(m_Manager->GetCurrentProbeSets().empty());
    EXPECT_EQ(m_Manager->GetDataStore().GetLoadedSystems().size(), 2u);
    EXPECT_EQ(m_Manager->GetDataStore().GetLoadedProbeSets().size(), 1u);

    // Counted from here, so that the opens of the first load do not hide one made by the second.
    m_Files.opens = 0;
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(KitSystemCount(), 2u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u);
    EXPECT_EQ(m_Files.opens, 0);

    // `true` also empties the store, so a later update would have to read the files again.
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
    // Four calls go beyond the two solves that may be outstanding, so work can still be queued
    // when the unload begins.
    for (int i = 0; i < 4; ++i)
        m_Manager->GetUpdateManager()->Update();
    ClearMapping();
    m_Manager->UpdateGIData("");
    // Further updates would read the freed data if a removed system were still in the kit.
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
    // More probes need a longer buffer: 3 records become 40, which the kit's probe set must not be
    // writing into while it is replaced.
    m_Probes.m_Positions.resize(40);
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(m_Manager->GetProbeOutputLength(), 40u);
    EXPECT_EQ(m_Manager->GetCurrentProbeSets().size(), 1u);
    EXPECT_EQ(m_Probes.GetRealtimeData(), m_Manager->GetProbeOutput());
    // Solves after the move write through the set's new target; with the old pointer they would
    // write into freed memory.
    for (int i = 0; i < 3; ++i)
        m_Manager->GetUpdateManager()->Update();
    m_Manager->GetUpdateManager()->Flush();

    // Two probes from probe 39 would run past the 40 records. (Everything
    // removed and wanted again at once is added back: the kit ran the
    // removals first.)
    const std::int32_t last = 39;
    // The set's two probes would take records 39 and 40, but the last record of 40 is 39.
    m_Probes.SetProbeSets(&m_ProbeSet, &last, 1);
    // The set is already in the kit at probe 1. Taking it out makes UpdateGIData place it again,
    // now from probe 39.
    m_Manager->RemoveAllSystemsAndProbeSets(false);
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_TRUE(m_Manager->GetCurrentProbeSets().empty());
    EXPECT_EQ(m_Manager->GetCurrentSystems().size(), 2u);
    const std::vector<std::string> messages = GIMessages();
    // Checked first, because the loop below would pass on an empty list.
    ASSERT_FALSE(messages.empty());
    for (const std::string& message : messages)
        EXPECT_EQ(message, "Error adding probe set: Failed to allocate probe set.");
}

TEST_F(GIRuntimeManagerTest, DestroyingTheManagerDetachesTheProbeOutputWhileProbesRemain)
{
    UseProbes();
    m_Manager->UpdateGIData(kDataPath);
    // Queues a solve, so the manager is destroyed while the kit may still have work for the probe
    // buffer.
    m_Manager->GetUpdateManager()->Update();
    ASSERT_EQ(m_Probes.GetRealtimeData(), m_Manager->GetProbeOutput());
    m_Manager.reset();
    EXPECT_EQ(m_Probes.GetRealtimeData(), nullptr);
    SphericalHarmonicsL2 sh;
    // Reading a probe after the manager has gone must give zeros and not follow the old pointer.
    GetProbeCoefficients(m_Probes, 1, sh, 1.0f);
    EXPECT_EQ(sh.sh[0], 0.0f);
}

TEST_F(GIRuntimeManagerTest, ParametersArePushedOnChangeAndTheAttenuationTableIsBuiltOnce)
{
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_EQ(m_Manager->GetGIParameters().bounceScale, 1.0f) << "the settings' scale replaces 0.9";
    m_Settings->GetGISettings().m_BounceScale = 0.5f;
    // A changed setting reaches the parameters only through this push; writing the field alone
    // does not alter them.
    m_Manager->PushGIParameters(false);
    EXPECT_EQ(m_Manager->GetGIParameters().bounceScale, 0.5f);
    m_Manager->GetUpdateManager()->Flush();
    // Update was not called in this test, and neither the push nor the flush counts as a solve, so
    // the counter is still all ones.
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetUpdateCounter(), 0xFFFFFFFFu);

    const LightAttenuationTable& table = m_Manager->GetLightAttenuationTable();
    // The same address on both calls: later callers share the one table.
    EXPECT_EQ(&table, &m_Manager->GetLightAttenuationTable());
    // Entry i is the intensity at i / 15 of the range: full at the centre,
    // none at the range.
    EXPECT_EQ(table.values[0], 1.0f);
    const float eight = 8.0f / 15.0f;
    // The curve takes the squared fraction of the range: for entry 8 that is (8 / 15)^2, about
    // 0.284.
    EXPECT_EQ(table.values[8], LightAttenuationCurve(eight * eight));
    EXPECT_EQ(table.values[15], 0.0f);
    Enlighten::InputLight point;
    point.type = Enlighten::kInputLightPoint;
    point.range = 10.0f;
    point.falloffTable = table.values;
    EXPECT_EQ(Enlighten::EvaluateFalloff(point, 0.0f), 1.0f)
        << "a light is brightest at its centre";
    // Checks the table's direction: at range 10, distance 1 must be brighter than distance 5,
    // which a reversed table would fail.
    EXPECT_GT(Enlighten::EvaluateFalloff(point, 1.0f), Enlighten::EvaluateFalloff(point, 5.0f));
}

TEST_F(GIRuntimeManagerTest, TheModuleRegistersTheManagerAndItsCleanUpUndoesIt)
{
    // The module makes its own manager, so the fixture's is removed first to leave just one.
    m_Manager.reset();
    Geo::IGeoMemoryAllocator* before = Geo::GetMemoryAllocator();
    InitializeEnlightenModule();
    ASSERT_TRUE(IsRealtimeGIPresent());
    EXPECT_EQ(GetIEnlighten(), GetEnlightenRuntimeManager());
    EXPECT_NE(Geo::GetMemoryAllocator(), before) << "the module installs its own kit allocator";
    EXPECT_EQ(GetPlayerLoopHooks().slots[kGlobalIlluminationHook],
              &EnlightenRuntimeManager::Update);
    EXPECT_TRUE(GetModuleCallbackLists().cleanup.Contains(&CleanupEnlightenModule));
    // No scene data has been loaded, so the step runs without an update manager and must cope with
    // that.
    CallPlayerLoopHook(kGlobalIlluminationHook);

    CleanupEnlightenModule();
    EXPECT_FALSE(IsRealtimeGIPresent());
    EXPECT_EQ(GetIEnlighten(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().slots[kGlobalIlluminationHook], nullptr);
    // Takes off the entry that initialising added, so that a later global clean-up does not run it
    // for this test.
    UnregisterGlobalCallback(GetModuleCallbackLists().cleanup, &CleanupEnlightenModule);
    // The module replaced the fixture's counting allocator; it is put back for the teardown, which
    // counts kit memory with it.
    Geo::SetMemoryAllocator(&m_Allocator);
}
} // namespace

// ---------------------------------------------------------------------------
// The per-frame update.

namespace
{
// Adds render settings for the environment and a way to make real lights. Tests call single steps
// such as UpdateLights, or UpdateFrame for a whole frame.
class GIFrameUpdateTest : public GIRuntimeManagerTest
{
protected:
    void SetUp() override
    {
        GIRuntimeManagerTest::SetUp();
        m_RenderSettings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerRenderSettings, m_RenderSettings);
    }
    void TearDown() override
    {
        // The manager goes before the lights and render settings it reads. The base TearDown
        // resets it again, which does nothing to an empty pointer.
        m_Manager.reset();
        // Objects are found by ID, so one that a test has already destroyed is skipped. They go in
        // reverse order of creation.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (auto* gameObject = static_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyGameObjectHierarchy(*gameObject);
        SetGlobalManager(kManagerRenderSettings, nullptr);
        DestroyObjectNow(m_RenderSettings);
        GIRuntimeManagerTest::TearDown();
    }

    // An enabled light on its own active GameObject at x.
    Light& MakeLight(int type, int lightmapping, float x = 0.0f)
    {
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_GameObjects.push_back(gameObject.GetInstanceID());
        // The order follows a normal load: a component is reset, attached and then told it was
        // loaded, and the GameObject is activated last, when the transform and light are both in
        // place.
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Orvix::Component*>(Object::CreateByClassID(
            Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        // The position is part of a light's hash, so lights that are otherwise alike need
        // different values of x to count as separate.
        static_cast<Transform&>(transform).SetPosition(Vector3f(x, 0.0f, 0.0f));
        auto& light = *static_cast<Light*>(Object::CreateByClassID(
            Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        light.Reset();
        light.SetType(type);
        light.SetLightmapping(lightmapping);
        light.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        AttachComponent(gameObject, light);
        light.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        gameObject.Activate();
        return light;
    }
    std::vector<InstanceID> LightIDs()
    {
        std::vector<InstanceID> ids;
        for (const GILightHashAndId& entry : m_Manager->GetCurrentLights())
            ids.push_back(entry.instanceID);
        // The manager's order need not follow the IDs, so both sides of a comparison are sorted.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The environment average the kit lit the probes with: the constant red
    // term of the probes after a solve, with no lights.
    float ProbeRed()
    {
        // Update queues one solve and Flush waits for it, after which the probe buffer can be
        // read.
        m_Manager->GetUpdateManager()->Update();
        m_Manager->GetUpdateManager()->Flush();
        SphericalHarmonicsL2 sh;
        const LightProbesRealtimeData& output = *m_Manager->GetProbeOutput();
        // Sums all records with weight 1, so the result is above zero if any probe was lit and
        // zero only if none was, as light is not negative.
        for (int i = 0; i < output.GetRecordCount(); ++i)
            output.AddRecord(i, 1.0f, sh);
        return sh.Get(0, 0);
    }
    const float* Face(int face) const
    {
        // Faces follow one another, each a square of RGBA floats, so face 2 starts at 2 x
        // resolution x resolution x 4.
        return m_Manager->GetEnvironmentBuffer() +
               std::size_t(face) * EnlightenRuntimeManager::kEnvironmentResolution *
                   EnlightenRuntimeManager::kEnvironmentResolution * 4;
    }

    RenderSettings* m_RenderSettings = nullptr;
    std::vector<InstanceID> m_GameObjects;
};
} // namespace

TEST_F(GIFrameUpdateTest, AFrameWithTwoSolvesOutstandingChangesNothing)
{
    MakeLight(kLightDirectional, 4);
    m_Manager->UpdateGIData(kDataPath);
    HLRTManager* kit = m_Manager->GetUpdateManager();
    // Clears the commands left by UpdateGIData, so that the blocking function below is next in the
    // queue.
    kit->Flush();
    // The dispatch thread waits until released, so both solves stay queued.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The lambda holds its own copy of the shared future, so it stays valid on the dispatch
    // thread.
    kit->EnqueueWorkerFunction([released] { released.wait(); });
    ASSERT_TRUE(kit->Update());
    ASSERT_TRUE(kit->Update());
    // Confirms the precondition: two accepted solves are the maximum, so the next frame has to
    // give up at once.
    ASSERT_TRUE(kit->IsSolveLimitReached());

    // A copy, taken before the frame, since the manager's own list may change.
    const auto pending = m_Manager->GetPendingMaterials();
    const Hash128 environment = m_Manager->GetLastEnvironmentHash();
    const std::uint32_t albedo = m_Manager->GetAlbedoCounter();
    const std::uint32_t textures = m_Manager->GetTextureCounter();
    // Everything is put off together. If only some steps ran, their changes would wait behind two
    // solves or be marked as sent too early.
    m_Manager->UpdateFrame();
    EXPECT_EQ(m_Manager->GetPendingMaterials().size(), pending.size());
    EXPECT_TRUE(m_Manager->GetCurrentLights().empty());
    EXPECT_EQ(m_Manager->GetLastEnvironmentHash(), environment);
    EXPECT_EQ(m_Manager->GetAlbedoCounter(), albedo);
    EXPECT_EQ(m_Manager->GetTextureCounter(), textures);

    // Must come before the flush, which would otherwise wait for a thread that is itself waiting.
    release.set_value();
    kit->Flush();
    m_Manager->UpdateFrame();
    EXPECT_TRUE(m_Manager->GetPendingMaterials().empty()) << "the frame ran";
    EXPECT_EQ(m_Manager->GetCurrentLights().size(), 1u);
    EXPECT_NE(m_Manager->GetLastEnvironmentHash(), environment);
}

TEST_F(GIFrameUpdateTest, LightsAreSentByTheirLightmappingBitsAndAMoveReplacesTheLight)
{
    // Apart, so that their hashes differ.
    const InstanceID realtime = MakeLight(kLightPoint, 4, 1.0f).GetInstanceID();
    const InstanceID none = MakeLight(kLightPoint, 0, 2.0f).GetInstanceID();
    const InstanceID mixed = MakeLight(kLightPoint, 1, 3.0f).GetInstanceID();
    m_Manager->UpdateGIData(kDataPath);
    struct Case
    {
        bool baked, realtime;
        std::vector<InstanceID> sent;
    };
    // The results fit one rule: a light is sent when all its bits lie in the mask. With mask 4 the
    // light with 4 passes and the one with 1 does not; 0 passes under any mask.
    const Case cases[] = {
        {false, true, {realtime, none, mixed}}, // mask 7
        {true, true, {realtime, none}},         // mask 4
        {true, false, {none}},                  // mask 0
    };
    for (const Case& c : cases)
    {
        m_Settings->GetGISettings().m_EnableBakedLightmaps = c.baked;
        m_Settings->GetGISettings().m_EnableRealtimeLightmaps = c.realtime;
        // Each case starts from the lights of the one before, so the second and third also check
        // that lights leave when the mask narrows.
        m_Manager->UpdateLights();
        std::vector<InstanceID> expected = c.sent;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(LightIDs(), expected) << "baked " << c.baked << " real-time " << c.realtime;
    }

    // Moving the light: its old hash leaves, the new one comes.
    Light& light = *FindLightByInstanceID(none);
    const Hash128 before = m_Manager->GetCurrentLights()[0].hash;
    light.GetTransformPtr()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    m_Manager->UpdateLights();
    ASSERT_EQ(m_Manager->GetCurrentLights().size(), 1u);
    // Lights are known by hash, so a change of position is a removal and an addition, not an
    // update in place.
    EXPECT_NE(m_Manager->GetCurrentLights()[0].hash, before);
    EXPECT_EQ(m_Manager->GetCurrentLights()[0].hash, ComputeLightHash(light));
    EXPECT_FALSE(m_Manager->GetCurrentLights().Contains(before));

    // A new update manager holds no lights: all are sent again.
    m_Manager->CreateUpdateManager();
    // The list records what the kit holds. Kept over the change, it would make UpdateLights
    // believe that the new kit already had the lights.
    EXPECT_TRUE(m_Manager->GetCurrentLights().empty());
    m_Manager->UpdateLights();
    EXPECT_EQ(LightIDs(), std::vector<InstanceID>{none});
}

TEST_F(GIFrameUpdateTest, AFrameWithoutPendingAlbedoLeavesTheCounterAndAUsageChangeRecreatesTheKit)
{
    m_Manager->UpdateGIData(kDataPath);
    // Without a render texture pool the meta pass fails: nothing is pending.
    m_Manager->UpdateFrame();
    // The list is emptied even though the rendering failed, so the systems are not tried again in
    // each frame. As no albedo was made, the counter stays at 0.
    EXPECT_TRUE(m_Manager->GetPendingMaterials().empty());
    EXPECT_TRUE(m_Manager->GetPendingAlbedo().empty());
    EXPECT_EQ(m_Manager->GetAlbedoCounter(), 0u);

    const std::uint32_t wanted =
        EnlightenRuntimeManager::ComputeWorkerCount(QueryProcessorCount(), 100);
    m_Settings->SetRuntimeCPUUsage(100);
    // The frame itself compares the wanted worker count with the current one; no other call asks
    // for the change.
    m_Manager->UpdateFrame();
    EXPECT_EQ(m_Manager->GetWorkerCount(), wanted) << "the update manager was made anew";
    // The new kit must be given the scene's systems again.
    EXPECT_EQ(KitSystemCount(), 2u);
}

TEST_F(GIFrameUpdateTest, AnEmissionColourIsLinearisedIntoItsRenderersTexelsAndQueuesTheAlbedo)
{
    m_Manager->UpdateGIData(kDataPath);
    // Transforms serve as renderers here, because only an object's instance ID is compared with
    // the mapping.
    Object* renderers[2];
    for (Object*& renderer : renderers)
    {
        renderer = Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject,
                                           kCreateObjectDefault);
        ASSERT_NE(renderer, nullptr);
    }
    EXPECT_FALSE(m_Manager->WriteRendererEmissionColor(*renderers[0], ColorRGBAf(1, 1, 1, 1)))
        << "an object the scene does not map";
    // The data is already loaded and is found by system hash, so changing only the renderer IDs
    // needs no new load.
    MakeGIPlaneSceneMapping(m_Settings->GetEnlightenSceneMapping(),
                            {renderers[0]->GetInstanceID(), renderers[1]->GetInstanceID()});

    // The channels cover different parts of the curve: 0.02 lies on its straight start, where
    // linearising is a division by 12.92 (about 0.00155), 0.5 on the curved part, and 1 stays 1.
    const ColorRGBAf colour(0.5f, 0.02f, 1.0f, 0.25f);
    for (int system = 0; system < 2; ++system)
    {
        ASSERT_TRUE(m_Manager->WriteRendererEmissionColor(*renderers[system], colour)) << system;
        const RadiosityData* data = m_Manager->GetDataStore().FindSystemData(m_Systems[system]);
        ASSERT_NE(data, nullptr);
        const Enlighten::TextureAlbedoWorkspace& workspace = *data->albedoWorkspace;
        int covered = 0;
        for (std::uint32_t i = 0; i < workspace.width * workspace.height; ++i)
        {
            // The workspace names the instance that covers each texel. The generated files use the
            // system's own number for it, 0 or 1; other texels are skipped.
            if (workspace.texelInstances[i] != std::uint32_t(system))
                continue;
            ++covered;
            const float* texel = data->emissiveBuffer + std::size_t(i) * 4;
            EXPECT_FLOAT_EQ(texel[0], GammaToLinearSpace(0.5f));
            EXPECT_FLOAT_EQ(texel[1], 0.02f / 12.92f);
            EXPECT_FLOAT_EQ(texel[2], 1.0f);
            EXPECT_FLOAT_EQ(texel[3], 0.25f) << "alpha unchanged";
        }
        // Without this the loop would also pass if no texel matched.
        EXPECT_GT(covered, 0) << "the renderer covers texels of system " << system;
    }
    std::vector<Geo::GeoGuid> expected = {m_SystemIds[0], m_SystemIds[1]};
    std::sort(expected.begin(), expected.end());
    const auto& pending = m_Manager->GetPendingAlbedo();
    EXPECT_EQ(std::vector<Geo::GeoGuid>(pending.begin(), pending.end()), expected);

    m_Manager->UpdateFrame();
    EXPECT_TRUE(m_Manager->GetPendingAlbedo().empty());
    // Two systems were sent but the counter rose by one, so it counts frames that sent albedo, not
    // systems.
    EXPECT_EQ(m_Manager->GetAlbedoCounter(), 1u);
    for (Object* renderer : renderers)
        DestroyObjectNow(renderer);
}

TEST_F(GIFrameUpdateTest, TheEnvironmentIsFlatGradedOrClearedAndSentAgainAfterNewData)
{
    UseProbes();
    m_Manager->UpdateGIData(kDataPath);
    const int r = EnlightenRuntimeManager::kEnvironmentResolution;
    // Compares floats exactly, and expects alpha 1 in each texel whatever the colour.
    const auto everyTexel = [&](int face, float red, float green, float blue)
    {
        for (int i = 0; i < r * r; ++i)
        {
            const float* texel = Face(face) + i * 4;
            if (texel[0] != red || texel[1] != green || texel[2] != blue || texel[3] != 1.0f)
                return false;
        }
        return true;
    };

    // A skybox mode without a material: the flat sky colour, linearised.
    m_RenderSettings->m_AmbientMode = RenderSettings::kAmbientSkybox;
    m_RenderSettings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f);
    m_RenderSettings->m_AmbientIntensity = 1.0f;
    m_Manager->RefreshEnvironmentLighting();
    ASSERT_NE(m_Manager->GetEnvironmentBuffer(), nullptr);
    for (int face = 0; face < 6; ++face)
        EXPECT_TRUE(everyTexel(face, GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 0.0f))
            << face;
    EXPECT_GT(ProbeRed(), 0.0f) << "the kit lights the probes with it";

    // Gradient: sky up, ground down, equator around; 8-bit colours,
    // linearised in gamma space.
    m_RenderSettings->m_AmbientMode = RenderSettings::kAmbientTrilight;
    // Channels of 0 and 1 come through both the 8-bit step and the linearising unchanged, so the
    // faces can be compared exactly.
    m_RenderSettings->m_AmbientSkyColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    m_RenderSettings->m_AmbientEquatorColor = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
    m_RenderSettings->m_AmbientGroundColor = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Manager->RefreshEnvironmentLighting();
    // Faces run +X, -X, +Y, -Y, +Z, -Z, so 2 looks up, 3 looks down and the other four look
    // sideways.
    EXPECT_TRUE(everyTexel(2, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(everyTexel(3, 0.0f, 0.0f, 1.0f));
    for (int face : {0, 1, 4, 5})
        EXPECT_TRUE(everyTexel(face, 0.0f, 1.0f, 0.0f)) << face;

    // No intensity: hash 0, the kit's environment is cleared once.
    m_RenderSettings->m_AmbientIntensity = 0.0f;
    m_Manager->RefreshEnvironmentLighting();
    EXPECT_EQ(m_Manager->GetLastEnvironmentHash(), Hash128());
    // The probes go dark, which shows that the kit's environment was cleared and not just the
    // stored hash.
    EXPECT_EQ(ProbeRed(), 0.0f);
    // A negative intensity is treated like zero and does not give negative light.
    m_RenderSettings->m_AmbientIntensity = -1.0f;
    m_Manager->RefreshEnvironmentLighting();
    EXPECT_EQ(m_Manager->GetLastEnvironmentHash(), Hash128());

    // New data: captured and sent again though nothing changed.
    m_RenderSettings->m_AmbientIntensity = 1.0f;
    m_Manager->RefreshEnvironmentLighting();
    const Hash128 sent = m_Manager->GetLastEnvironmentHash();
    // Sets the stored hash to all ones again. The refresh below then returns it to the earlier
    // value, because the settings it is made from are unchanged.
    m_Manager->UpdateGIData(kDataPath);
    EXPECT_NE(m_Manager->GetLastEnvironmentHash(), sent);
    m_Manager->RefreshEnvironmentLighting();
    EXPECT_EQ(m_Manager->GetLastEnvironmentHash(), sent);
    EXPECT_TRUE(everyTexel(2, 1.0f, 0.0f, 0.0f));
}

TEST(GIEnvironmentFaces, FloatAndByteImagesAreLinearisedAndScaledOtherFormatsIgnored)
{
    ShaderTextureServices services;
    services.getActiveColorSpace = [] { return 0; };
    SetShaderTextureServices(services);
    const int r = 2;
    // Six faces of 2 x 2 RGBA texels, 96 floats. The conversion writes no negative value, so -1
    // marks what it left alone.
    std::vector<float> buffer(std::size_t(r) * r * 4 * 6, -1.0f);
    // ARGB: alpha first.
    std::vector<std::uint8_t> bytes = {9, 255, 0, 51, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0};
    EnlightenRuntimeManager::ConvertEnvironmentFace(
        buffer.data(), r, 0.5f, ImageReference(r, r, r * 4, kTexFormatARGB32, bytes.data()), 1);
    // The scale is linearised like a colour, so 0.5 multiplies by less than half.
    const float k = GammaToLinearSpace(0.5f);
    // Face 1 starts after the 16 floats of face 0.
    const float* face = buffer.data() + r * r * 4;
    EXPECT_FLOAT_EQ(face[0], k * 1.0f);
    EXPECT_FLOAT_EQ(face[1], 0.0f);
    // Blue is the fourth byte: 51 / 255 = 0.2 before it is linearised.
    EXPECT_FLOAT_EQ(face[2], k * GammaToLinearSpace(51 * 0.003921569f));
    // Alpha is written as 1; the source's 9 is dropped.
    EXPECT_EQ(face[3], 1.0f);
    EXPECT_EQ(buffer[0], -1.0f) << "other faces untouched";

    // The same ARGB order as floats, 16 bytes a texel. The scale of 1 leaves the linearised values
    // as they are.
    std::vector<float> floats = {7, 0.25f, 2.0f, 0.0f, 7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0};
    EnlightenRuntimeManager::ConvertEnvironmentFace(
        buffer.data(), r, 1.0f, ImageReference(r, r, r * 16, kTexFormatARGBFloat, floats.data()),
        0);
    EXPECT_FLOAT_EQ(buffer[0], GammaToLinearSpace(0.25f));
    // Float images can exceed 1, where the curve goes on as a plain power and is not clamped; 2
    // gives about 4.59.
    EXPECT_FLOAT_EQ(buffer[1], GammaToLinearSpace(2.0f)) << "2^2.2 above 1";

    std::vector<float> before = buffer;
    // RGBA32 has the same texel size as ARGB32, so reading it as such would run without error but
    // mix up the channels; it must be left out by its format.
    EnlightenRuntimeManager::ConvertEnvironmentFace(
        buffer.data(), r, 1.0f, ImageReference(r, r, r * 4, kTexFormatRGBA32, bytes.data()), 2);
    EXPECT_EQ(buffer, before);
    // The services are global, so they are reset for the tests that follow.
    SetShaderTextureServices(ShaderTextureServices());
}

// With a render texture pool the recording device's read-backs stand in for
// the meta pass's pixels (each row's bytes its row number plus one).
TEST_F(GIFrameUpdateTest, AlbedoIsRenderedForPendingSystemsWithEmissionOnlyWhenRealtimeIsOn)
{
    RecordingGfxDevice::SetRenderTextureCaps(RenderTextureTestCaps());
    m_Device.SetRenderer(kGfxRendererOpenGLES3x);
    // The meta pass needs this pool for its targets; without one it fails, as an earlier test
    // relies on.
    TempRenderTexturePool::Create();
    m_Manager->UpdateGIData(kDataPath);
    RadiosityData* data = m_Manager->GetDataStore().FindSystemData(m_Systems[0]);
    ASSERT_NE(data, nullptr);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(data->GetAlbedoSize(w, h));
    const std::size_t floats = std::size_t(w) * h * 4;
    const auto allZero = [&](const float* buffer)
    { return std::all_of(buffer, buffer + floats, [](float v) { return v == 0.0f; }); };

    for (const bool realtime : {true, false})
    {
        m_Settings->GetGISettings().m_EnableRealtimeLightmaps = realtime;
        // The solve of the previous pass may still be reading, and the fill below writes to the
        // same buffer.
        m_Manager->GetUpdateManager()->Flush(); // the last frame's solve reads the buffers
        // A value that is not zero, so that a cleared buffer can be told from one that was left
        // alone.
        std::fill(data->GetEmissiveBuffer(), data->GetEmissiveBuffer() + floats, 0.5f);
        m_Manager->QueueAllSystemsForAlbedo();
        m_Device.readbacks.clear();
        m_Manager->RenderPendingSystemAlbedo();
        EXPECT_TRUE(m_Manager->GetPendingMaterials().empty());
        // Rendering moves both systems from the pending materials to the pending albedo; the next
        // UpdateFrame sends them to the kit.
        EXPECT_EQ(m_Manager->GetPendingAlbedo().size(), 2u) << realtime;
        EXPECT_FALSE(allZero(data->albedoBuffer));
        // With real-time lightmaps off, emission is set to zero instead of being left over from
        // the pass before.
        EXPECT_EQ(allZero(data->emissiveBuffer), !realtime) << "real-time " << realtime;
        ASSERT_FALSE(m_Device.readbacks.empty());
        EXPECT_EQ(m_Device.readbacks[0].width, int(w) * 2) << "rendered at twice the size";
        // Two systems with one read-back for albedo each, and one more each for emission when
        // real-time lightmaps are on.
        EXPECT_EQ(m_Device.readbacks.size(), realtime ? 4u : 2u);
        m_Manager->UpdateFrame();
        EXPECT_TRUE(m_Manager->GetPendingAlbedo().empty());
    }
    EXPECT_EQ(m_Manager->GetAlbedoCounter(), 2u);

    // An ID map of another size is not read: the dilation ignores IDs and an
    // error names the system. The first row read back is empty, so the
    // dilation would look its texels up in the map.
    DestroyGIDataGrid(data->ecmGrid);
    // The data takes the new grid in place of the one just destroyed. At 2 x 2 it cannot match the
    // image that the meta pass renders.
    data->ecmGrid = CreateGIDataGrid(2, 2);
    ASSERT_NE(data->ecmGrid, nullptr);
    std::fill(data->ecmGrid->values, data->ecmGrid->values + 4, 0u);
    m_Device.readbackFirstRow = 0;
    m_Manager->QueueAllSystemsForAlbedo();
    m_Manager->RenderPendingSystemAlbedo();
    // The wrong map is an error but not a failure: both systems still get their albedo.
    EXPECT_EQ(m_Manager->GetPendingAlbedo().size(), 2u);
    const std::string hex = BytesToHexString(m_Systems[0].bytes, sizeof(m_Systems[0].bytes));
    EXPECT_TRUE(std::any_of(Messages().begin(), Messages().end(),
                            [&](const std::string& m) {
                                return m.find(hex) != std::string::npos &&
                                       m.find("ID map") != std::string::npos;
                            }));

    // Targets still held by the pool are given back before it is destroyed, and both happen while
    // the device is set.
    GetTempRenderTexturePool()->ReleaseAll();
    TempRenderTexturePool::Destroy();
}

TEST(GIEnvironmentFaces, TheFaceViewsAreTheStandardCubeMapLookAts)
{
    // Direction and up of each cube-map face, +X to -Z.
    const glm::vec3 directions[6][2] = {{{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}},
                                        {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, -1}},
                                        {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}}};
    for (int face = 0; face < 6; ++face)
    {
        const glm::mat4 expected =
            glm::lookAt(glm::vec3(0.0f), directions[face][0], directions[face][1]);
        // Face numbers here must agree with the order of the environment buffer, or the sky would
        // be captured into the wrong face.
        const Matrix4x4f view = GetEnvironmentFaceView(face);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(view.Get(row, column), expected[column][row])
                    << "face " << face << " row " << row << " column " << column;
    }
}

// Through the registered module and the player loop's GI step: an emission
// colour written through the interface is solved into the atlas and
// uploaded a few frames later (the albedo stays black without a meta pass).
TEST_F(GIFrameUpdateTest, AnEmissionColourReachesTheUploadedAtlasThroughThePlayerLoopsGIStep)
{
    // As only one manager may be registered, the fixture's makes way for the module's.
    m_Manager.reset();
    InitializeEnlightenModule();
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    ASSERT_NE(manager, nullptr);
    Object* renderers[2];
    for (Object*& renderer : renderers)
        renderer = Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject,
                                           kCreateObjectDefault);
    // The mapping must be in place before UpdateGIData, which takes the wanted systems from it.
    MakeGIPlaneSceneMapping(m_Settings->GetEnlightenSceneMapping(),
                            {renderers[0]->GetInstanceID(), renderers[1]->GetInstanceID()});
    manager->UpdateGIData(kDataPath);
    m_Device.recordUploadPixels = true;
    const auto runFrames = [&](int frames) {
        for (int i = 0; i < frames; ++i)
        {
            CallPlayerLoopHook(kGlobalIlluminationHook);
            // Without the wait, solves could pile up to the limit and frames would be skipped, so
            // a fixed number of frames would not be enough.
            manager->GetUpdateManager()->Flush(); // the frame's solve is done
        }
    };
    const ColorRGBAf colour(0.5f, 0.25f, 1.0f, 1.0f);
    // With black albedo the solver's output is the linearised emission alone, so the expected
    // texel is that colour in 8 bits.
    const std::uint8_t lit[3] = {Enlighten::ToUnorm8(GammaToLinearSpace(0.5f)),
                                 Enlighten::ToUnorm8(GammaToLinearSpace(0.25f)), 255};
    const auto atlasShowsTheColour = [&] {
        Texture2D* atlas = GetAtlasTexture(m_Systems[0], kAtlasIrradiance);
        if (atlas == nullptr)
            return false;
        const RecordedTextureUpload* last = nullptr;
        // Later uploads replace earlier ones, so the search keeps the last one made to this atlas.
        for (const RecordedTextureUpload& upload : m_Device.textureUploads)
            if (upload.texture == atlas->GetTextureID())
                last = &upload;
        if (last == nullptr)
            return false;
        // Looks for the colour in any texel, comparing red, green and blue but not alpha; the
        // renderer covers only part of the atlas.
        for (std::size_t i = 0; i + 3 < last->pixels.size(); i += 4)
            if (std::equal(lit, lit + 3, last->pixels.begin() + std::ptrdiff_t(i)))
                return true;
        return false;
    };
    runFrames(3);
    // The same number of frames without emission must not show the colour, or finding it later
    // would prove nothing.
    EXPECT_FALSE(atlasShowsTheColour());

    ASSERT_TRUE(GetIEnlighten()->WriteRendererEmissionColor(*renderers[0], colour));
    // A solve's result is uploaded by a later frame than the one that queued it, hence more than
    // one frame.
    runFrames(3);
    EXPECT_TRUE(atlasShowsTheColour());

    // The module is cleaned up while the renderers and the settings still exist.
    CleanupEnlightenModule();
    UnregisterGlobalCallback(GetModuleCallbackLists().cleanup, &CleanupEnlightenModule);
    Geo::SetMemoryAllocator(&m_Allocator);
    for (Object* renderer : renderers)
        DestroyObjectNow(renderer);
}
