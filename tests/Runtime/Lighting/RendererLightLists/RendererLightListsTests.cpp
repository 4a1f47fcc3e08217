// Per-renderer light lists: which active lights each visible renderer gets,
// with which importance and in which order; the renderers the deferred paths
// leave out; the shared entries and offsets; the same lists for any number of
// job workers; the camera cull's use of them; and the light-against-bounds
// test.
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Runtime/Lighting/Light/LightTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Builds per-renderer light lists from hand-made scenes and compares them with worked-out results.
// The fixture holds the renderers, the active lights and the output; most tests fill the first two
// with AddRenderer and AddActive, call Build, which schedules the work and waits for it, and then
// read a renderer's slice through the offsets. Lists name lights by their index in the active
// array, so the order of the AddActive calls decides the expected numbers. The enumerators here
// give the group order of that array and also index its five counters. The last two tests go
// through the camera cull and call the bounds test directly.
enum Group
{
    kDirectional,
    kSpot,
    kPoint,
    kOffScreenSpot,
    kOffScreenPoint,
};

// A unit-extent box at a position, optionally turned about Y, with the
// lightmap, probe and material settings a test picks.
class ListRenderer : public BaseRenderer
{
public:
    ListRenderer(const Vector3f& at, float yawDegrees) : BaseRenderer(kRendererMesh)
    {
        // Half the yaw in radians, since a quaternion about Y is (0, sin(yaw/2), 0, cos(yaw/2)):
        // pi/360 is the degree conversion and the halving in one factor.
        const float half = yawDegrees * 3.14159265f / 360.0f;
        m_TransformInfo.worldMatrix.SetTR(at, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        m_TransformInfo.localAABB = AABB(Vector3f(), Vector3f(0.5f, 0.5f, 0.5f));
        // World half-size on x and z of the turned unit box; 2 * half is the full yaw. At 45
        // degrees this is 0.5 * (0.707 + 0.707) = 0.707, at 0 degrees 0.5.
        const float reach = 0.5f * (std::fabs(std::cos(2.0f * half)) + std::fabs(std::sin(2.0f * half)));
        m_TransformInfo.worldAABB = AABB(at, Vector3f(reach, 0.5f, reach));
        // The transform and bounds were filled in by hand above, so they are marked as up to date;
        // UpdateTransformInfo below does nothing and would not compute them.
        m_TransformDirty = m_BoundsDirty = 0;
    }

    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    // There is no range check, so the index must be below GetMaterialCount.
    InstanceID GetMaterialID(int index) const override { return materials[static_cast<std::size_t>(index)]; }
    void UpdateTransformInfo() override {}

    // Index 0 already counts as lightmapped in the cases below, while 0xFFFE does not keep
    // bake-only lights away.
    void SetStaticLightmap(std::uint16_t index) { m_LightmapIndex = index; }
    void SetProbeUsage(int usage) { m_LightProbeUsage = usage; }

    int layer = 0;
    std::vector<InstanceID> materials;
};

class RendererLightListsTest : public LightTest
{
protected:
    // The probe source goes first because it leads to a LightProbes object on a test's stack. The
    // scheduler exists just in the tests that created one, hence the check. The visible entries
    // hold plain pointers into m_Owned and are therefore cleared before it.
    void TearDown() override
    {
        SetSceneLightProbesSource(SceneLightProbesSource());
        if (JobSchedulerExists())
            JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
        m_Renderers.entries.clear();
        m_Owned.clear();
        LightTest::TearDown();
    }

    ListRenderer& AddRenderer(const Vector3f& at, float yawDegrees = 0.0f)
    {
        // Held by unique_ptr so that the returned reference and the entry's pointer stay valid
        // when m_Owned grows. The index in m_Renderers is the order of the calls, which is the i
        // that ListOf takes. Layer, lightmap, probe and material settings may still be changed
        // through the returned reference before Build.
        m_Owned.push_back(std::make_unique<ListRenderer>(at, yawDegrees));
        ListRenderer& renderer = *m_Owned.back();
        VisibleRendererEntry& entry = m_Renderers.entries.emplace_back();
        entry.renderer = &renderer;
        entry.transformInfo = renderer.GetTransformInfo();
        return renderer;
    }

