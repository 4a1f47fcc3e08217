// Shadow-caster culling: the plane volumes of lights around a frustum, the
// camera's shadow-culling record, the caster lists a cull gives each shadowed
// light (with and without occlusion, for any worker count), and the cascade
// masks of directional shadow maps.
#include "Runtime/Lighting/Shadows/ShadowCasterCulling.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Lighting/Shadows/ShadowCasterTypes.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "tests/Runtime/Camera/Camera/ScriptedOcclusion.h"
#include "tests/Runtime/Camera/RendererScene/FakeRenderer.h"
#include "tests/Runtime/Lighting/Light/LightTestSupport.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace
{
// A 90 degree square frustum from the origin down -z, near 1, far 10.
struct TestFrustum
{
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    Plane planes[6];

    TestFrustum()
    {
        worldToClip.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
        InvertMatrix4x4Full(worldToClip, clipToWorld);
        ExtractProjectionPlanes(worldToClip, planes);
        for (Plane& plane : planes)
        {
            const float length = Magnitude(plane.normal);
            plane.normal = plane.normal * (1.0f / length);
            plane.d /= length;
        }
    }

    // A point of the frustum from clip coordinates in [-1, 1].
    Vector3f Point(float x, float y, float z) const
    {
        const Vector3f p = clipToWorld.MultiplyPoint3(Vector3f(x, y, z));
        const float w = clipToWorld.Get(3, 0) * x + clipToWorld.Get(3, 1) * y + clipToWorld.Get(3, 2) * z +
                        clipToWorld.Get(3, 3);
        return p * (1.0f / w);
    }
};

ShadowCasterPlaneVolume VolumeFor(const TestFrustum& frustum, int type, const Vector3f& light)
{
    const bool skip[6] = {};
    ShadowCasterPlaneVolume volume;
    CalculateShadowCasterCullPlanes(false, frustum.planes, frustum.clipToWorld, Vector3f(), type, light, volume,
                                    skip, 1.0f, 1.0f);
    return volume;
}

// How far p is outside the volume (0 inside).
float Outside(const ShadowCasterPlaneVolume& volume, const Vector3f& p)
{
    float worst = 0.0f;
    for (int i = 0; i < volume.count; ++i)
        worst = std::max(worst, -volume.planes[i].GetDistanceToPoint(p));
    return worst;
}
} // namespace

TEST(CasterPlanes, ALightOnAFrustumPlaneGivesNoSilhouetteAlongIt)
{
    const TestFrustum frustum;
    // (-12, 0, -12) lies on the left plane, beyond the far plane: the five
    // other planes face it; the far plane's edges to bottom, right and top
    // make three more, and the far-left edge a ninth only while the light
    // is at least 0.01 inside the left plane.
    const Vector3f onLeft(-12.0f, 0.0f, -12.0f);
    const struct
    {
        float offset;
        int planes;
    } cases[] = {{0.0f, 8}, {0.005f, 8}, {-0.005f, 8}, {0.05f, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset);
        const Vector3f light = onLeft + frustum.planes[kFrustumPlaneLeft].normal * c.offset;
        const ShadowCasterPlaneVolume volume = VolumeFor(frustum, kLightPoint, light);
        EXPECT_EQ(volume.count, c.planes);
        // A facing plane the light is just outside of moves to pass through it.
        EXPECT_GE(volume.planes[0].GetDistanceToPoint(light), -1e-5f);
    }
}

TEST(CasterPlanes, ADirectionalLightParallelToAnEdgeMakesNoPlaneThere)
{
    const TestFrustum frustum;
    // Down the left-bottom edge, tilted so the left plane just faces the
    // light and the bottom plane just does not.
    const Vector3f edge = Normalize(frustum.Point(-1, -1, 1) - frustum.Point(-1, -1, -1));
    const Vector3f light = Normalize(edge - frustum.planes[kFrustumPlaneLeft].normal * 1e-5f +
                                     frustum.planes[kFrustumPlaneBottom].normal * 1e-5f);
    ASSERT_LT(Dot(frustum.planes[kFrustumPlaneLeft].normal, light), 0.0f);
    ASSERT_GE(Dot(frustum.planes[kFrustumPlaneBottom].normal, light), 0.0f);
    const ShadowCasterPlaneVolume volume = VolumeFor(frustum, kLightDirectional, light);
    // Left and far face it; edges left-top, near-left and far to bottom,
    // right and top; none along the left-bottom edge.
    EXPECT_EQ(volume.count, 7);
    for (int i = 0; i < volume.count; ++i)
        EXPECT_TRUE(std::isfinite(volume.planes[i].d)) << i;
}

