// Real-time probe renders over frames: time slicing, the quality switch,
// bounces, the state the probes camera renders with, and the camera
// registry's step that runs the manager once a frame. The camera's draw is
// a recording stand-in; the textures are the recording device's.
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderTestSupport.h"

#include <memory>
#include <vector>

namespace
{
// What a draw saw at the moment it was called. The values are copied because the manager puts the
// shadow distance and the render count back afterwards, when a test could no longer observe them.
struct RecordedProbeRender
{
    int faceMask;
    float shadowDistance;
    int reflectionRenders;
    Vector3f position;
    ColorRGBAf background;
    float aspect;
    std::uint32_t clearFlags;
};
// A global because the render hook is a plain function pointer and carries no object; SetUp
// empties it for each test.
std::vector<RecordedProbeRender> s_Renders;

// Takes the place of the camera's cubemap draw and draws nothing. The mask has one bit per face,
// so 63 stands for all six and 4 for the third.
bool RecordCubemapRender(Camera& camera, Texture* target, int faceMask)
{
    const QualitySettings* quality = GetQualitySettingsIfExists();
    // The values follow the order of the struct's fields. A shadow distance of -1 marks a draw
    // made without quality settings.
    s_Renders.push_back({faceMask, quality != nullptr ? quality->GetShadowDistance() : -1.0f,
                         GetReflectionProbeRenderCount(), camera.GetPosition(), camera.GetBackgroundColor(),
                         camera.GetAspect(), camera.GetClearFlags()});
    return target != nullptr;
}

// Walks the live objects and counts those that are render textures. Tests compare two counts, so
// textures that existed before do not matter.
int CountRenderTextures()
{
    int count = 0;
    if (InstanceIDMap* map = GetInstanceIDMap())
    {
        for (const auto& [instanceID, object] : *map)
            count += dynamic_cast<RenderTexture*>(object) != nullptr ? 1 : 0;
    }
    return count;
}

// Read through the query function below, so a test can change the number of bounces between
// requests.
int s_Bounces = 1;
int Bounces()
{
    return s_Bounces;
}

// Sets up a manager with one registered 16-pixel real-time probe, a recording draw and a query for
// the bounces. Tests request a render, step the manager by hand and then compare the recorded
// draws.
class ReflectionProbeRenders : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        InitializeBuiltinTextures();
        m_Quality = static_cast<QualitySettings*>(
            Object::CreateByClassID(QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_Quality->GetLevels().clear();
        QualitySetting level;
        level.realtimeReflectionProbes = true;
        // Differs from the probe's own 7, so a recorded draw shows which of the two was in force.
        level.shadowDistance = 40.0f;
        m_Quality->GetLevels().push_back(level);
        // Selects the single level added above.
        m_Quality->SetCurrentIndexNoApply(0);
        SetGlobalManager(kManagerQualitySettings, m_Quality);
        ReflectionProbeCameraRender render;
        render.renderToCubemap = &RecordCubemapRender;
        SetReflectionProbeCameraRender(render);
        s_Renders.clear();
        s_Bounces = 1;
        SetReflectionBouncesQuery(&Bounces);
        m_Manager = std::make_unique<ReflectionProbeManager>();
        m_Probe.mode = kReflectionProbeRealtime;
        m_Probe.resolution = 16;
        m_Probe.hdr = false;
        m_Probe.position = Vector3f(1, 2, 3);
        m_Probe.shadowDistance = 7.0f;
        // The alpha of 0 lets a test see that the render uses an opaque background instead.
        m_Probe.backgroundColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.0f);
        m_Probe.clearFlags = 2;
        m_Manager->AddProbe(m_Probe);
    }
    void ReleaseWorld() override
    {
        // The manager goes before the hooks, settings and builtin textures it uses. The hooks are
        // then reset because they are global and would otherwise carry over into later tests.
        m_Manager.reset();
        SetReflectionBouncesQuery(nullptr);
        SetReflectionProbeCameraRender(ReflectionProbeCameraRender());
        SetGlobalManager(kManagerQualitySettings, nullptr);
        DestroyObjectNow(m_Quality);
        CleanupBuiltinTextures();
    }