    // A light of the type at a position (looking along +Z, or turned about Y).
    Light& MakeLightAt(int type, const Vector3f& at, float range = 10.0f, float yawDegrees = 0.0f)
    {
        Light& light = MakeLight(type);
        const float half = yawDegrees * 3.14159265f / 360.0f;
        light.GetTransformPtr()->SetPositionAndRotation(at, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        light.SetRange(range);
        light.SetSpotAngle(60.0f);
        // Comes after the position, range and spot angle are set, so that what it derives is based
        // on them.
        light.Precalc();
        return light;
    }

    // Appends the light's active record to its group; groups come in order.
    int AddActive(Group group, Light& light, int lightmapClass = 0)
    {
        // The record copies the light's state at this moment. Culling mask, render mode, shadows
        // and intensity must therefore be set on the light before this call; a later change would
        // not reach the copied fields.
        VisibleLight entry;
        entry.light = &light;
        entry.type = light.GetType();
        entry.cullingMask = light.GetCullingMask();
        entry.renderMode = light.GetRenderMode();
        entry.luminance = light.GetLuminance();
        entry.lightmapClass = lightmapClass;
        entry.position = light.GetWorldPosition();
        entry.range = light.GetRange();
        // The rim of a spot cone is farther away than its range: with range 10 and a 60 degree
        // angle it lies at 10 / cos(30) = 11.547. The bounds are a cube around the position,
        // whichever way the light faces, so overlapping them does not yet mean being lit.
        const float reach = light.GetType() == kLightSpot ? light.GetRange() * light.GetInvCosHalfSpotAngle()
                                                          : light.GetRange();
        entry.bounds = AABB(entry.position, Vector3f(reach, reach, reach));
        m_Lights.lights.push_back(entry);
        // The pointers have to stand in the order of the Group enumerators, because the group is
        // used as the index.
        int* counts[] = {&m_Lights.directionalCount, &m_Lights.spotCount, &m_Lights.pointCount,
                         &m_Lights.offScreenSpotCount, &m_Lights.offScreenPointCount};
        ++*counts[group];
        return static_cast<int>(m_Lights.lights.size()) - 1;
    }

    void Build(int renderingPath = 1)
    {
        JobWaitHandle fence;
        BuildRendererLightLists(fence, renderingPath, m_Renderers, m_Lights, m_Out.lights, m_Out.offsets);
        // The jobs write to the output arrays and the renderer flags, so nothing may be read
        // before this wait.
        SyncFence(fence);
    }

    // Renderer i's list as (light index, importance).
    std::vector<std::pair<int, float>> ListOf(int i) const
    {
        std::vector<std::pair<int, float>> list;
        // Renderer i owns the half-open range from offsets[i] to offsets[i + 1]; two equal offsets
        // mean an empty list. Reading i + 1 requires a build that wrote one offset more than there
        // are renderers.
        for (std::uint32_t e = m_Out.offsets[i]; e < m_Out.offsets[i + 1]; ++e)
            list.emplace_back(m_Out.lights[e].lightIndex, m_Out.lights[e].importance);
        return list;
    }
    // For tests that care about which lights are listed and in what order, but not about the
    // importance values.
    std::vector<int> LightsOf(int i) const
    {
        std::vector<int> lights;
        for (const auto& [index, importance] : ListOf(i))
            lights.push_back(index);
        return lights;
    }

    // Lets one test run many cases: light indices start at 0 again and no offsets of the previous
    // case remain. Entries go before the renderers they point to.
    void Clear()
    {
        m_Renderers.entries.clear();
        m_Owned.clear();
        m_Lights.Clear();
        m_Out.lights.clear();
        m_Out.offsets.clear();
    }

    Shader* MakeShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText(text, 0);
        return shader;
    }

