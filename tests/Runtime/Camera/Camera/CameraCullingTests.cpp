/*
 * Culls small scenes of fake unit boxes through real cameras and checks what arrives in the
 * CullingOutput. A test places a camera looking down +z, adds nodes, culls with CullForFrame or
 * CullWithReplacement and then reads the visible index lists and the renderers gathered from them;
 * some tests let the camera registry drive the cull and watch through a render function instead.
 * The scene, the job scheduler, the callback lists and the LOD manager are global, so the fixtures
 * and scopes undo what a test changed. The last part puts an occlusion runtime behind the static
 * nodes and compares its result with the frustum-only cull.
 */
#include "Runtime/Camera/Camera/CameraCulling.h"

#include "CameraTestSupport.h"
#include "Platform/Umbra/OcclusionTome.h"
#include "ScriptedOcclusion.h"
#include "Runtime/Base/Jobs/JobRanges.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/LODGroup/LODGroupManager.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IUmbra.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Lighting/Occlusion/UmbraModule.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Runtime/Camera/RendererScene/FakeRenderer.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// A record drawn by whoever owns its list.
class TestRecord : public IntermediateRenderer
{
public:
    // The type matters to the test of the per-type callbacks, which registers none for it.
    TestRecord() : IntermediateRenderer(kRendererCanvasBatchIntermediate) {}
    void Render(int, const ChannelAssigns&) override {}
    void OnAssetDeleted() override {}
};

TestRecord* MakeRecord(const Vector3f& at)
{
    // The caller passes the record on to an intermediate list; nothing in these tests deletes one.
    // The local box has extent 1 around the origin and is placed by the matrix, so a record at z =
    // 10 reaches from 9 to 11.
    auto* record = new TestRecord();
    record->Initialize(Matrix4x4f().SetTranslate(at), AABB(Vector3f(), Vector3f(1, 1, 1)), kInstanceIDNone, 0,
                       0, false);
    return record;
}

int s_PostCullCalls = 0;
// Starts at -1 so that a callback that never ran can be told from one that ran with no visible
// nodes.
int s_PostCullDynamicCount = -1;
void CountPostCull(const int*, int, const int*, int dynamicCount)
{
    ++s_PostCullCalls;
    s_PostCullDynamicCount = dynamicCount;
}

class CameraCullingTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // A fixed number of workers keeps the job split independent of the machine. Two is also
        // below the three from which an occlusion query is split up.
        StartScheduler(2);
        ShaderTagRegistry::Create();
        s_PostCullCalls = 0;
        s_PostCullDynamicCount = -1;
        GetPostCullCallbacks().Register(&CountPostCull);
    }

    void TearDown() override
    {
        GetPostCullCallbacks().Unregister(&CountPostCull);
        RendererScene& scene = GetSceneRendererRegistry();
        // Takes the last node each time, so the index stays valid as the count shrinks.
        while (scene.GetNodeCount() > 0)
            scene.RemoveRenderer(scene.GetNodeCount() - 1);
        scene.GetIntermediateRenderers().Clear(0);
        // Only now may the renderers go: until the loop above has emptied the scene it holds plain
        // pointers to them.
        m_Renderers.clear();
        JobSchedulerDestroy();
        // Drops the override, so that the worker count chosen here does not carry over to other
        // tests.
        SetJobSchedulerProcessorCountOverride(-1);
        CameraTest::TearDown();
    }

    static void StartScheduler(int workers)
    {
        // Replaces a running scheduler, which lets a test change the worker count halfway. The
        // override has to be set before the new scheduler is created to have an effect on it.
        if (JobSchedulerExists())
            JobSchedulerDestroy();
        // One more than the workers, as the calling thread counts as a processor too; 0 workers
        // means a single processor.
        SetJobSchedulerProcessorCountOverride(workers + 1);
        JobSchedulerCreate();
    }

    // A unit box at the position on the layer; returns its node index.
    int AddNode(const Vector3f& at, int layer = 0)
    {
        // Renderers are kept in the order they were added, so as long as no node is removed
        // m_Renderers[i] belongs to node i. Several tests use a visible index to look up the
        // expected renderer this way.
        m_Renderers.push_back(std::make_unique<FakeSceneRenderer>("r", &m_Log, at.x));
        FakeSceneRenderer& renderer = *m_Renderers.back();
        renderer.layer = layer;
        const AABB bounds(at, Vector3f(1, 1, 1));
        renderer.UpdateTransformInfo();
        const int handle = GetSceneRendererRegistry().AddNode(&renderer, layer, bounds);
        renderer.SetSceneHandle(handle);
        return handle;
    }

    // Sets the near plane to 0.3 and the far plane to 100, which the distances in the tests are
    // chosen around. The rotation is left alone, so the camera looks down +z.
    static Camera& PlaceCamera(Camera& camera, const Vector3f& at)
    {
        camera.GetTransformPtr()->SetPosition(at);
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        return camera;
    }

    static std::vector<int> Visible(const CullingOutput& output, int list)
    {
        // Copies the indices out, so the result outlives the output's Release. An index counts
        // within its own list: the single dynamic node of the occlusion tests is 0 although five
        // static nodes were added before it.
        const IndexList& visible = output.visible[list];
        return std::vector<int>(visible.indices, visible.indices + visible.size);
    }

    // Held by pointer, because the scene keeps the renderers' addresses while this vector grows.
    std::vector<std::unique_ptr<FakeSceneRenderer>> m_Renderers;
    std::vector<std::string> m_Log;
};

// Groups a test adds to the engine's LOD manager, taken out again after it.
struct LODGroupScope
{
    LODGroupScope() : manager(GetLODGroupManager()) {}
    ~LODGroupScope()
    {
        // Keeps entry 0 and drops the rest. A group that a test pushes therefore lands at index 1,
        // the lodGroupIndex the tests give their nodes.
        if (manager != nullptr)
            manager->GetGroups().resize(1);
    }
    LODGroupManager* manager;
};