// Every point that can throw a shadow into the frustum stays inside the
// volume, a point beside it does not, and no volume passes 10 planes.
TEST(CasterPlanes, VolumesHoldEveryUpstreamCasterAndNeverMoreThanTenPlanes)
{
    const TestFrustum frustum;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        const bool directional = trial % 2 == 0;
        Vector3f light(unit(random), unit(random), unit(random));
        if (directional)
            light = Normalize(light + Vector3f(0.0f, 0.0f, 0.01f));
        else
            light = light * 30.0f;
        const ShadowCasterPlaneVolume volume =
            VolumeFor(frustum, directional ? kLightDirectional : kLightPoint, light);
        ASSERT_LE(volume.count, kMaxCullingPlanes);
        for (int sample = 0; sample < 50; ++sample)
        {
            const Vector3f inside = frustum.Point(unit(random), unit(random), unit(random));
            const float t = 0.5f * (unit(random) + 1.0f);
            const Vector3f caster = directional ? inside - light * (40.0f * t) : light + (inside - light) * t;
            ASSERT_LT(Outside(volume, caster), 1e-3f) << "trial " << trial << " sample " << sample;
        }
    }
    // Shining along the view: nothing far beside the frustum casts into it.
    const ShadowCasterPlaneVolume along = VolumeFor(frustum, kLightDirectional, Vector3f(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(Outside(along, Vector3f(0.0f, 0.0f, 50.0f)), 0.0f);
    EXPECT_GT(Outside(along, Vector3f(100.0f, 0.0f, -5.0f)), 1.0f);
}

namespace
{
class ShadowCasterCullingTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        StartScheduler(2);
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(
            QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerQualitySettings, m_Quality);
        m_Quality->GetLevels().clear();
        m_Quality->GetLevels().push_back(QualitySetting());
        QualitySetting& level = m_Quality->GetLevels()[0];
        level.shadowDistance = 50.0f;
        level.shadows = 2;
        level.shadowProjection = 1;
    }

    void TearDown() override
    {
        RendererScene& scene = GetSceneRendererRegistry();
        while (scene.GetNodeCount() > 0)
            scene.RemoveRenderer(scene.GetNodeCount() - 1);
        m_Renderers.clear();
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
        LightTest::TearDown();
    }

    static void StartScheduler(int workers)
    {
        if (JobSchedulerExists())
            JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(workers + 1);
        JobSchedulerCreate();
    }

    // A unit box at the position on the layer; returns its node index.
    int AddNode(const Vector3f& at, int layer = 0)
    {
        m_Renderers.push_back(std::make_unique<FakeSceneRenderer>("r", &m_Log, at.x));
        FakeSceneRenderer& renderer = *m_Renderers.back();
        renderer.layer = layer;
        renderer.UpdateTransformInfo();
        const int handle = GetSceneRendererRegistry().AddNode(&renderer, layer, AABB(at, Vector3f(1, 1, 1)));
        renderer.SetSceneHandle(handle);
        return handle;
    }

    // Forward path, at the origin looking down +z, 0.3 .. 100.
    Camera& MakeViewCamera()
    {
        Camera& camera = MakeCamera("camera");
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        camera.SetRenderingPath(1);
        return camera;
    }

    // Shining along +x.
    Light& MakeSun()
    {
        Light& light = MakeLight(kLightDirectional);
        light.SetShadows(kShadowsSoft);
        light.GetTransformPtr()->SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        light.Precalc();
        return light;
    }

    Light& MakeLightAt(int type, const Vector3f& position, float range)
    {
        Light& light = MakeLight(type);
        light.GetTransformPtr()->SetPosition(position);
        light.SetRange(range);
        light.Precalc();
        return light;
    }

    static std::vector<int> Casters(const ShadowedLight& record, int list)
    {
        const IndexList& casters = record.casters[list];
        return std::vector<int>(casters.indices, casters.indices + casters.size);
    }

    QualitySettings* m_Quality = nullptr;
    std::vector<std::unique_ptr<FakeSceneRenderer>> m_Renderers;
    std::vector<std::string> m_Log;
};
} // namespace