    std::vector<std::unique_ptr<ListRenderer>> m_Owned;
    VisibleRendererList m_Renderers;
    VisibleLightList m_Lights;
    RendererLightLists m_Out;
};

// The probe source takes a plain function, which cannot capture a test's local object, so the
// object is passed through this pointer. The test that sets it has to reset it before its probes
// go out of scope.
LightProbes* s_Probes = nullptr;
LightProbes* TestProbes()
{
    return s_Probes;
}
} // namespace

TEST_F(RendererLightListsTest, ListsSortByImportanceWithTheShadowFactorAttenuationAndRenderModeBonus)
{
    AddRenderer(Vector3f(0.0f, 0.0f, 0.0f));
    Light& shadowed = MakeLightAt(kLightDirectional, Vector3f());
    shadowed.SetShadows(kShadowsHard);
    Light& dim = MakeLightAt(kLightDirectional, Vector3f());
    dim.SetIntensity(0.5f);
    // Render mode shifts the importance by 1000 either way. This light gets 0.5 + 1000 = 1000.5
    // and leads the list; the not-important one at the centre gets 1 - 1000 = -999 and comes last,
    // though its unshifted value is higher.
    Light& important = MakeLightAt(kLightPoint, Vector3f(2.0f, 0.0f, 0.0f));
    important.SetRenderMode(kLightRenderModeImportant);
    Light& notImportant = MakeLightAt(kLightPoint, Vector3f());
    notImportant.SetRenderMode(kLightRenderModeNotImportant);
    Light& plain = MakeLightAt(kLightPoint, Vector3f());
    AddActive(kDirectional, shadowed);
    AddActive(kDirectional, dim);
    AddActive(kPoint, important);
    AddActive(kPoint, notImportant);
    AddActive(kPoint, plain);
    Build();

    // White lights have luminance 1 times their intensity; a point light at
    // the centre keeps it, one at distance 2 with range 10 is attenuated to
    // 1 / (1 + 25 x 4 / 100) = 0.5. The shadowed directional light outranks
    // the point light of equal luminance, 16 to 1.
    EXPECT_EQ(ListOf(0), (std::vector<std::pair<int, float>>{
                             {2, 1000.5f}, {0, 16.0f}, {4, 1.0f}, {1, 0.5f}, {3, -999.0f}}));
    EXPECT_FALSE(m_Renderers[0].offScreenLights);
    // Stops the test before the offsets are indexed if their number is wrong: one renderer needs
    // two.
    ASSERT_EQ(m_Out.offsets.size(), 2u);
    EXPECT_EQ(m_Out.offsets[0], 0u);
    EXPECT_EQ(m_Out.offsets[1], 5u);
}