void ExpectPlane(const Plane& plane, const Vector3f& normal, float d)
{
    EXPECT_NEAR(plane.normal.x, normal.x, 1e-5f);
    EXPECT_NEAR(plane.normal.y, normal.y, 1e-5f);
    EXPECT_NEAR(plane.normal.z, normal.z, 1e-5f);
    // The distance gets a wider tolerance than the normal, as it reaches values around 100 where a
    // float is coarser.
    EXPECT_NEAR(plane.d, d, 1e-4f);
}
} // namespace

TEST_F(CameraCullingTest, CullingParametersFromTheCamera)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 5));
    float distances[kLayerCount] = {};
    // Only layer 3 gets a distance of its own; the others stay at 0, so both rules can be checked
    // in one set of parameters.
    distances[3] = 20.0f;
    camera.SetLayerCullDistances(distances);
    camera.SetCullingMask(0x0Fu);

    CullingParameters parameters;
    camera.CalculateCullingParameters(parameters);
    EXPECT_EQ(parameters.cullingMask, 0x0Fu);
    EXPECT_EQ(parameters.cameraPixelHeight, 800);
    EXPECT_EQ(parameters.cullingPlaneCount, 6);
    // The planes are stored four to a group for the vector test, so six are padded to eight.
    EXPECT_EQ(parameters.transposedPlaneCount, 8);
    EXPECT_FLOAT_EQ(parameters.position.z, 5.0f);
    // The implicit view's near and far come from the camera's axis (+z here),
    // the far base being forward . position = 5.
    ExpectPlane(parameters.cullingPlanes[4], Vector3f(0, 0, 1), -5.3f);
    // A point is inside where normal . point + d is positive. With the camera at z = 5 the near
    // plane keeps z above 5 + 0.3 and the far plane keeps z below 5 + 100.
    ExpectPlane(parameters.cullingPlanes[5], Vector3f(0, 0, -1), 105.0f);
    Plane fromMatrix[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), fromMatrix);
    ExpectPlane(parameters.cullingPlanes[0], fromMatrix[0].normal, fromMatrix[0].d);
    // Plane 5 is in group 5 / 4 = 1 at place 5 % 4 = 1, which is the y of that group's z normals.
    EXPECT_EQ(parameters.transposedPlanes[1].nz.y, parameters.cullingPlanes[5].normal.z);
    // Planar: the far base plus the layer's distance, or the far plane for 0.
    EXPECT_EQ(parameters.layerCullMode, kLayerCullPlanar);
    EXPECT_FLOAT_EQ(parameters.layerFarCullDistances[0], 105.0f);
    // 5 + 20: planar limits are measured along the view axis from the world origin and so include
    // the camera's own position.
    EXPECT_FLOAT_EQ(parameters.layerFarCullDistances[3], 25.0f);

    camera.SetLayerCullSpherical(true);
    camera.CalculateCullingParameters(parameters);
    EXPECT_EQ(parameters.layerCullMode, kLayerCullSpherical);
    // Spherical limits are plain distances from the camera, without the far base, and 0 stands for
    // no limit.
    EXPECT_FLOAT_EQ(parameters.layerFarCullDistances[0], 0.0f);
    EXPECT_FLOAT_EQ(parameters.layerFarCullDistances[3], 20.0f);

    // An explicit view keeps the matrix's near and far unless forced.
    camera.SetWorldToCameraMatrix(camera.GetWorldToCameraMatrix());
    Plane planes[6];
    float farBase = 0.0f;
    // The view set above equals the implicit one, so only the fact that it was set explicitly
    // makes a difference. The far distance of 50 passed here has to be ignored while it is not
    // forced.
    camera.CalculateFrustumPlanes(planes, camera.GetWorldToClipMatrix(), farBase, false, 50.0f);
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), fromMatrix);
    ExpectPlane(planes[5], fromMatrix[5].normal, fromMatrix[5].d);
    camera.CalculateFrustumPlanes(planes, camera.GetWorldToClipMatrix(), farBase, true, 50.0f);
    // Forced, the plane lies at the far base plus the distance given: 5 + 50.
    ExpectPlane(planes[5], Vector3f(0, 0, -1), 55.0f);
    EXPECT_FLOAT_EQ(farBase, 5.0f);
}

TEST_F(CameraCullingTest, SceneCullJobLayout)
{
    // Two workers: min(2 x 2 + 2, ceil(n / 256), 16) jobs.
    struct Case
    {
        int nodes;
        int jobs;
        int perJob;
        int last;
    };
    // 1000 nodes need ceil(1000 / 256) = 4 jobs of 250. 5000 would need 20, but two workers allow
    // 6, so each takes ceil(5000 / 6) = 834 and the last the remaining 5000 - 5 x 834 = 830. 100
    // nodes do not reach the minimum and stay in one job.
    const Case cases[] = {{1000, 4, 250, 250}, {5000, 6, 834, 830}, {100, 1, 100, 100}};
    for (const Case& c : cases)
    {
        JobRange ranges[kMaxJobRanges];
        ASSERT_EQ(ConfigureJobRanges(ranges, c.nodes, kMinimumNodesPerCullJob), c.jobs) << c.nodes;
        EXPECT_EQ(ranges[0].itemCount, c.perJob) << c.nodes;
        EXPECT_EQ(ranges[c.jobs - 1].itemCount, c.last) << c.nodes;
    }
}