    // Frames run until the probe is no longer pending (at most 20).
    int FramesUntilDone()
    {
        int frames = 0;
        // The limit ends the loop if a render is stuck; the result of 20 then fails the
        // comparison, as no test expects more than 8.
        while (m_Probe.renderPending && frames < 20)
        {
            m_Manager->ProcessRenderRequests();
            ++frames;
        }
        return frames;
    }
    // The masks in the order of the draws, so a comparison checks the sequence as well as the
    // number.
    std::vector<int> RecordedMasks() const
    {
        std::vector<int> masks;
        for (const RecordedProbeRender& render : s_Renders)
            masks.push_back(render.faceMask);
        return masks;
    }

    QualitySettings* m_Quality = nullptr;
    std::unique_ptr<ReflectionProbeManager> m_Manager;
    ReflectionProbe m_Probe;
};
} // namespace

TEST_F(ReflectionProbeRenders, TimeSlicingSpreadsARenderOverFrames)
{
    // Individual faces take six steps with masks 1 << face, then two more without a draw: 8
    // frames. All faces at once need one draw step and the same two: 3 frames. Without slicing
    // everything happens in one call, and three bounces repeat the full draw three times within
    // it.
    const struct
    {
        int slicing;
        int bounces;
        int frames;
        std::vector<int> masks;
    } cases[] = {
        {kReflectionProbeIndividualFaces, 1, 8, {1, 2, 4, 8, 16, 32}},
        {kReflectionProbeAllFacesAtOnce, 1, 3, {63}},
        {kReflectionProbeNoTimeSlicing, 1, 1, {63}},
        {kReflectionProbeNoTimeSlicing, 3, 1, {63, 63, 63}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "slicing " << c.slicing << " bounces " << c.bounces);
        s_Renders.clear();
        s_Bounces = c.bounces;
        // The cases share one probe, so the flag is cleared to make sure that this case sets it
        // again.
        m_Probe.realtimeTextureValid = false;
        m_Manager->RequestProbeRender(m_Probe, c.slicing, nullptr, true);
        EXPECT_TRUE(m_Probe.renderPending);
        EXPECT_EQ(FramesUntilDone(), c.frames);
        EXPECT_FALSE(m_Probe.renderPending);
        EXPECT_EQ(RecordedMasks(), c.masks);
        EXPECT_TRUE(m_Probe.realtimeTextureValid);
        // Both counts are unsigned, so a sum of zero means that both queues are empty.
        EXPECT_EQ(m_Manager->GetQueuedRequestCount() + m_Manager->GetImmediateRequestCount(), 0u);
        Texture* texture = m_Manager->GetProbeTexture(m_Probe);
        ASSERT_NE(texture, nullptr);
        // The manager returns the texture it recorded on the probe itself.
        EXPECT_EQ(texture->GetInstanceID(), m_Probe.realtimeTexture);
        EXPECT_EQ(texture->GetDimension(), 4);
        EXPECT_EQ(texture->GetDataWidth(), 16);
    }
}