TEST_F(RendererLightListsTest, EachGroupAppliesItsTestsAndTheLayerAndBakeRules)
{
    LightProbes probes;
    // One position and one tetrahedron make the probe set non-empty for the probe-lit cases.
    probes.m_Positions.push_back(Vector3f());
    probes.m_Tetrahedra.push_back(LightProbeTetrahedron());
    s_Probes = &probes;
    SceneLightProbesSource source;
    source.getLightProbes = &TestProbes;
    SetSceneLightProbesSource(source);

    // setup runs after Clear, so its light indices start at 0, and lights is the expected list in
    // sorted order. Each setup adds at least one renderer and one light; without both, Build would
    // write no offsets for LightsOf to read.
    struct Case
    {
        const char* name;
        int renderingPath;
        std::function<void()> setup;
        std::vector<int> lights;
        bool offScreenLights;
    };
    const Vector3f origin;
    // Class 1 is the bake-only light of the cases. It is expected to be dropped on a renderer with
    // lightmap index 0 and, on path 1, on a probe-lit one; it stays on path 0 and for index
    // 0xFFFE.
    const auto point = [&](Group group, const Vector3f& at, float range, int lightmapClass = 0) {
        AddActive(group, MakeLightAt(kLightPoint, at, range), lightmapClass);
    };
    const auto spot = [&](Group group, const Vector3f& at, float range, float yaw) {
        AddActive(group, MakeLightAt(kLightSpot, at, range, yaw));
    };
    // The box face nearest a point light at x = 3 is at 0.5, so 2.5 separates them: range 3
    // reaches, range 2 does not. The spot at z = -12 has bounds up to -12 + 11.547 = -0.453, just
    // past the box face at -0.5, but its range ends at z = -2. The bounds overlap there, and the
    // light's own shape has to reject the box.
    const Case cases[] = {
        {"a point light whose range reaches the box", 1, [&] { AddRenderer(origin); point(kPoint, {3, 0, 0}, 3.0f); },
         {0}, false},
        {"a point light short of the box", 1, [&] { AddRenderer(origin); point(kPoint, {3, 0, 0}, 2.0f); }, {}, false},
        // Turned 45 degrees, the box's world bounds reach 0.707 on x and z:
        // a sphere at (1, 0, 1) of radius 0.6 touches them but stays 0.914
        // from the box itself.
        {"a point light touching the world bounds of a turned box only", 1,
         [&] { AddRenderer(origin, 45.0f); point(kPoint, {1, 0, 1}, 0.6f); }, {}, false},
        {"a point light reaching the turned box", 1,
         [&] { AddRenderer(origin, 45.0f); point(kPoint, {1, 0, 1}, 1.0f); }, {0}, false},
        {"a spot light facing the box", 1, [&] { AddRenderer(origin); spot(kSpot, {0, 0, -3}, 10.0f, 0.0f); }, {0},
         false},
        {"a spot light facing away, its bounds around the box", 1,
         [&] { AddRenderer(origin); spot(kSpot, {0, 0, -3}, 10.0f, 180.0f); }, {}, false},
        {"a spot light facing the box from beyond its range", 1,
         [&] { AddRenderer(origin); spot(kSpot, {0, 0, -12}, 10.0f, 0.0f); }, {}, false},
        {"a directional light anywhere", 1,
         [&] { AddRenderer({100, 0, 0}); AddActive(kDirectional, MakeLightAt(kLightDirectional, origin)); }, {0},
         false},
        {"a light whose culling mask lacks the renderer's layer", 1,
         [&] {
             // The mask has every bit but that of layer 3. The rejected light still takes up index
             // 0, so the second one is expected as 1.
             AddRenderer(origin).layer = 3;
             Light& light = MakeLightAt(kLightPoint, origin);
             light.SetCullingMask(~(1u << 3));
             AddActive(kPoint, light);
             AddActive(kPoint, MakeLightAt(kLightPoint, origin));
         },
         {1}, false},
        {"off-screen lights, flagged", 1,
         [&] {
             AddRenderer(origin);
             // This light is too far away to be listed and shows that off-screen indices count on
             // from the on-screen ones. The off-screen point light at distance 1 with range 5 has
             // importance 1 / (1 + 25 x 1 / 25) = 0.5 and is expected ahead of the spot three
             // units away.
             point(kPoint, {0, 0, 50}, 1.0f);
             spot(kOffScreenSpot, {0, 0, -3}, 10.0f, 0.0f);
             point(kOffScreenPoint, {1, 0, 0}, 5.0f);
         },
         {2, 1}, true},
        {"an off-screen light short of the box", 1,
         [&] { AddRenderer(origin); point(kPoint, origin, 5.0f); point(kOffScreenPoint, {9, 0, 0}, 1.0f); }, {0},
         false},
        {"a bake-only light on an unlightmapped renderer", 1,
         [&] { AddRenderer(origin); point(kPoint, origin, 5.0f, 1); }, {0}, false},
        {"a bake-only light on a statically lightmapped renderer", 1,
         [&] { AddRenderer(origin).SetStaticLightmap(0); point(kPoint, origin, 5.0f, 1); }, {}, false},
        {"a bake-only light on a renderer with lightmap index 0xFFFE", 1,
         [&] { AddRenderer(origin).SetStaticLightmap(0xFFFE); point(kPoint, origin, 5.0f, 1); }, {0}, false},
        {"a realtime light on a statically lightmapped renderer", 1,
         [&] { AddRenderer(origin).SetStaticLightmap(0); point(kPoint, origin, 5.0f); }, {0}, false},
        {"a bake-only light on a probe-lit renderer", 1,
         [&] { AddRenderer(origin).SetProbeUsage(1); point(kPoint, origin, 5.0f, 1); }, {}, false},
        {"a bake-only light on a probe-lit renderer, vertex-lit", 0,
         [&] { AddRenderer(origin).SetProbeUsage(1); point(kPoint, origin, 5.0f, 1); }, {0}, false},
    };
    for (const Case& c : cases)
    {
        Clear();
        c.setup();
        Build(c.renderingPath);
        EXPECT_EQ(LightsOf(0), c.lights) << c.name;
        // The flag follows the lights that were listed, not those that exist: an off-screen light
        // short of the box leaves it false.
        EXPECT_EQ(m_Renderers[0].offScreenLights, c.offScreenLights) << c.name;
    }
    s_Probes = nullptr;
}