TEST_F(ShadowCasterCullingTest, ADirectionalLightsCastersAreWhatCanShadowTheView)
{
    Camera& camera = MakeViewCamera();
    MakeSun();
    const int inView = AddNode(Vector3f(0, 0, 10));
    const int upstream = AddNode(Vector3f(-30, 0, 10));
    AddNode(Vector3f(40, 0, 10));  // its shadow falls away from the view
    AddNode(Vector3f(0, 0, -20));  // behind the camera
    AddNode(Vector3f(-30, 0, 80)); // beyond the shadow distance
    AddNode(Vector3f(-5, 0, 10), 3);
    camera.SetCullingMask(~(1u << 3));

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    output.WaitForJobs();
    ASSERT_EQ(output.shadowedLights.size(), 1u);
    const ShadowedLight& record = *output.shadowedLights[0];
    EXPECT_EQ(Casters(record, kCullDynamicRenderers), (std::vector<int>{inView, upstream}));
    EXPECT_EQ(record.casters[kCullStaticRenderers].size, 0);
    EXPECT_EQ(record.casterIndices[kCullDynamicRenderers].size(), 6u) << "sized to the node list";
    EXPECT_GT(record.cullingParameters.cullingPlaneCount, 0);
    EXPECT_LE(record.cullingParameters.cullingPlaneCount, kMaxCullingPlanes);
    EXPECT_EQ(record.cullingParameters.layerCullMode, kLayerCullNone);
    EXPECT_NEAR(record.cullingParameters.lightDirection.x, -1.0f, 1e-5f) << "toward the light";
    EXPECT_EQ(record.shadowCuller, nullptr);
    output.Release();
}

namespace
{
// What the per-range callback saw, from the job workers.
struct RangeCallbackLog
{
    std::mutex mutex;
    std::vector<std::vector<int>> ranges;
    bool sawLightParameters = true;
    int dropFrom = -1;
};

void RecordCasterRange(const CullingParameters& parameters, IndexList& casters, void* userData)
{
    RangeCallbackLog& log = *static_cast<RangeCallbackLog*>(userData);
    std::lock_guard<std::mutex> lock(log.mutex);
    log.ranges.emplace_back(casters.indices, casters.indices + casters.size);
    // The light's parameters: the caster volume, not the camera's frustum.
    log.sawLightParameters &=
        parameters.layerCullMode == kLayerCullNone && parameters.lightDirection.x < -0.5f;
    int kept = 0;
    for (int i = 0; i < casters.size; ++i)
        if (casters[i] != log.dropFrom)
            casters[kept++] = casters[i];
    casters.size = kept;
}
} // namespace

// Each range job of a directional light hands the casters it kept to the
// culling parameters' per-range callback, which may narrow them.
TEST_F(ShadowCasterCullingTest, DirectionalRangeJobsHandTheirCastersToThePerRangeCallback)
{
    Camera& camera = MakeViewCamera();
    MakeSun();
    const int inView = AddNode(Vector3f(0, 0, 10));
    const int upstream = AddNode(Vector3f(-30, 0, 10));
    AddNode(Vector3f(40, 0, 10)); // its shadow falls away from the view

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    output.WaitForJobs();
    ASSERT_EQ(output.shadowedLights.size(), 1u);
    const ShadowedLight& record = *output.shadowedLights[0];
    ASSERT_EQ(Casters(record, kCullDynamicRenderers), (std::vector<int>{inView, upstream}));

    RangeCallbackLog log;
    log.dropFrom = upstream;
    CullingParameters parameters = output.sceneCullingInput.parameters;
    parameters.shadowCasterRangeCallback = &RecordCasterRange;
    parameters.shadowCasterRangeUserData = &log;
    CullShadowCastersForDirectionalLights(1, parameters, output);
    output.WaitForJobs();

    // One node list with nodes, one range: the casters after every test.
    EXPECT_EQ(log.ranges, (std::vector<std::vector<int>>{{inView, upstream}}));
    EXPECT_TRUE(log.sawLightParameters);
    EXPECT_EQ(Casters(record, kCullDynamicRenderers), (std::vector<int>{inView}))
        << "narrowed by the callback";
    output.Release();
}

TEST_F(ShadowCasterCullingTest, LocalLightsNeedShadowsOnAndAPathThatIsNotVertexLit)
{
    Camera& camera = MakeViewCamera();
    Light& point = MakeLightAt(kLightPoint, Vector3f(0, 3, 20), 3.0f);
    point.SetShadows(kShadowsHard);
    AddNode(Vector3f(0, 0, 10)); // in view, out of the light's reach
    const int near = AddNode(Vector3f(0, 3, 22));
    const struct
    {
        int shadows;
        int path;
        std::size_t records;
    } cases[] = {{2, 1, 1}, {0, 1, 0}, {2, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "shadows " << c.shadows << " path " << c.path);
        m_Quality->GetLevels()[0].shadows = c.shadows;
        camera.SetRenderingPath(c.path);
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        output.WaitForJobs();
        ASSERT_EQ(output.shadowedLights.size(), c.records);
        if (c.records == 1)
        {
            EXPECT_EQ(Casters(*output.shadowedLights[0], kCullDynamicRenderers), (std::vector<int>{near}));
        }
        output.Release();
    }
}