TEST_F(ReflectionProbeRenders, RequestsWaitWhileRealtimeProbesAreOff)
{
    m_Quality->GetLevels()[0].realtimeReflectionProbes = false;
    const int renderID = m_Manager->RequestProbeRender(m_Probe, kReflectionProbeAllFacesAtOnce, nullptr, false);
    EXPECT_EQ(m_Manager->RequestProbeRender(m_Probe, kReflectionProbeAllFacesAtOnce, nullptr, false), renderID)
        << "a pending render is left alone";
    // One request queues three steps. The second returned the same ID and added none, or there
    // would be six.
    EXPECT_EQ(m_Manager->GetQueuedRequestCount(), 3u);
    // With the switch off, calls neither draw nor drop the steps, so the render can resume later.
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(m_Manager->ProcessRenderRequests());
    EXPECT_TRUE(s_Renders.empty());
    EXPECT_EQ(m_Manager->GetQueuedRequestCount(), 3u);

    // The setting is read again on each call, so the waiting steps go on without a new request.
    m_Quality->GetLevels()[0].realtimeReflectionProbes = true;
    EXPECT_FALSE(m_Manager->ProcessRenderRequests());
    EXPECT_FALSE(m_Manager->ProcessRenderRequests());
    // The first two steps return false; true comes with the call that completes the render.
    EXPECT_TRUE(m_Manager->ProcessRenderRequests()) << "the finishing step";
    EXPECT_EQ(RecordedMasks(), std::vector<int>{63});
}

TEST_F(ReflectionProbeRenders, TheProbesCameraRendersWithTheProbesSettingsAndRestoresTheShadowDistance)
{
    // Without slicing a single call does the whole render, so one draw is recorded.
    m_Manager->RequestProbeRender(m_Probe, kReflectionProbeNoTimeSlicing, nullptr, false);
    m_Manager->ProcessRenderRequests();
    ASSERT_EQ(s_Renders.size(), 1u);
    const RecordedProbeRender& render = s_Renders[0];
    EXPECT_EQ(render.shadowDistance, 7.0f) << "the probe's shadow distance while it renders";
    // The count is 1 while the draw runs and back to 0 below, after the call.
    EXPECT_EQ(render.reflectionRenders, 1);
    EXPECT_EQ(render.position, m_Probe.position);
    // The colour passes through bytes: 0.5 becomes 127.5 and rounds to 128, 0.25 becomes 63.75 and
    // rounds to 64, and the alpha of 0 becomes 1.
    EXPECT_EQ(render.background, ColorRGBAf(128.0f / 255.0f, 64.0f / 255.0f, 1.0f, 1.0f)) << "bytes, opaque";
    EXPECT_EQ(render.aspect, 1.0f);
    EXPECT_EQ(render.clearFlags, 2u);
    // The level's own distance is back once the render is over.
    EXPECT_EQ(m_Quality->GetShadowDistance(), 40.0f);
    EXPECT_EQ(GetReflectionProbeRenderCount(), 0);

    Camera* camera = m_Manager->GetProbesCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera, m_Manager->GetProbesCamera()) << "made once";
    // Stays disabled even though it renders: the manager calls for its draws directly.
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetGameObjectPtr()->GetHideFlags(), 61);
    EXPECT_STREQ(camera->GetGameObjectPtr()->GetName(), "Reflection Probes Camera");
}

TEST_F(ReflectionProbeRenders, ATargetTextureReceivesTheResultAndEqualShapesShareRenderData)
{
    RenderTexture& target = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    // The target has the same size as the probe's resolution.
    target.SetWidth(16);
    target.SetHeight(16);
    target.SetDimension(4);
    m_Manager->RequestProbeRender(m_Probe, kReflectionProbeNoTimeSlicing, &target, false);
    m_Manager->ProcessRenderRequests();
    EXPECT_FALSE(m_Probe.renderPending);
    EXPECT_EQ(m_Probe.realtimeTexture, kInstanceIDNone) << "the result went to the target";
    EXPECT_EQ(m_Probe.renderData, nullptr) << "render data back in the cache";

    // A second probe of the same shape reuses the freed textures.
    ReflectionProbe other = m_Probe;
    // The copy carries over the state of the first probe's render, so the fields tied to that
    // render are reset before the manager sees it.
    other.renderPending = false;
    other.targetTexture = kInstanceIDNone;
    other.renderData = nullptr;
    m_Manager->AddProbe(other);
    // Counted after the probe is added and before its request, so the difference comes from the
    // render alone.
    const int texturesBefore = CountRenderTextures();
    m_Manager->RequestProbeRender(other, kReflectionProbeNoTimeSlicing, nullptr, false);
    m_Manager->ProcessRenderRequests();
    EXPECT_TRUE(other.realtimeTextureValid);
    EXPECT_EQ(CountRenderTextures(), texturesBefore + 1)
        << "only the probe's own texture is new";
    // A local object, removed before it goes out of scope.
    m_Manager->RemoveProbe(other);
}