TEST_F(RendererLightListsTest, DeferredPathsListOnlyRenderersTheirPassesCannotLight)
{
    // Each pass with a GLES program, so the device supports it. Shader
    // conversion keeps deferred-shading passes only on a device with
    // deferred shading: the deferred shader is made with it on.
    auto pass = [](const char* mode) {
        const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
        return std::string("Pass { Tags { \"LightMode\"=\"") + mode + "\" } Program \"vp\" { " + program +
               " } Program \"fp\" { " + program + " } } ";
    };
    Shader* prePass = MakeShader("Shader \"T/PrePass\" { SubShader { " + pass("PrePassBase") + pass("PrePassFinal") +
                                 pass("ForwardBase") + "} }");
    Shader* forward = MakeShader("Shader \"T/Forward\" { SubShader { " + pass("ForwardBase") + "} }");
    GetDeviceCaps().supportsRenderingPath3 = true;
    Shader* deferred = MakeShader("Shader \"T/Deferred\" { SubShader { " + pass("Deferred") + pass("ForwardBase") + "} }");
    // Switched off again before the cases run; the deferred-shading case still expects the
    // deferred shader to be recognised, by the pass it kept.
    GetDeviceCaps().supportsRenderingPath3 = false;
    Orvix::Material* deferredMaterial = Orvix::Material::CreateMaterial(deferred, 0);
    Orvix::Material* prePassMaterial = Orvix::Material::CreateMaterial(prePass, 0);
    // 2500 is the last render queue the deferred passes take and 2501 the first they leave to
    // forward lighting, so these two materials pin the limit from both sides.
    Orvix::Material* queueAtLimit = Orvix::Material::CreateMaterial(prePass, 0);
    queueAtLimit->SetRenderQueue(2500);
    Orvix::Material* transparent = Orvix::Material::CreateMaterial(prePass, 0);
    transparent->SetRenderQueue(2501);
    Orvix::Material* forwardMaterial = Orvix::Material::CreateMaterial(forward, 0);

    // lit tells whether the renderer is expected to keep its light list. False means that the
    // deferred passes handle it and the list must be empty.
    struct Case
    {
        const char* name;
        int renderingPath;
        std::vector<Orvix::Material*> materials;
        bool lit;
    };
    // A pass serves just its own path: the pre-pass shader needs a list on path 3, the deferred
    // shader on path 2. One slot the path cannot handle is enough to list the whole renderer,
    // while a renderer without slots has nothing to light and is left out. Paths 0 and 1 list
    // renderers whatever their passes.
    const Case cases[] = {
        {"deferred lighting, pre-pass shader", 2, {prePassMaterial}, false},
        {"deferred lighting, pre-pass shader at queue 2500", 2, {queueAtLimit}, false},
        {"deferred lighting, pre-pass shader above queue 2500", 2, {transparent}, true},
        {"deferred lighting, forward-only shader", 2, {forwardMaterial}, true},
        {"deferred lighting, one forward-only slot of two", 2, {prePassMaterial, forwardMaterial}, true},
        {"deferred lighting, no material slots", 2, {}, false},
        {"deferred shading, pre-pass shader", 3, {prePassMaterial}, true},
        {"deferred shading, deferred shader", 3, {deferredMaterial}, false},
        {"deferred lighting, deferred shader", 2, {deferredMaterial}, true},
        {"forward, pre-pass shader", 1, {prePassMaterial}, true},
        {"vertex-lit, pre-pass shader", 0, {prePassMaterial}, true},
    };
    for (const Case& c : cases)
    {
        Clear();
        ListRenderer& renderer = AddRenderer(Vector3f());
        for (Orvix::Material* material : c.materials)
            renderer.materials.push_back(material->GetInstanceID());
        // An off-screen light at the box centre reaches the renderer for certain, so an empty list
        // can come just from the deferred rule. It also makes the flag matter.
        AddActive(kOffScreenPoint, MakeLightAt(kLightPoint, Vector3f()));
        // Set beforehand so that a renderer left out must have its flag cleared by the build;
        // starting from false, the check would pass even if the build did not touch it.
        m_Renderers[0].offScreenLights = true;
        Build(c.renderingPath);
        EXPECT_EQ(LightsOf(0), c.lit ? std::vector<int>{0} : std::vector<int>{}) << c.name;
        EXPECT_EQ(m_Renderers[0].offScreenLights, c.lit) << c.name;
    }
}