// Thousands of nodes make several ranges per list; the lists must not
// depend on how many workers cut them.
TEST_F(ShadowCasterCullingTest, CasterListsAreTheSameForAnyWorkerCount)
{
    Camera& camera = MakeViewCamera();
    MakeSun();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> spread(-120.0f, 120.0f);
    for (int i = 0; i < 20000; ++i)
        AddNode(Vector3f(spread(random), spread(random) * 0.2f, spread(random)));
    std::vector<std::vector<int>> results;
    for (int workers : {0, 2, 8})
    {
        StartScheduler(workers);
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        output.WaitForJobs();
        ASSERT_EQ(output.shadowedLights.size(), 1u);
        results.push_back(Casters(*output.shadowedLights[0], kCullDynamicRenderers));
        output.Release();
    }
    EXPECT_GT(results[0].size(), 100u);
    EXPECT_LT(results[0].size(), 20000u);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

namespace
{
class OcclusionCasterTest : public ShadowCasterCullingTest
{
protected:
    void TearDown() override
    {
        RendererScene& scene = GetSceneRendererRegistry();
        scene.SetOcclusionSource(nullptr);
        scene.InvalidateOcclusionArrangement();
        SetIUmbra(nullptr);
        ShadowCasterCullingTest::TearDown();
    }

    ScriptedUmbra m_Umbra;
    IdentityOcclusionSource m_Source{2};
};
} // namespace

// With occlusion each directional light gets a shadow culler prepared from
// the visible dynamic boxes and asked for its casters; a failed query falls
// back to the plane volume, and no culler is made.
TEST_F(OcclusionCasterTest, OcclusionUsesTheShadowCullerUnlessTheQueryFailed)
{
    Camera& camera = MakeViewCamera();
    camera.SetOcclusionCulling(true);
    MakeSun();
    AddNode(Vector3f(0, 0, 10));
    AddNode(Vector3f(0, 0, 12));
    m_Umbra.objectCount = 2;
    m_Umbra.visibleObjects = {0, 1};
    SetIUmbra(&m_Umbra);
    RendererScene& scene = GetSceneRendererRegistry();
    scene.SetOcclusionSource(&m_Source);
    scene.InvalidateOcclusionArrangement();
    scene.RebuildIfNeeded();
    // Dynamic nodes 0 and 1; the second is kept by this culler, not by the
    // planes.
    AddNode(Vector3f(0, 0, 14));
    AddNode(Vector3f(40, 0, 10));

    const struct
    {
        int failingJob;
        bool culler;
        std::vector<int> dynamicCasters;
    } cases[] = {{-1, true, {0, 1}}, {0, false, {0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "failing job " << c.failingJob);
        m_Umbra.failingJob = c.failingJob;
        const int created = m_Umbra.createdCullers;
        const int prepared = m_Umbra.preparedCullers;
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        output.WaitForJobs();
        EXPECT_EQ(output.useOcclusion, c.culler);
        ASSERT_EQ(output.shadowedLights.size(), 1u);
        const ShadowedLight& record = *output.shadowedLights[0];
        EXPECT_EQ(record.shadowCuller != nullptr, c.culler);
        EXPECT_EQ(m_Umbra.createdCullers - created, c.culler ? 1 : 0);
        EXPECT_EQ(m_Umbra.preparedCullers - prepared, c.culler ? 1 : 0);
        EXPECT_EQ(Casters(record, kCullStaticRenderers), (std::vector<int>{0, 1}));
        EXPECT_EQ(Casters(record, kCullDynamicRenderers), c.dynamicCasters);
        output.Release();
        EXPECT_EQ(m_Umbra.destroyedCullers, m_Umbra.createdCullers) << "given back with the output";
    }
    // The visible dynamic nodes: the scripted runtime's box test keeps both.
    EXPECT_EQ(m_Umbra.preparedBoxes, 2);
}

TEST_F(ShadowCasterCullingTest, AnObliqueProjectionIsReplacedForCasterVolumes)
{
    Camera& camera = MakeViewCamera();
    camera.GetTransformPtr()->SetPosition(Vector3f(1, 2, 3));
    MakeSun();
    for (bool oblique : {false, true})
    {
        SCOPED_TRACE(oblique ? "oblique" : "plain");
        if (oblique)
        {
            Matrix4x4f projection = camera.GetProjectionMatrix();
            // A clip plane tilted against the view: row 2 gains x and y terms.
            projection.Get(2, 0) = 0.3f;
            projection.Get(2, 1) = -0.2f;
            camera.SetProjectionMatrix(projection);
        }
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        output.WaitForJobs();
        ASSERT_NE(output.shadowCullData, nullptr);
        const ShadowCullData& data = *output.shadowCullData;
        Matrix4x4f expected = camera.GetWorldToClipMatrix();
        if (oblique)
        {
            Matrix4x4f implicit;
            camera.CalculateProjectionForRange(implicit, camera.GetNear(), camera.GetFar());
            MulMatrix4x4(implicit, camera.GetWorldToCameraMatrix(), expected);
        }
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(data.shadowWorldToClip[i], expected[i], 1e-4f) << i;
        Matrix4x4f roundTrip;
        MulMatrix4x4(data.shadowWorldToClip, data.clipToWorld, roundTrip);
        EXPECT_TRUE(roundTrip.IsIdentity(1e-3f));
        EXPECT_NEAR(data.viewDirection.z, 1.0f, 1e-5f);
        // The camera planes end at the far clip, the shadow planes at 50.
        EXPECT_NEAR(data.cameraFrustumPlanes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(1, 2, 103)), 0.0f, 1e-3f);
        EXPECT_NEAR(data.shadowFrustumPlanes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(1, 2, 53)), 0.0f, 1e-3f);
        output.Release();
    }
}