TEST_F(CameraCullingTest, CullKeepsNodesInViewOnVisibleLayers)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    camera.SetCullingMask(~(1u << 4));
    AddNode(Vector3f(0, 0, 10));       // 0 in view
    AddNode(Vector3f(0, 0, -10));      // 1 behind
    AddNode(Vector3f(0, 0, 20), 4);    // 2 masked layer
    AddNode(Vector3f(500, 0, 10));     // 3 far to the side
    AddNode(Vector3f(0, 0, 99.5f));    // 4 straddles the far plane
    AddNode(Vector3f(0, 0, 150));      // 5 beyond it
    m_Renderers[0]->MoveTo(2.0f);      // dirty: the entry gets fresh bounds

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    // Node 4 is centred at 99.5 and reaches from 98.5 to 100.5, so it crosses the far plane and is
    // kept. The moved node 0 is still in view.
    EXPECT_EQ(Visible(output, kCullDynamicRenderers), (std::vector<int>{0, 4}));
    ASSERT_EQ(output.visibleRenderers.size(), 2);
    EXPECT_EQ(output.visibleRenderers[0].renderer, m_Renderers[0].get());
    EXPECT_FLOAT_EQ(output.visibleRenderers[0].transformInfo.worldAABB.m_Center.x, 2.0f);
    // A node outside any LOD group carries no fade.
    EXPECT_EQ(output.visibleRenderers[0].lodFade, 0.0f);
    EXPECT_EQ(s_PostCullCalls, 1);
    // The callback gets the number of dynamic nodes that survived, 2 of the 6 in the scene.
    EXPECT_EQ(s_PostCullDynamicCount, 2);
    EXPECT_FALSE(camera.IsCulling());
    EXPECT_EQ(output.replacementTag, -1) << "no replacement tag name";
    ASSERT_NE(output.shadowCullData, nullptr) << "a frame cull prepares shadow casters";
    EXPECT_FLOAT_EQ(output.shadowCullData->viewDirection.z, 1.0f);
    // Release frees the shadow data, as the check below shows, so jobs that may still use the
    // output have to finish first.
    output.WaitForJobs();
    output.Release();
    EXPECT_EQ(output.shadowCullData, nullptr);
    EXPECT_TRUE(Errors().empty());
}

// The shadow record carries the sphere that stable-fit shadows cover; without
// stable fit it stays unused around the origin with an endless radius.
TEST_F(CameraCullingTest, ShadowRecordCarriesTheStableFitSphere)
{
    auto* quality = static_cast<QualitySettings*>(Object::CreateByClassID(
        QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerQualitySettings, quality);
    // Leaves a single level, so the values set on it are the ones the cull reads.
    quality->GetLevels().clear();
    quality->GetLevels().push_back(QualitySetting());
    quality->GetLevels()[0].shadowDistance = 50.0f;
    // Looking down +z from (1, 2, 3): a 90 degree view puts the centre 0.2 of
    // the 50 shadow distance ahead, with the remaining 40 as radius.
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(1, 2, 3));
    camera.SetFov(90.0f);
    const struct
    {
        int projection;
        bool used;
        Vector3f center;
        float radius;
    } cases[] = {{1, true, Vector3f(1, 2, 13), 40.0f}, {0, false, Vector3f(0, 0, 0), 1e15f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "projection " << c.projection);
        quality->GetLevels()[0].shadowProjection = c.projection;
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        ASSERT_NE(output.shadowCullData, nullptr);
        const ShadowCullData& data = *output.shadowCullData;
        EXPECT_EQ(data.useShadowSphere, c.used);
        EXPECT_NEAR(data.shadowSphereCenter.x, c.center.x, 1e-4f);
        EXPECT_NEAR(data.shadowSphereCenter.y, c.center.y, 1e-4f);
        EXPECT_NEAR(data.shadowSphereCenter.z, c.center.z, 1e-4f);
        EXPECT_FLOAT_EQ(data.shadowSphereRadius, c.radius);
        EXPECT_FLOAT_EQ(data.shadowSphereRadiusSquared, c.radius * c.radius);
        output.WaitForJobs();
        output.Release();
    }
    // Takes the settings out of the global table, so that later tests do not cull with this shadow
    // distance.
    ClearGlobalManagerPointers();
}

TEST_F(CameraCullingTest, CullingMaskZeroGivesNothingButStillCallsPostCull)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    camera.SetCullingMask(0);
    // This node is in plain view, so only the mask can empty the lists.
    AddNode(Vector3f(0, 0, 10));
    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    EXPECT_TRUE(output.isCulled);
    EXPECT_EQ(output.visibleRenderers.size(), 0);
    for (int l = 0; l < kCullNodeListCount; ++l)
        EXPECT_EQ(output.visible[l].size, 0) << l;
    EXPECT_EQ(s_PostCullCalls, 1);
    // 0 rather than the initial -1: the callback did run, with an empty list.
    EXPECT_EQ(s_PostCullDynamicCount, 0);
}

TEST_F(CameraCullingTest, LayerDistancesPlanarSphericalAndZero)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    AddNode(Vector3f(0, 0, 50), 2);
    AddNode(Vector3f(20, 0, 40), 3);
    struct Case
    {
        float layer2;
        float layer3;
        bool spherical;
        std::vector<int> visible;
    };
    // Node 0 is 50 ahead with its box starting at 49, so a limit of 30 drops it and 60 keeps it in
    // both modes. Node 1 is the one the modes disagree on: 42 is enough for its depth but not for
    // its distance from the camera.
    const Case cases[] = {
        {0.0f, 0.0f, false, {0, 1}},   // 0: the far plane
        {30.0f, 42.0f, false, {1}},    // planar: depth 40 is within 42
        {30.0f, 42.0f, true, {}},      // spherical: |(20, 0, 40)| is about 44.7
        {0.0f, 0.0f, true, {0, 1}},    // spherical 0 never culls
        {60.0f, 60.0f, true, {0, 1}},
    };
    for (const Case& c : cases)
    {
        float distances[kLayerCount] = {};
        distances[2] = c.layer2;
        distances[3] = c.layer3;
        camera.SetLayerCullDistances(distances);
        camera.SetLayerCullSpherical(c.spherical);
        // A new output for each case, so no result can linger from the case before.
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        EXPECT_EQ(Visible(output, kCullDynamicRenderers), c.visible)
            << c.layer2 << " " << c.layer3 << " " << c.spherical;
    }
}