TEST_F(RendererLightListsTest, OffsetsDelimitEachRendererAndNothingIsWrittenWithoutRenderersOrLights)
{
    // Boxes at x = 0, 20 and 3. The light at x = 1 with range 5 reaches the first and the third;
    // the one at x = -1 with range 2 reaches the first alone, as the third box starts 3.5 away.
    // That gives counts 2, 0 and 1, hence offsets 0, 2, 2, 3.
    AddRenderer(Vector3f(0.0f, 0.0f, 0.0f));
    AddRenderer(Vector3f(20.0f, 0.0f, 0.0f));
    AddRenderer(Vector3f(3.0f, 0.0f, 0.0f));
    AddActive(kPoint, MakeLightAt(kLightPoint, Vector3f(1.0f, 0.0f, 0.0f), 5.0f));
    AddActive(kPoint, MakeLightAt(kLightPoint, Vector3f(-1.0f, 0.0f, 0.0f), 2.0f));
    // Stale entries of an earlier camera go.
    m_Out.lights.push_back(RendererLightEntry{7, 7.0f});
    Build();
    EXPECT_EQ(std::vector<std::uint32_t>(m_Out.offsets.begin(), m_Out.offsets.end()),
              (std::vector<std::uint32_t>{0, 2, 2, 3}));
    // Both lights are at distance 1 from the centre, so the range decides: 1 / (1 + 25 / 25) = 0.5
    // and 1 / (1 + 25 / 4) = 1 / 7.25.
    EXPECT_EQ(ListOf(0), (std::vector<std::pair<int, float>>{{0, 0.5f}, {1, 1.0f / 7.25f}}));
    EXPECT_EQ(LightsOf(2), (std::vector<int>{0}));

    // No lights, then no renderers: nothing scheduled, the outputs untouched.
    JobSchedulerCreate();
    const VisibleLightList noLights;
    // The three entries and four offsets of the build above must survive both calls. A caller
    // therefore cannot take the arrays as emptied when there is nothing to do.
    const std::size_t entryCount = m_Out.lights.size();
    JobWaitHandle fence;
    BuildRendererLightLists(fence, 1, m_Renderers, noLights, m_Out.lights, m_Out.offsets);
    EXPECT_TRUE(fence.IsEmpty());
    VisibleRendererList noRenderers;
    BuildRendererLightLists(fence, 1, noRenderers, m_Lights, m_Out.lights, m_Out.offsets);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(m_Out.lights.size(), entryCount);
    EXPECT_EQ(m_Out.offsets.size(), 4u);
}