TEST_F(ShadowCasterCullingTest, CascadeMasks)
{
    Camera& camera = MakeViewCamera();
    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    output.WaitForJobs();
    ASSERT_NE(output.shadowCullData, nullptr);
    const ShadowCullData& data = *output.shadowCullData;
    // The light shines down -y; light space (rows 0 and 1 of an identity
    // rotation) is world x and y.
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f direction(0.0f, -1.0f, 0.0f);

    // One cascade, sphere test only: centre (0, 0), radius 5.
    ShadowCascadeRecord one;
    one.enabled = true;
    one.sphereCenter = Vector3f(0, 0, 20);
    one.sphereRadius = 5.0f;
    one.nearDistance = 0.3f;
    one.farDistance = 50.0f;
    ShadowCasterEntry entries[3];
    entries[0].bounds = AABB(Vector3f(3, 0, 40), Vector3f(1, 1, 1));  // x 3 within 5 + |e|
    entries[1].bounds = AABB(Vector3f(20, 0, 20), Vector3f(1, 1, 1)); // too far to the side
    entries[2].bounds = AABB(Vector3f(0, 30, 20), Vector3f(1, 1, 1)); // too high in light space
    CalculateCascadeCasterMasks(entries, 3, &one, 1, rotation, direction, data);
    EXPECT_EQ(entries[0].cascadeMask, 1u);
    EXPECT_EQ(entries[1].cascadeMask, 0u);
    EXPECT_EQ(entries[2].cascadeMask, 0u);

    // Without stable fit and one cascade nothing is touched.
    m_Quality->GetLevels()[0].shadowProjection = 0;
    entries[1].cascadeMask = 0xAB;
    CalculateCascadeCasterMasks(entries, 3, &one, 1, rotation, direction, data);
    EXPECT_EQ(entries[1].cascadeMask, 0xABu);

    // Two cascades split at 10: planes only (projection 0).
    ShadowCascadeRecord two[2];
    two[0].enabled = two[1].enabled = true;
    two[0].nearDistance = 0.3f;
    two[0].farDistance = 10.0f;
    two[1].nearDistance = 10.0f;
    two[1].farDistance = 50.0f;
    ShadowCasterEntry split[3];
    split[0].bounds = AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    split[1].bounds = AABB(Vector3f(0, 0, 30), Vector3f(0.5f, 0.5f, 0.5f));
    split[2].bounds = AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
    CalculateCascadeCasterMasks(split, 3, two, 2, rotation, direction, data);
    EXPECT_EQ(split[0].cascadeMask, 1u);
    EXPECT_EQ(split[1].cascadeMask, 2u);
    EXPECT_EQ(split[2].cascadeMask, 3u) << "on the split: both";
    output.Release();
}
