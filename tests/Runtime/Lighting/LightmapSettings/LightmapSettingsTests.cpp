// The lightmap settings manager: scene slices of the lightmap list, the
// merge of an additively loaded scene's settings, the unload renumbering of
// the remaining renderers, and the GI module calls.
#include "LightmapSettingsTestSupport.h"

#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IEnlighten.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/PersistentManager/SceneLoadContext.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

#include <string>

namespace
{
// Drives LightmapSettings without scene files: the tests build managers, renderers and an awake
// queue by hand and call the static load and unload hooks directly. A loaded scene's manager and
// renderers go into a LoadedScene, whose context is passed to the hook. The hook merges them into
// the manager installed by MakeSettings(true), and the tests then read renderer indices, scene
// ranges and the calls noted by RecordingEnlighten. The test renderer class is registered here
// under its class ID. The GI module and shader services are process-wide, so they are put back
// after use.
void RegisterLightmappedTestRenderer()
{
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(LightmappedTestRenderer::kClassID, Renderer::kClassID, "TrailRenderer",
                      sizeof(LightmappedTestRenderer),
                      [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                          return NewObjectOfClass<LightmappedTestRenderer>(label, mode);
                      },
                      false);
}

// A namespace-scope object, so the registration is in place without any test asking for it.
const EngineClassRegistration s_LightmappedTestRenderer(LightmappedTestRenderer::kClassID,
                                                        &RegisterLightmappedTestRenderer, nullptr, nullptr,
                                                        nullptr);

// Notes the scene handles and paths it is called with, in call order, so tests can check both how
// often and for which scene the GI module was told. The other calls do nothing or answer false.
class RecordingEnlighten : public IEnlighten
{
public:
    void LoadSceneGIData(int sceneHandle) override { loads.push_back(sceneHandle); }
    void UpdateGIData(const std::string& path) override { updates.push_back(path); }
    bool WriteRendererEmissionColor(Object&, const ColorRGBAf&) override { return false; }
    bool QueueRendererSystemForAlbedo(InstanceID) override { return false; }
    void QueueAllSystemsForAlbedo() override {}
    std::vector<int> loads;
    std::vector<std::string> updates;
};

// The awake queue a scene load would hand the hook.
class LoadedScene
{
public:
    // The context holds a plain pointer to the sibling member, so it is valid only as long as this
    // object, and a copy would still point at the first object's queue.
    LoadedScene() : m_Queue(kMemTempAlloc) { m_Context.awakeQueue = &m_Queue; }
    void Add(Object& object) { m_Queue.Add(object); }
    SceneLoadContext* Context() { return &m_Context; }

private:
    AwakeQueue m_Queue;
    SceneLoadContext m_Context;
};

// The load modes passed as the hook's third argument. The first-scene call below works on the
// current manager with a null context; the additive calls bring a context with the loaded objects.
constexpr int kAdditive = 1;
constexpr int kFirstScene = 2;

// Flattens each range to handle, first index and count, so that a whole range list compares
// against one literal.
std::vector<int> RangeTriples(const dynamic_array<SceneRange>& ranges)
{
    std::vector<int> values;
    for (const SceneRange& range : ranges)
        values.insert(values.end(), {range.sceneHandle, range.firstIndex, range.count});
    return values;
}

TEST_F(LightmapSettingsTest, DefaultsResetAndTableEntries)
{
    LightmapSettings& settings = MakeSettings();
    EXPECT_EQ(1, settings.GetLightmapsMode());
    EXPECT_EQ(25, settings.GetRuntimeCPUUsage());
    EXPECT_EQ(1.0f, settings.GetGISettings().m_IndirectOutputScale);
    EXPECT_TRUE(settings.GetGISettings().m_EnableRealtimeLightmaps);

    // Reset restores the values but keeps lightmaps, mapping and probes.
    LightProbes probes;
    // Everything Reset must keep is set together with two values it must restore, the mode and the
    // bounce scale, so one call shows both sides.
    settings.SetLightmaps(Lightmaps(2));
    settings.GetEnlightenSceneMapping() = MakeMapping(1, 50);
    settings.SetLightProbes(&probes);
    settings.SetLightmapsMode(2);
    settings.GetGISettings().m_BounceScale = 3.0f;
    settings.Reset();
    EXPECT_EQ(1, settings.GetLightmapsMode());
    EXPECT_EQ(1.0f, settings.GetGISettings().m_BounceScale);
    EXPECT_EQ(2u, settings.GetLightmaps().size());
    EXPECT_EQ(1, settings.GetEnlightenSceneMapping().GetSystemCount());
    EXPECT_EQ(&probes, settings.GetLightProbes());

    // Unresolved lightmaps bind the black texture; past the table, the defaults.
    ASSERT_EQ(2u, settings.GetLightmapTextureIDs().size());
    EXPECT_EQ(GetBlackTextureID(), settings.GetStaticEntry(1).lightmap);
    // Index 2 is the first past a table of two, and 0xFFFD is far beyond it. Both answer default
    // entries instead of reading outside the table.
    EXPECT_EQ(0, settings.GetStaticEntry(2).lightmap);
    EXPECT_EQ(0, settings.GetStaticEntry(0xFFFD).second);
    const DynamicLightmapTextures triples[] = {{5, 6, 7}};
    settings.SetDynamicLightmapTextureIDs(triples, 1);
    EXPECT_EQ(7, settings.GetDynamicEntry(0).normal);
    EXPECT_EQ(0, settings.GetDynamicEntry(1).lightmap);
    // A null pointer is accepted together with a count of 0 and empties the table.
    settings.SetDynamicLightmapTextureIDs(nullptr, 0);
    EXPECT_TRUE(settings.GetDynamicLightmapTextureIDs().empty());
}

TEST_F(LightmapSettingsTest, SceneSlicesAreAppendedUpToTheLimitAndReleased)
{
    LightmapSettings& settings = MakeSettings();
    EXPECT_TRUE(settings.AddSceneLightmaps(1, Lightmaps(0)));
    EXPECT_TRUE(settings.GetLightmapSceneRanges().empty()) << "an empty slice records no range";
    settings.AddSceneLightmaps(1, Lightmaps(2));
    settings.AddSceneLightmaps(2, Lightmaps(1));
    settings.AddSceneLightmaps(3, Lightmaps(2));
    // Each first index is the sum of the counts before it: 0, then 2, then 2 + 1 = 3.
    EXPECT_EQ((std::vector<int>{1, 0, 2, 2, 2, 1, 3, 3, 2}), RangeTriples(settings.GetLightmapSceneRanges()));
    EXPECT_EQ(5u, settings.GetLightmapTextureIDs().size());

    struct Case
    {
        int released;
        std::vector<int> ranges;
        int firstAfter;
        int shift;
    };
    // Releasing scene 1 removes slots 0 and 1: scene 2 moves from 2 to 0, scene 3 from 3 to 1, and
    // old indices from 2 upwards shift by -2. Releasing the last scene and releasing the unknown
    // handle 9 give the same -1 and 0, so the result tells only whether anything needs
    // renumbering, not whether a slice was found.
    const Case cases[] = {
        {1, {2, 0, 1, 3, 1, 2}, 2, -2},
        {2, {1, 0, 2, 3, 2, 2}, 3, -1},
        {3, {1, 0, 2, 2, 2, 1}, -1, 0},
        {9, {1, 0, 2, 2, 2, 1, 3, 3, 2}, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.released);
        // Releasing changes the manager, so each case starts from a fresh one with the same three
        // slices.
        LightmapSettings& copy = MakeSettings();
        copy.AddSceneLightmaps(1, Lightmaps(2));
        copy.AddSceneLightmaps(2, Lightmaps(1));
        copy.AddSceneLightmaps(3, Lightmaps(2));
        const EnlightenSceneMapping::Removal removal = copy.ReleaseSceneLightmaps(c.released);
        EXPECT_EQ(c.ranges, RangeTriples(copy.GetLightmapSceneRanges()));
        EXPECT_EQ(c.firstAfter, removal.firstIndexAfter);
        EXPECT_EQ(c.shift, removal.shift);
        // The texture IDs mirror the lightmap list entry by entry, so they have to shrink with it.
        EXPECT_EQ(copy.GetLightmaps().size(), copy.GetLightmapTextureIDs().size());
    }

    // 65524 open: 10 more would make 65534, past the last index 65533.
    LightmapSettings& full = MakeSettings();
    full.SetLightmaps(Lightmaps(65524));
    // Refusal is all or nothing: none of the 10 is added and the count stays 65524. The 9 that
    // follow fill the list to exactly 65533, so the limit itself is allowed. Indices then end at
    // 65532, clear of the raw values 0xFFFE and 0xFFFF, which the renderers here use for having no
    // lightmap.
    EXPECT_FALSE(full.AddSceneLightmaps(4, Lightmaps(10)));
    EXPECT_EQ(1, m_Log.CountContaining("Can't append 10 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    EXPECT_EQ(65524u, full.GetLightmaps().size());
    EXPECT_TRUE(full.AddSceneLightmaps(4, Lightmaps(9)));
    EXPECT_EQ(65533u, full.GetLightmaps().size());
}

TEST_F(LightmapSettingsTest, AnAdditiveSceneIsMergedAndItsRenderersMoved)
{
    RecordingEnlighten enlighten;
    SetIEnlighten(&enlighten);
    LightmapSettings& current = MakeSettings(true);
    current.SetLightmaps(Lightmaps(2));
    current.GetEnlightenSceneMapping() = MakeMapping(1, 40);
    // The first scene's objects already sit in the current manager, so the hook only records
    // ranges over what is there: 2 lightmaps and 1 mapped system. This has to come before the
    // merge, or scene 1 would have no range ahead of scene 2's.
    LightmapSettings::OnSceneLoadedLightmaps(1, nullptr, kFirstScene);
    EXPECT_EQ((std::vector<int>{1, 0, 2}), RangeTriples(current.GetLightmapSceneRanges()));
    EXPECT_EQ((std::vector<int>{1, 0, 1}), RangeTriples(current.GetEnlightenSceneMapping().GetSceneRanges()));

    LightmapSettings& loaded = MakeSettings();
    loaded.SetLightmaps(Lightmaps(3));
    loaded.GetEnlightenSceneMapping() = MakeMapping(1, 60);
    loaded.SetLightmapsMode(2);
    // The hook destroys the loaded manager, so its ID is taken now; the reference must not be used
    // after the call.
    const InstanceID loadedID = loaded.GetInstanceID();
    LightmappedTestRenderer& first = MakeRenderer("first", 0, 0);
    // Index 2 is the last of the loaded scene's 3 lightmaps, and 0xFFFE and 0xFFFF are raw values
    // that have to come through the move unchanged.
    LightmappedTestRenderer& last = MakeRenderer("last", 2, 0xFFFE);
    LightmappedTestRenderer& none = MakeRenderer("none", 0xFFFF, 0xFFFF);
    LightmappedTestRenderer& noBaked = MakeRenderer("noBaked", 0xFFFE, 0);
    LoadedScene scene;
    scene.Add(loaded);
    for (Renderer* renderer : {static_cast<Renderer*>(&first), static_cast<Renderer*>(&last),
                               static_cast<Renderer*>(&none), static_cast<Renderer*>(&noBaked)})
        scene.Add(*renderer);
    LightmapSettings::OnSceneLoadedLightmaps(2, scene.Context(), kAdditive);

    // Baked indices rise by the 2 lightmaps already open, 0 to 2 and 2 to 4. Dynamic indices rise
    // separately, by the one mapped system and its atlas, 0 to 1.
    EXPECT_EQ(2, first.Baked());
    EXPECT_EQ(1, first.Dynamic());
    EXPECT_EQ(4, last.Baked());
    EXPECT_EQ(0xFFFE, last.Dynamic());
    EXPECT_EQ(0xFFFF, none.Baked());
    EXPECT_EQ(0xFFFF, none.Dynamic());
    // Adding the offset 2 to 0xFFFE would wrap in 16 bits to index 0, a real lightmap, so such
    // values have to be skipped.
    EXPECT_EQ(0xFFFE, noBaked.Baked());
    EXPECT_EQ((std::vector<int>{1, 0, 2, 2, 2, 3}), RangeTriples(current.GetLightmapSceneRanges()));
    EXPECT_EQ(5u, current.GetLightmapTextureIDs().size());
    EXPECT_EQ((std::vector<int>{1, 0, 1, 2, 1, 1}), RangeTriples(current.GetEnlightenSceneMapping().GetSceneRanges()));
    EXPECT_EQ(1, current.GetEnlightenSceneMapping().FindRenderer(60)->systemId);
    // A difference in mode is only reported; the current manager's mode stays in force and the
    // merge goes ahead.
    EXPECT_EQ(1, m_Log.CountContaining("The loaded level has a different lightmaps mode than the current one. "
                                       "Current: 1. Loaded: 2. Will use: 1."));
    EXPECT_EQ(1, current.GetLightmapsMode());
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(loadedID)) << "the loaded manager is destroyed";
    EXPECT_EQ((std::vector<int>{1, 2}), enlighten.loads);
    SetIEnlighten(nullptr);
}

TEST_F(LightmapSettingsTest, ARefusedSceneLosesItsBakedIndicesButKeepsItsAtlases)
{
    LightmapSettings& current = MakeSettings(true);
    current.SetLightmaps(Lightmaps(65524));
    current.GetEnlightenSceneMapping() = MakeMapping(1, 40);
    // Gives scene 1 its mapping range directly, in place of the first-scene hook.
    current.GetEnlightenSceneMapping().ResetSceneRanges(1);
    LightmapSettings& loaded = MakeSettings();
    loaded.SetLightmaps(Lightmaps(10));
    loaded.GetEnlightenSceneMapping() = MakeMapping(1, 60);
    LightmappedTestRenderer& renderer = MakeRenderer("refused", 9, 0);
    LoadedScene scene;
    scene.Add(loaded);
    scene.Add(renderer);
    LightmapSettings::OnSceneLoadedLightmaps(2, scene.Context(), kAdditive);

    EXPECT_EQ(1, m_Log.CountContaining("Can't append 10 lightmaps"));
    // Left at 9, the index would pick entry 9 of the 65524 lightmaps already open, which belongs
    // to another scene.
    EXPECT_EQ(0xFFFE, renderer.Baked()) << "never an index into the open scenes' lightmaps";
    // The GI mapping is merged even though the lightmaps were refused, so the dynamic index still
    // moves, 0 + 1 = 1, and the mapping grows to 2 systems.
    EXPECT_EQ(1, renderer.Dynamic());
    EXPECT_EQ(65524u, current.GetLightmaps().size());
    EXPECT_EQ(2, current.GetEnlightenSceneMapping().GetSystemCount());
}

TEST_F(LightmapSettingsTest, AnAdditiveSceneWithoutLightmapsOnlyHandsOverItsProbes)
{
    LightmapSettings& current = MakeSettings(true);
    current.SetLightmaps(Lightmaps(2));
    LightmapSettings& loaded = MakeSettings();
    // The mode differs from the current manager's 1, yet no message is expected below, because
    // this scene brings neither lightmaps nor mapped systems to merge.
    loaded.SetLightmapsMode(0);
    LightProbes probes;
    loaded.SetLightProbes(&probes);
    const InstanceID loadedID = loaded.GetInstanceID();
    LightmappedTestRenderer& renderer = MakeRenderer("plain", 0, 0xFFFF);
    LoadedScene scene;
    scene.Add(loaded);
    scene.Add(renderer);
    LightmapSettings::OnSceneLoadedLightmaps(2, scene.Context(), kAdditive);

    EXPECT_EQ(&probes, current.GetLightProbes());
    EXPECT_EQ(&probes, GetSceneLightProbes()) << "the scene probe source reads the current manager";
    EXPECT_EQ(0, m_Log.CountContaining("different lightmaps mode"));
    // The index is not raised by the 2 open lightmaps, since nothing was appended for this scene.
    EXPECT_EQ(0, renderer.Baked());
    // The loaded manager is destroyed on this path too, after its probes were handed over.
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(loadedID));
}

TEST_F(LightmapSettingsTest, UnloadingRemovesTheSliceAndMovesTheLaterScenesRenderers)
{
    RecordingEnlighten enlighten;
    SetIEnlighten(&enlighten);
    LightmapSettings& current = MakeSettings(true);
    current.AddSceneLightmaps(1, Lightmaps(2));
    current.AddSceneLightmaps(2, Lightmaps(1));
    current.AddSceneLightmaps(3, Lightmaps(2));
    EnlightenSceneMapping& mapping = current.GetEnlightenSceneMapping();
    mapping = MakeMapping(1, 40);
    mapping.ResetSceneRanges(1);
    // Scenes 1 and 3 have mapped systems and scene 2 has none, so the lightmap ranges and the
    // mapping ranges differ and must be shifted independently.
    mapping.AppendScene(3, MakeMapping(1, 41));
    LightmappedTestRenderer& ofA = MakeRenderer("A", 1, 0);
    LightmappedTestRenderer& ofB = MakeRenderer("B", 2, 0xFFFF);
    LightmappedTestRenderer& ofC = MakeRenderer("C", 4, 1);
    LightmappedTestRenderer& none = MakeRenderer("none", 0xFFFE, 0xFFFE);
    // Brings the renderers into the renderer scene, which the next line makes a precondition of
    // the unload checks.
    FlushRenderers();
    ASSERT_TRUE(ofC.IsInScene());

    LightmapSettings::OnSceneUnloadedLightmaps(1);
    EXPECT_EQ(1, ofA.Baked()) << "below the removed range's end: left alone";
    // Old baked indices from 2 upwards shift by -2, so B goes from 2 to 0 and C from 4 to 2. In
    // the mapping one system goes, so C's dynamic index drops by 1, from 1 to 0.
    EXPECT_EQ(0, ofB.Baked());
    EXPECT_EQ(2, ofC.Baked());
    EXPECT_EQ(0, ofC.Dynamic());
    EXPECT_EQ(0xFFFE, none.Baked());
    EXPECT_EQ(0xFFFE, none.Dynamic());
    EXPECT_EQ((std::vector<std::string>{""}), enlighten.updates);

    // Scene 2 had no mapped systems: no GI update; scene 3 is now last.
    LightmapSettings::OnSceneUnloadedLightmaps(2);
    EXPECT_EQ(1u, enlighten.updates.size());
    // After the first unload scene 2 holds slot 0 and scene 3 starts at 1, so removing one slot
    // takes C from 2 to 1.
    EXPECT_EQ(1, ofC.Baked());
    LightmapSettings::OnSceneUnloadedLightmaps(3);
    EXPECT_EQ(1, ofC.Baked()) << "the last range renumbers nothing";
    // Scene 3 had a mapped system, so its removal still triggers a GI update although no index had
    // to move.
    EXPECT_EQ(2u, enlighten.updates.size());
    SetIEnlighten(nullptr);
}

TEST_F(LightmapSettingsTest, HooksAreInstalledAtStartUp)
{
    // No test adds these hooks, so finding them in the lists shows that start-up did; without them
    // scene loads and unloads would not reach the settings.
    EXPECT_TRUE(GetEngineCallbackLists().afterSceneObjectsIntegrated.Contains(&LightmapSettings::OnSceneLoadedLightmaps));
    EXPECT_TRUE(GetEngineCallbackLists().didUnloadScene.Contains(&LightmapSettings::OnSceneUnloadedLightmaps));
}

TEST(LightmapDecodeValues, RealtimeDecodeFollowsTheColourSpace)
{
    ShaderTextureServices services = GetShaderTextureServices();
    // A second copy keeps the original table, because the loop overwrites a member of the first
    // and installs it for the whole process.
    const ShaderTextureServices previous = services;
    for (const int space : {0, 1})
    {
        // The unary plus turns each captureless lambda into a plain function pointer, so both
        // branches have the same type.
        services.getActiveColorSpace = space == 0 ? +[] { return 0; } : +[] { return 1; };
        SetShaderTextureServices(services);
        // Only the second component depends on the colour space: about 1 / 2.2 for 0 and 1 for 1.
        // EXPECT rather than ASSERT lets a failure continue to the restore below.
        EXPECT_EQ(Vector4f(5.0f, space == 0 ? 0.45454547f : 1.0f, 0.0f, 0.0f), GetRealtimeLightmapDecodeVector());
    }
    SetShaderTextureServices(previous);
}
} // namespace