// The race it guards against: ranges writing into shared arrays, flags of
// renderers outside a range, or the combine step joining ranges out of order.
TEST_F(RendererLightListsTest, ListsAreIdenticalForNoneOneAndFourWorkers)
{
    // The scene is built once, before the worker loop, so the three runs get the same input. The
    // fixed seed repeats the numbers, and no expected value depends on what exactly is drawn.
    std::mt19937 random(52);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    std::uniform_real_distribution<float> range(1.0f, 8.0f);
    for (int i = 0; i < 400; ++i)
    {
        ListRenderer& renderer = AddRenderer(Vector3f(coordinate(random), coordinate(random), coordinate(random)),
                                             angle(random));
        renderer.layer = i % 4;
    }
    // Each entry is used for two lights through i / 2, giving 22 lights. The entries are in Group
    // order, as AddActive needs.
    const Group groups[] = {kDirectional, kSpot, kSpot, kSpot, kPoint, kPoint, kPoint,
                            kOffScreenSpot, kOffScreenSpot, kOffScreenPoint, kOffScreenPoint};
    for (int i = 0; i < 22; ++i)
    {
        const Group group = groups[i / 2];
        const int type = group == kDirectional ? kLightDirectional
                         : group == kSpot || group == kOffScreenSpot ? kLightSpot
                                                                     : kLightPoint;
        Light& light = MakeLightAt(type, Vector3f(coordinate(random), coordinate(random), coordinate(random)),
                                   range(random), angle(random));
        // 0x5 allows layers 0 and 2, which is half of the renderers. The masks, render modes and
        // bake classes repeat every 5, 3 and 7 lights, so they mix in different combinations.
        light.SetCullingMask(i % 5 == 0 ? 0x5u : 0xFFFFFFFFu);
        light.SetRenderMode(i % 3);
        AddActive(group, light, i % 7 == 0 ? 1 : 0);
    }
    // Every third renderer is lightmapped.
    for (int i = 0; i < m_Renderers.size(); i += 3)
        static_cast<ListRenderer*>(m_Renderers[i].renderer)->SetStaticLightmap(1);

    std::vector<std::string> results;
    for (int workers : {0, 1, 4})
    {
        // The processor count includes the calling thread, hence one more than the number of
        // workers. It has to be set before the scheduler is created.
        SetJobSchedulerProcessorCountOverride(workers + 1);
        JobSchedulerCreate();
        // The flags live in the renderer entries and outlast a build. Left set, those of the first
        // run could hide one that a later run failed to set.
        for (VisibleRendererEntry& entry : m_Renderers.entries)
            entry.offScreenLights = false;
        Build();
        JobSchedulerDestroy();
        // One line per renderer: its index, a star if it is flagged, then light=importance pairs
        // in list order. Importance is printed with the stream's default six significant digits,
        // so that is how closely it is compared.
        std::ostringstream text;
        for (int i = 0; i < m_Renderers.size(); ++i)
        {
            text << i << (m_Renderers[i].offScreenLights ? "*" : "") << ':';
            for (const auto& [index, importance] : ListOf(i))
                text << ' ' << index << '=' << importance;
            text << '\n';
        }
        results.push_back(text.str());
    }
    SetJobSchedulerProcessorCountOverride(-1);
    // Guards against comparing nearly empty results. Light 1 is directional, has a full mask and
    // is not bake-only, so it alone contributes 400 entries; light 0 adds those on layers 0 and 2
    // that are not lightmapped. The star check does the same for the flags.
    EXPECT_GT(m_Out.lights.size(), 400u);
    EXPECT_NE(results[0].find('*'), std::string::npos);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST_F(RendererLightListsTest, CameraCullLeavesTheListsInItsOutputUntilRelease)
{
    Camera& camera = MakeCamera("camera");
    ListRenderer& renderer = AddRenderer(Vector3f(0.0f, 0.0f, 10.0f));
    RendererScene& scene = GetSceneRendererRegistry();
    // The cull finds renderers through the scene, not through the fixture's visible list, so this
    // one has to be registered with its world bounds.
    renderer.SetSceneHandle(scene.AddNode(&renderer, 0, renderer.GetTransformInfo().worldAABB));
    // The first light is next to the box. The second, at z = 30 with range 3, is visible to the
    // camera but ends far behind the box, so two visible lights and one list entry are expected.
    MakeLightAt(kLightPoint, Vector3f(1.0f, 0.0f, 10.0f), 3.0f);
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 30.0f), 3.0f);
    JobSchedulerCreate();
    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    ASSERT_NE(output.visibleLights, nullptr);
    ASSERT_NE(output.rendererLightLists, nullptr);
    ASSERT_EQ(output.visibleLights->lights.size(), 2u);
    const RendererLightLists& lists = *output.rendererLightLists;
    ASSERT_EQ(lists.offsets.size(), 2u);
    ASSERT_EQ(lists.offsets[1], 1u);
    // The light is identified by its position, which avoids assuming an order for the visible
    // lights.
    EXPECT_EQ(output.visibleLights->lights[lists.lights[0].lightIndex].light->GetWorldPosition(),
              Vector3f(1.0f, 0.0f, 10.0f));
    // Waiting comes before the release because jobs may still be using the output. After the
    // release the lists reference above must not be used, as the output no longer holds the lists.
    output.WaitForJobs();
    output.Release();
    EXPECT_EQ(output.rendererLightLists, nullptr);
    // The fixture destroys the renderer in TearDown, so the scene has to let go of its pointer
    // first.
    scene.RemoveRenderer(renderer.GetSceneHandle());
}