TEST_F(CameraCullingTest, InvalidDisabledOrInactiveCamerasStayNotCulled)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    AddNode(Vector3f(0, 0, 10));
    CullingOutput output;

    camera.SetEnabled(false);
    output.Init();
    camera.CullForFrame(output);
    EXPECT_FALSE(output.isCulled);
    EXPECT_FALSE(camera.IsCulling());
    // A scripted render culls even a disabled camera.
    output.Init();
    camera.CullWithReplacement(nullptr, "", output);
    EXPECT_TRUE(output.isCulled);
    EXPECT_EQ(output.visibleRenderers.size(), 1);

    // Enabled again first, so that the inactive GameObject is the only reason left to refuse the
    // cull.
    camera.SetEnabled(true);
    camera.GetGameObjectPtr()->SetActive(false);
    output.Init();
    camera.CullForFrame(output);
    EXPECT_FALSE(output.isCulled);

    camera.SetFar(0.1f); // far below near: invalid whatever the flags
    output.Init();
    camera.CullWithReplacement(nullptr, "", output);
    EXPECT_FALSE(output.isCulled);
    // Of the four culls above only the scripted one went through; a refused cull must not reach
    // the callback.
    EXPECT_EQ(s_PostCullCalls, 1);
}

namespace
{
Camera* s_RecursionCamera = nullptr;
// Starts as true so the test also fails if the handler never runs. The state is global because the
// handler is a plain function and gets no pointer to the test.
bool s_InnerCulled = true;
void CullAgainOnPreCull(Object*, int, MessageData&)
{
    // The inner cull writes to an output of its own, so the outer result can be checked
    // undisturbed.
    CullingOutput inner;
    inner.Init();
    s_RecursionCamera->CullForFrame(inner);
    s_InnerCulled = inner.isCulled;
}
} // namespace

TEST_F(CameraCullingTest, CullingFromOnPreCullIsRefused)
{
    // Only this test's handler: the table is rebuilt with it alone.
    MessageDispatchTable::RegisterNativeHandler(Camera::kClassID, kMessageOnPreCull, &CullAgainOnPreCull,
                                                kMessageParameterNone);
    // Registering alone is not enough: the handler is found through the built table.
    BuildMessageDispatchTable();
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    s_RecursionCamera = &camera;
    AddNode(Vector3f(0, 0, 10));
    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    EXPECT_TRUE(output.isCulled);
    EXPECT_FALSE(s_InnerCulled);
    EXPECT_EQ(output.visibleRenderers.size(), 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Recursive culling with the same camera is not possible."}));
    // The flag that detects the recursion must be cleared once the outer cull ends, or the camera
    // could never cull again.
    EXPECT_FALSE(camera.IsCulling());
}

TEST_F(CameraCullingTest, ReplacementShaderAndTag)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    // Registered up front so the test knows the id that the cull has to find for the same name.
    const int renderType = ShaderTagRegistry::GetOrCreate("RenderType");
    CullingOutput output;

    camera.SetReplacementTag("RenderType");
    output.Init();
    camera.CullForFrame(output);
    EXPECT_EQ(output.replacementTag, renderType);
    EXPECT_EQ(output.replacementShader, nullptr);

    // The given shader and tag win over the camera's.
    int stand = 0;
    Shader* shader = reinterpret_cast<Shader*>(&stand); // never dereferenced by culling
    output.Init();
    // The camera still has its RenderType tag here. An empty name passed along with a shader means
    // no tag and does not fall back to the camera's.
    camera.CullWithReplacement(shader, "", output);
    EXPECT_EQ(output.replacementShader, shader);
    EXPECT_EQ(output.replacementTag, -1) << "an empty tag name";
    output.Init();
    camera.CullWithReplacement(shader, "Queue", output);
    EXPECT_EQ(output.replacementTag, kShaderTagQueue);
}

TEST_F(CameraCullingTest, CameraIntermediateRecordsAreSeenOnlyByTheirCamera)
{
    Camera& first = PlaceCamera(MakeCamera("First"), Vector3f(0, 0, 0));
    Camera& second = PlaceCamera(MakeCamera("Second"), Vector3f(0, 0, 0));
    // Both records lie in view of both cameras, which share position and direction, so only
    // ownership decides who sees which.
    first.GetIntermediateRenderers().Add(MakeRecord(Vector3f(0, 0, 10)));
    GetSceneRendererRegistry().GetIntermediateRenderers().Add(MakeRecord(Vector3f(0, 0, 20)));

    CullingOutput output;
    output.Init();
    first.CullForFrame(output);
    EXPECT_EQ(Visible(output, kCullCameraIntermediateRenderers), (std::vector<int>{0}));
    EXPECT_EQ(Visible(output, kCullGlobalIntermediateRenderers), (std::vector<int>{0}));
    ASSERT_EQ(output.visibleRenderers.size(), 2);
    // Lists in order: global intermediate before the camera's.
    EXPECT_EQ(output.visibleRenderers[1].renderer, first.GetIntermediateRenderers().GetRecord(0));

    output.Init();
    second.CullForFrame(output);
    // The output is reused, so this also shows that Init cleared the first camera's entry.
    EXPECT_EQ(Visible(output, kCullCameraIntermediateRenderers), std::vector<int>());
    EXPECT_EQ(Visible(output, kCullGlobalIntermediateRenderers), (std::vector<int>{0}));
}

namespace
{
std::vector<BaseRenderer*> s_MeshCallbackRenderers;
Camera* s_MeshCallbackCamera = nullptr;
void RecordMeshCallback(BaseRenderer* const* renderers, int count, Camera& camera)
{
    // Copies the pointers, since the array belongs to the cull and is looked at only after it has
    // returned.
    s_MeshCallbackRenderers.assign(renderers, renderers + count);
    s_MeshCallbackCamera = &camera;
}
} // namespace