TEST_F(ReflectionProbeRenders, TheRegistrysOffscreenWalkUpdatesTheManagerOncePerFrame)
{
    // The fixture's manager is dropped because the registry steps the global one. The fixture's
    // probe is not registered there, so the draws below come from everyFrame alone.
    m_Manager.reset();
    CreateReflectionProbeManager();
    ReflectionProbe everyFrame;
    everyFrame.mode = kReflectionProbeRealtime;
    // With this mode the manager queues the renders itself; the test makes no request.
    everyFrame.refreshMode = kReflectionProbeRefreshEveryFrame;
    everyFrame.timeSlicingMode = kReflectionProbeNoTimeSlicing;
    everyFrame.resolution = 8;
    GetReflectionProbeManager()->AddProbe(everyFrame);
    // The registry the classes made, or one made here with the same steps.
    const bool madeHere = GetCameraRegistryPtr() == nullptr;
    if (madeHere)
        CreateCameraRegistry();
    // Each walk stands for one frame and steps the manager once. Without slicing that is one full
    // render, hence two masks of 63.
    for (int frame = 0; frame < 2; ++frame)
        GetCameraRegistry().RenderOffscreenCameras();
    EXPECT_EQ(RecordedMasks(), (std::vector<int>{63, 63}));
    GetReflectionProbeManager()->RemoveProbe(everyFrame);
    DestroyReflectionProbeManager();
    // The walk has to cope with the global manager being gone.
    GetCameraRegistry().RenderOffscreenCameras();
    EXPECT_EQ(s_Renders.size(), 2u) << "no manager, no step";
    // A registry that existed before the test is left in place.
    if (madeHere)
        DestroyCameraRegistry();
}

TEST_F(ReflectionProbeRenders, AForcedRequestReplacesThePendingStepsAndRemovalDropsThem)
{
    m_Manager->RequestProbeRender(m_Probe, kReflectionProbeIndividualFaces, nullptr, false);
    // Two of the eight steps run and draw faces 1 and 2, which leaves six in the queue.
    m_Manager->ProcessRenderRequests();
    m_Manager->ProcessRenderRequests();
    m_Manager->RequestProbeRender(m_Probe, kReflectionProbeAllFacesAtOnce, nullptr, true);
    EXPECT_EQ(m_Manager->GetQueuedRequestCount(), 3u) << "the remaining face steps are gone";
    EXPECT_EQ(FramesUntilDone(), 3);
    // The two draws already made stay recorded; the forced render then starts over and draws all
    // faces at once.
    EXPECT_EQ(RecordedMasks(), (std::vector<int>{1, 2, 63}));

    m_Manager->RequestProbeRender(m_Probe, kReflectionProbeIndividualFaces, nullptr, false);
    // Draws the first face, the fourth draw in total, and leaves the rest queued for the removal
    // to drop.
    m_Manager->ProcessRenderRequests();
    m_Manager->RemoveProbe(m_Probe);
    EXPECT_EQ(m_Manager->GetQueuedRequestCount(), 0u);
    EXPECT_FALSE(m_Probe.renderPending);
    EXPECT_EQ(m_Probe.renderData, nullptr);
    // A step left over from the removed probe would draw here and raise the count above four: 1,
    // 2, 63 and 1.
    m_Manager->ProcessRenderRequests();
    EXPECT_EQ(s_Renders.size(), 4u);
}