TEST_F(RendererLightListsTest, LightTouchesBoundsByPlaneOrSphere)
{
    LightCullInfo plane;
    // Lit where z >= 0.
    plane.plane = Plane(Vector3f(0.0f, 0.0f, 1.0f), 0.0f);
    // The squared radius is stored beside the sphere, not derived from it, so whoever fills this
    // in must keep the two in step: 2 x 2 = 4.
    LightCullInfo sphere;
    sphere.hasSphere = true;
    sphere.sphere = Sphere(Vector3f(), 2.0f);
    sphere.sqrRadius = 4.0f;
    LightCullInfo staleRadius = sphere;
    // The quick accept uses the stored squared radius alone.
    staleRadius.sqrRadius = 100.0f;
    struct Case
    {
        const char* name;
        const LightCullInfo* info;
        AABB bounds;
        bool touches;
    };
    const Vector3f unit(1.0f, 1.0f, 1.0f);
    // unit is a half-size, so a box reaches 1 to either side of its centre. Centred at z = -0.5 it
    // extends to 0.5 and crosses the plane. Against the sphere of radius 2, a box at x = 2.5
    // begins at 1.5 and touches, while one at x = 3 begins exactly at 2 and does not: the
    // comparison is strict. At x = 9 the squared distance 81 is below the stored 100, so the last
    // case is accepted although the box begins 8 away.
    const Case cases[] = {
        {"box in front of the plane", &plane, AABB({0, 0, 5}, unit), true},
        {"box across the plane", &plane, AABB({0, 0, -0.5f}, unit), true},
        {"box wholly behind the plane", &plane, AABB({0, 0, -5}, unit), false},
        {"box centre in the sphere", &sphere, AABB({1, 0, 0}, unit), true},
        {"box reaching into the sphere", &sphere, AABB({2.5f, 0, 0}, unit), true},
        {"box touching the sphere only", &sphere, AABB({3, 0, 0}, unit), false},
        {"box away from the sphere", &sphere, AABB({9, 0, 0}, unit), false},
        {"box centre within the stored squared radius", &staleRadius, AABB({9, 0, 0}, unit), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightTouchesBounds(*c.info, c.bounds), c.touches) << c.name;
}