TEST_F(CameraCullingTest, PerTypeCallbacksGetTheirTypesVisibleRenderers)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    AddNode(Vector3f(0, 0, 10));
    AddNode(Vector3f(0, 0, -10));
    AddNode(Vector3f(0, 0, 30));
    camera.GetIntermediateRenderers().Add(MakeRecord(Vector3f(0, 0, 10))); // type 10: no callback
    auto& list = GetEngineCallbackLists().afterRendererCulling[kRendererMesh];
    list.Register(&RecordMeshCallback);
    // The vector is global and may hold renderers from an earlier run of the test.
    s_MeshCallbackRenderers.clear();
    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    // Taken out before the checks, so no later cull calls it whatever they report.
    list.Unregister(&RecordMeshCallback);
    EXPECT_EQ(s_MeshCallbackRenderers,
              (std::vector<BaseRenderer*>{m_Renderers[0].get(), m_Renderers[2].get()}));
    EXPECT_EQ(s_MeshCallbackCamera, &camera);
    // The record is visible, as the total of 3 below shows (two nodes and the record), but it is
    // not gathered by type because nobody listens for its type.
    EXPECT_EQ(output.renderersByType[kRendererCanvasBatchIntermediate].size(), 0u);
    EXPECT_EQ(output.visibleRenderers.size(), 3);
}

TEST_F(CameraCullingTest, RegistryWalkCullsEachEnabledCamera)
{
    PlaceCamera(MakeCamera("First"), Vector3f(0, 0, 0));
    Camera& second = PlaceCamera(MakeCamera("Second", 1.0f), Vector3f(0, 0, 0));
    Camera& disabled = PlaceCamera(MakeCamera("Disabled", 2.0f), Vector3f(0, 0, 0));
    disabled.SetEnabled(false);
    // A mask of 0 is not the same as a disabled camera: this one still counts as culled and
    // reaches the render function, with 0 renderers, while the disabled one does not appear at
    // all.
    second.SetCullingMask(0);
    AddNode(Vector3f(0, 0, 10));

    // Static because the render function is a lambda without captures; it is cleared because it
    // survives a repeated run.
    static std::vector<std::string> s_Culls;
    s_Culls.clear();
    SetCameraRenderFunction([](Camera& camera, CullingOutput& output) {
        s_Culls.push_back(camera.GetName() + std::string(output.isCulled ? " culled " : " not culled ") +
                          std::to_string(output.visibleRenderers.size()));
    });
    GetCameraRegistry().RenderOnscreenCameras();
    // The function is global, so it is reset before another test renders cameras.
    SetCameraRenderFunction(nullptr);
    EXPECT_EQ(s_Culls, (std::vector<std::string>{"First culled 1", "Second culled 0"}));
}

// A renderer that leaves the scene while a camera has it locked is removed
// once that camera is done, before the next camera culls.
TEST_F(CameraCullingTest, RemovalsQueuedDuringAnOnscreenCameraApplyAfterIt)
{
    PlaceCamera(MakeCamera("First"), Vector3f(0, 0, 0));
    PlaceCamera(MakeCamera("Second", 1.0f), Vector3f(0, 0, 0));
    AddNode(Vector3f(0, 0, 10));
    AddNode(Vector3f(0, 0, 20));

    static std::vector<std::string> s_Seen;
    s_Seen.clear();
    SetCameraRenderFunction(
        [](Camera& camera, CullingOutput&)
        {
            RendererScene& scene = GetSceneRendererRegistry();
            s_Seen.push_back(std::string(camera.GetName()) + " " +
                             std::to_string(scene.GetNodeCount()) + " nodes " +
                             std::to_string(scene.GetPendingRemovalCount()) + " pending");
            if (camera.GetName() == std::string("First"))
            {
                // While the scene is locked, RemoveRenderer only queues the node, so the indices
                // in the first camera's visible lists keep their meaning. The second camera then
                // has to find one node and an empty queue.
                scene.Lock(true);
                scene.RemoveRenderer(0);
                scene.Lock(false);
            }
        });
    GetCameraRegistry().RenderOnscreenCameras();
    SetCameraRenderFunction(nullptr);
    EXPECT_EQ(s_Seen,
              (std::vector<std::string>{"First 2 nodes 0 pending", "Second 1 nodes 0 pending"}));
    EXPECT_EQ(GetSceneRendererRegistry().GetPendingRemovalCount(), 0);
}

// A frame that renders nothing still brings moved bounds into the scene and
// drops every camera's records.
TEST_F(CameraCullingTest, AFrameWithoutRenderingAppliesMovedBoundsAndClearsEveryCamerasRecords)
{
    Camera& first = PlaceCamera(MakeCamera("First"), Vector3f(0, 0, 0));
    Camera& second = PlaceCamera(MakeCamera("Second", 1.0f), Vector3f(0, 0, 0));
    first.GetIntermediateRenderers().Add(MakeRecord(Vector3f(0, 0, 10)));
    second.GetIntermediateRenderers().Add(MakeRecord(Vector3f(0, 0, 10)));
    second.GetIntermediateRenderers().Add(MakeRecord(Vector3f(0, 0, 20)));
    const int handle = AddNode(Vector3f(0, 0, 10));
    m_Renderers[0]->MoveTo(5.0f);
    RendererScene& scene = GetSceneRendererRegistry();
    // The move changed the renderer, not the bounds stored in the scene. Marking the node queues
    // it for a refresh, which would normally come with the next cull.
    scene.MarkNodeDirty(handle);

    // Stands for the whole frame: no camera is culled, yet the records must go and the queued
    // bounds must be applied.
    GetCameraRegistry().ClearIntermediateRenderers();

    EXPECT_EQ(first.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(second.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(scene.GetDirtyCount(), 0);
    EXPECT_FLOAT_EQ(scene.GetBounds(handle).m_Center.x, 5.0f);
}

namespace
{
Camera* s_CameraToDisable = nullptr;
void DisableCameraAfterCull(const int*, int, const int*, int)
{
    // Runs at the end of a camera's cull, which puts the change exactly between culling and
    // rendering. It also runs for the second camera, where disabling the first again changes
    // nothing.
    if (s_CameraToDisable != nullptr)
        s_CameraToDisable->SetEnabled(false);
}
} // namespace

TEST_F(CameraCullingTest, ACameraDisabledWhileItIsCulledIsNotRendered)
{
    Camera& first = PlaceCamera(MakeCamera("First"), Vector3f(0, 0, 0));
    PlaceCamera(MakeCamera("Second", 1.0f), Vector3f(0, 0, 0));
    AddNode(Vector3f(0, 0, 10));
    s_CameraToDisable = &first;
    GetPostCullCallbacks().Register(&DisableCameraAfterCull);

    static std::vector<std::string> s_Renders;
    s_Renders.clear();
    SetCameraRenderFunction([](Camera& camera, CullingOutput&) { s_Renders.push_back(camera.GetName()); });
    GetCameraRegistry().RenderOnscreenCameras();
    SetCameraRenderFunction(nullptr);
    GetPostCullCallbacks().Unregister(&DisableCameraAfterCull);
    s_CameraToDisable = nullptr;

    EXPECT_EQ(s_PostCullCalls, 2) << "both were culled";
    // The first camera is missing although its cull was complete, so being enabled has to be
    // checked again before the render function is called.
    EXPECT_EQ(s_Renders, (std::vector<std::string>{"Second"}));
}

TEST_F(CameraCullingTest, VisibleListsAreTheSameForAnyWorkerCount)
{
    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    camera.SetCullingMask(~(1u << 7));
    float distances[kLayerCount] = {};
    distances[3] = 40.0f;
    camera.SetLayerCullDistances(distances);
    // A fixed seed gives the same scene each time, so a failure can be repeated.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::uniform_int_distribution<int> layer(0, 9);
    // 10000 nodes would fill ceil(10000 / 256) = 40 jobs, above the cap of 16, so the number of
    // workers really changes how the scene is split.
    for (int i = 0; i < 10000; ++i)
        AddNode(Vector3f(coordinate(random), coordinate(random), coordinate(random)), layer(random));
    // Every third node in a group whose levels 0 and 2 show.
    LODGroupScope lod;
    LODGroupRecord group;
    group.levelCount = 3;
    group.forcedLevelMask = 0x05;
    lod.manager->GetGroups().push_back(group);
    RendererScene& writable = GetSceneRendererRegistry();
    for (int i = 0; i < 10000; i += 3)
    {
        SceneNode& node = writable.GetNode(i);
        node.lodGroupIndex = 1;
        // For i = 0, 3, 6, 9 the masks are levels 0, 3, 2 and 1, and then they repeat. With levels
        // 0 and 2 shown, about half of the group's nodes pass this filter.
        node.lodMask = 1u << (i % 4);
    }

    // What the filters must keep, node by node with the scalar plane test.
    CullingParameters parameters;
    camera.CalculateCullingParameters(parameters);
    const RendererScene& scene = GetSceneRendererRegistry();
    std::vector<int> expected;
    for (int i = 0; i < scene.GetDynamicCount(); ++i)
    {
        const SceneNode& node = scene.GetDynamicNodes()[i];
        const AABB& bounds = scene.GetDynamicBounds()[i];
        // Applies the filters one after another: layer mask, then LOD mask, where 0 means the node
        // is in no group, then the frustum, then the distance of layer 3. With the camera at the
        // origin looking down +z, depth is simply z, and the near side of the box, z - 1, is what
        // the 40 is compared with.
        if ((parameters.cullingMask & (1u << node.layer)) != 0 && (node.lodMask == 0 || (node.lodMask & 0x05) != 0) &&
            IntersectAABBPlanes(bounds, parameters.cullingPlanes, 6) &&
            (node.layer != 3 || bounds.m_Center.z - 1.0f <= 40.0f))
            expected.push_back(i);
    }
    // Guards the comparison itself: a result that kept almost nothing or almost everything would
    // prove little about the filters.
    ASSERT_GT(expected.size(), 300u);
    ASSERT_LT(expected.size(), 5000u);

    for (int workers : {0, 1, 2, 8})
    {
        StartScheduler(workers);
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        ASSERT_TRUE(output.isCulled);
        // The expected indices ascend, so this checks the order too: the jobs' results have to be
        // joined in node order, not in the order the jobs finish.
        EXPECT_EQ(Visible(output, kCullDynamicRenderers), expected) << workers << " workers";
        ASSERT_EQ(output.visibleRenderers.size(), static_cast<int>(expected.size()));
        // Collected into one flag, so a wrong order gives one failure per worker count and not
        // thousands.
        bool sameOrder = true;
        for (std::size_t k = 0; k < expected.size(); ++k)
            sameOrder = sameOrder && output.visibleRenderers[static_cast<int>(k)].renderer ==
                                         m_Renderers[static_cast<std::size_t>(expected[k])].get();
        EXPECT_TRUE(sameOrder) << workers << " workers";
        output.WaitForJobs();
        output.Release();
    }
}

TEST_F(CameraCullingTest, LevelOfDetailMasksCullAndFadeTheGroupsRenderers)
{
    LODGroupScope lod;
    ASSERT_NE(lod.manager, nullptr);
    // Level 0 until 15 with a band of 5: seen from 10 away (11.5 after the
    // 60-degree size measure) both levels 0 and 1 show, fading.
    LODGroupRecord group;
    group.worldReferencePoint = Vector3f(0, 0, 10);
    group.levelCount = 3;
    group.switchingDistances[0] = 15.0f;
    group.switchingDistances[1] = 30.0f;
    group.switchingDistances[2] = 60.0f;
    // The setting is stored as the bits of a float, here the width of the fade band.
    group.fadeSettings[0] = std::bit_cast<std::uint32_t>(5.0f);
    group.cullingDistance = 1.0e6f;
    lod.manager->GetGroups().push_back(group);

    Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
    const int outsideGroup = AddNode(Vector3f(0, 0, 10));
    const int level2 = AddNode(Vector3f(1, 0, 10));
    const int level0 = AddNode(Vector3f(2, 0, 10));
    RendererScene& scene = GetSceneRendererRegistry();
    // With levels 0 and 1 active, the mask 0x04 matches nothing and 0x01 matches level 0. Both
    // nodes are in view, so only the LOD mask can separate them.
    for (const auto& [handle, mask] : {std::pair{level2, 0x04u}, std::pair{level0, 0x01u}})
    {
        scene.GetNode(handle).lodGroupIndex = 1;
        scene.GetNode(handle).lodMask = mask;
    }

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    EXPECT_EQ(Visible(output, kCullDynamicRenderers), (std::vector<int>{outsideGroup, level0}));
    ASSERT_EQ(output.lodData.size(), 1u);
    const LODDataRecord& record = output.lodData[0];
    // One entry per group in the manager: entry 0 and the group added above.
    ASSERT_EQ(record.lodFadeCount, 2);
    EXPECT_EQ(record.activeLODMask[1], 0x03);
    ASSERT_EQ(output.visibleRenderers.size(), 2);
    EXPECT_EQ(output.visibleRenderers[0].lodFade, 0.0f);
    const float expected = ComputeLODFade(1, 0x01, record.activeLODMask, record.lodFade);
    // At 11.5 there are 3.5 of the 5 units of the band left before level 0 ends at 15, a fade of
    // about 0.7.
    EXPECT_GT(expected, 0.5f);
    EXPECT_EQ(output.visibleRenderers[1].lodFade, expected);
    output.WaitForJobs();
    output.Release();

    // The camera's record goes with the camera.
    const int records = lod.manager->GetCameraRecordCount();
    ASSERT_GE(records, 1);
    DestroyObjectNow(&camera);
    EXPECT_EQ(lod.manager->GetCameraRecordCount(), records - 1);
}

namespace
{
// Culls against a scripted occlusion runtime, which returns the visible objects a test sets and
// counts its jobs and visibility objects. SetUpScene has to run first; CullStatic then returns the
// static list and leaves the dynamic list and whether occlusion was used in members.
class OcclusionCullingTest : public CameraCullingTest
{
protected:
    // Five static nodes along +z, all in view, and one dynamic node.
    void SetUpScene(int workers)
    {
        StartScheduler(workers);
        for (int i = 0; i < 5; ++i)
            AddNode(Vector3f(0, 0, 10.0f + float(i)));
        // Has to match the number of nodes the source describes, five in both.
        m_Umbra.objectCount = 5;
        SetIUmbra(&m_Umbra);
        RendererScene& scene = GetSceneRendererRegistry();
        scene.SetOcclusionSource(&m_Source);
        // Setting a source does not sort the nodes anew by itself. The rebuild after this turns
        // the five nodes into static ones, and the node added later stays dynamic.
        scene.InvalidateOcclusionArrangement();
        scene.RebuildIfNeeded();
        AddNode(Vector3f(0, 0, 12));
    }

    void TearDown() override
    {
        // The scene is global and outlives the fixture, so it must let go of the source and the
        // runtime, both members here, before they are destroyed.
        RendererScene& scene = GetSceneRendererRegistry();
        scene.SetOcclusionSource(nullptr);
        scene.InvalidateOcclusionArrangement();
        SetIUmbra(nullptr);
        CameraCullingTest::TearDown();
    }

    std::vector<int> CullStatic(bool occlusion, std::uint32_t cullingMask = ~0u)
    {
        // Makes a new camera on each call, so nothing kept by an earlier camera can influence the
        // next cull.
        Camera& camera = PlaceCamera(MakeCamera("Main"), Vector3f(0, 0, 0));
        camera.SetOcclusionCulling(occlusion);
        camera.SetCullingMask(cullingMask);
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        output.WaitForJobs();
        usedOcclusion = output.useOcclusion;
        // Both lists are copied before Release, which gives up the output and the camera's
        // visibility object.
        std::vector<int> visible = Visible(output, kCullStaticRenderers);
        dynamicVisible = Visible(output, kCullDynamicRenderers);
        output.Release();
        return visible;
    }

    ScriptedUmbra m_Umbra;
    IdentityOcclusionSource m_Source{5};
    bool usedOcclusion = false;
    std::vector<int> dynamicVisible;
};
} // namespace

TEST(OcclusionQueryJobs, SixJobsFromThreeWorkersUnlessOneIsAsked)
{
    // The second argument asks for a single job and wins over any number of workers; without it
    // the split starts at three.
    EXPECT_EQ(OcclusionQueryJobCount(0, false), 1);
    EXPECT_EQ(OcclusionQueryJobCount(2, false), 1);
    EXPECT_EQ(OcclusionQueryJobCount(3, false), 6);
    EXPECT_EQ(OcclusionQueryJobCount(8, true), 1);
}

// One job under three workers (no extra visibility), six from there on.
TEST_F(OcclusionCullingTest, OcclusionGivesTheRuntimesStaticVisibleSetInOneJob)
{
    SetUpScene(2);
    m_Umbra.visibleObjects = {3, 0, 4};
    EXPECT_EQ(CullStatic(true), (std::vector<int>{3, 0, 4})) << "in the runtime's order";
    EXPECT_TRUE(usedOcclusion);
    EXPECT_EQ(m_Umbra.jobsRun, 1);
    EXPECT_EQ(m_Umbra.extraVisibilities, 0);
    EXPECT_EQ(m_Umbra.destroyedVisibilities, 1) << "the camera's, at release";
    EXPECT_EQ(dynamicVisible, (std::vector<int>{0})) << "dynamic nodes are frustum-culled";
}

// The query fills the static list itself: a camera seeing no layer still
// gets it filtered empty, as the frustum-only cull leaves it.
TEST_F(OcclusionCullingTest, ACameraSeeingNoLayerGetsEmptyListsWithOrWithoutOcclusion)
{
    SetUpScene(2);
    m_Umbra.visibleObjects = {3, 0, 4};
    for (const bool occlusion : {true, false})
    {
        // The scripted runtime reports three visible objects here, so with occlusion on the list
        // is empty only if the layer mask is applied after the query.
        EXPECT_TRUE(CullStatic(occlusion, 0).empty()) << occlusion;
        EXPECT_TRUE(dynamicVisible.empty()) << occlusion;
    }
}

TEST_F(OcclusionCullingTest, OcclusionGivesTheRuntimesStaticVisibleSetInSixJobs)
{
    SetUpScene(4);
    m_Umbra.visibleObjects = {3, 0, 4};
    std::vector<int> visible = CullStatic(true);
    // Sorted because six jobs may add their finds in any order; only the set is promised.
    std::sort(visible.begin(), visible.end());
    EXPECT_EQ(visible, (std::vector<int>{0, 3, 4}));
    EXPECT_TRUE(usedOcclusion);
    EXPECT_EQ(m_Umbra.jobsRun, 6);
    // One job writes to the camera's own visibility and the other five need one each, which makes
    // 5 extra and, with the camera's, 6 to destroy.
    EXPECT_EQ(m_Umbra.extraVisibilities, 5);
    EXPECT_EQ(m_Umbra.destroyedVisibilities, 6);
}

TEST_F(OcclusionCullingTest, AFailingJobSwitchesOcclusionOffForThatCullOnly)
{
    SetUpScene(4);
    m_Umbra.visibleObjects = {1};
    // One failure among six is enough. The script reports only object 1, so getting all five nodes
    // shows that the finds of the other jobs were thrown away.
    m_Umbra.failingJob = 2;
    EXPECT_EQ(CullStatic(true), (std::vector<int>{0, 1, 2, 3, 4})) << "the frustum cull";
    EXPECT_FALSE(usedOcclusion);
    // The failure must not leak: the extra visibilities and the camera's are destroyed as after a
    // good query.
    EXPECT_EQ(m_Umbra.destroyedVisibilities, 6);

    m_Umbra.failingJob = -1;
    EXPECT_EQ(CullStatic(true), (std::vector<int>{1}));
    EXPECT_TRUE(usedOcclusion);
    // Without the camera's occlusion flag the runtime is not asked.
    const int jobs = m_Umbra.jobsRun;
    EXPECT_EQ(CullStatic(false), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(m_Umbra.jobsRun, jobs);
}

// Our occlusion layer hides nothing the frustum shows: with a tome baked from
// the nodes' boxes, an occlusion cull equals the frustum-only cull.
TEST_F(OcclusionCullingTest, OurOcclusionLayerGivesTheFrustumOnlyCull)
{
    StartScheduler(4);
    // One position per outcome: in view, behind, far to the side, across the far plane, beyond it,
    // and in view off the axis. The frustum keeps 0, 3 and 5.
    const Vector3f positions[6] = {{0, 0, 10}, {0, 0, -10}, {500, 0, 10}, {0, 0, 99.5f}, {0, 0, 150}, {2, 1, 30}};
    std::vector<std::int32_t> users;
    std::vector<float> bounds;
    for (int i = 0; i < 6; ++i)
    {
        AddNode(positions[i]);
        // The id written to the tome is the node's index, which is what the identity source
        // expects when results are mapped back.
        users.push_back(i);
        // Minimum corner, then maximum corner, the same box of extent 1 that AddNode gives the
        // node. A smaller one could hide a node that the frustum still shows.
        const float box[6] = {positions[i].x - 1, positions[i].y - 1, positions[i].z - 1,
                              positions[i].x + 1, positions[i].y + 1, positions[i].z + 1};
        bounds.insert(bounds.end(), box, box + 6);
    }
    std::vector<std::uint8_t> bytes(OcclusionLayer::TomeByteSize(6, 0));
    OcclusionLayer::WriteTome(users.data(), bounds.data(), 6, nullptr, 0, 0, bytes.data());
    // Installs the engine's own runtime in place of the scripted one; SetUpScene is not called in
    // this test.
    UmbraModule::Create();
    UmbraTome* tome = GetIUmbra()->LoadTome(bytes.data(), bytes.size());
    ASSERT_NE(tome, nullptr);
    IdentityOcclusionSource source(6);
    source.data = tome;
    RendererScene& scene = GetSceneRendererRegistry();
    scene.SetOcclusionSource(&source);
    scene.InvalidateOcclusionArrangement();
    scene.RebuildIfNeeded();
    // All six must be static, since a node left dynamic would bypass the occlusion query and be
    // missing from both lists.
    ASSERT_EQ(scene.GetStaticCount(), 6);

    const std::vector<int> frustum = CullStatic(false);
    EXPECT_EQ(frustum, (std::vector<int>{0, 3, 5}));
    std::vector<int> occlusion = CullStatic(true);
    EXPECT_TRUE(usedOcclusion);
    std::sort(occlusion.begin(), occlusion.end());
    EXPECT_EQ(occlusion, frustum);

    // The order matters: the scene lets go of the source, which is local to this test, then the
    // tome is unloaded while the module still exists, and the module goes last.
    scene.SetOcclusionSource(nullptr);
    scene.InvalidateOcclusionArrangement();
    GetIUmbra()->UnloadTome(tome);
    UmbraModule::Destroy();
}
