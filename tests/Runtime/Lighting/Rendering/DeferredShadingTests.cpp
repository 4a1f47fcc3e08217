// Deferred shading over hand-made lists on the recording device, with the
// device's deferred shading forced on: the G-buffer order and its sub-jobs,
// the camera events around each stage, the leftovers, the G-buffer targets
// with and without HDR, the clears, the stencil references by layer, the
// receivers' bounds, the ambient value, a frame without the shading
// material, and the built-in cube.
#include "DeferredTestSupport.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/BuiltinLightMeshes.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/DeferredShading.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace
{
// Drives the opaque deferred pass over small hand-built lists and checks three outputs: one text
// log, the recording device, and the global property sheet. A test fills m_List through Add and
// then calls Render, which hands its records to RenderOpaqueDeferredShading. The renderers and the
// camera event hook append to the same m_Log, so draws and events appear there in their true
// order. Recordings and temporary textures pile up between renders, so a test that compares
// several frames clears what it reads and releases the loop's textures itself. The bounds test
// calls RenderGBufferPass directly, and the sort and cube tests need no frame at all.
std::vector<std::string>* s_ShadingLog = nullptr;
// The hook is a plain function pointer and cannot carry the fixture, so it reaches the log through
// s_ShadingLog. It writes the event's number, so a test expects text such as "event 4".
void LogShadingEvent(Camera&, CameraEvent event)
{
    // The hook is installed a moment before the pointer is set and restored a moment after it is
    // cleared; an event in either gap is dropped.
    if (s_ShadingLog != nullptr)
        s_ShadingLog->push_back("event " + std::to_string(static_cast<int>(event)));
}

class DeferredShadingTest : public DeferredTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because it provides the camera, the device and the settings that
        // the lines below change.
        DeferredTest::SetUp();
        // Shaders keep their deferred passes only with the capability on.
        GetDeviceCaps().supportsRenderingPath3 = true;
        // The saved copy serves twice: TearDown puts it back, and the changed set starts from it,
        // so that only executeCommandBuffers differs.
        m_SavedHooks = GetCameraRenderHooks();
        CameraRenderHooks hooks = m_SavedHooks;
        hooks.executeCommandBuffers = &LogShadingEvent;
        SetCameraRenderHooks(hooks);
        s_ShadingLog = &m_Log;
        // The path is chosen after the capability is forced on, since a camera asking for this
        // path without it falls back to forward.
        m_Camera->SetRenderingPath(kRenderPathDeferredShading);
        m_Loop = m_Camera->GetRenderLoop();
        RenderLoop::Prepare(*m_Loop, false, false);
    }
    void TearDown() override
    {
        // m_Log dies with the fixture while s_ShadingLog outlives it, so the pointer is dropped
        // first.
        s_ShadingLog = nullptr;
        SetCameraRenderHooks(m_SavedHooks);
        // The renderers go while the base's world still stands. The entries and records that point
        // at them are not used after this.
        m_Renderers.clear();
        DeferredTest::TearDown();
    }

    // The shading material's shader: pass 0 a light, pass 1 the final copy.
    void MakeShadingMaterial()
    {
        // Two passes are the least the shading material may have; a shader with one pass is
        // refused and the whole list goes back to the forward pass.
        Shader* shader = Drawable("Shader \"Tests/Shading\" { SubShader { " + LitPass("") + " " +
                                  LitPass("") + " } }");
        GetGraphicsSettings()->m_Deferred.m_Shader.instanceID = shader->GetInstanceID();
    }
    Shader* DeferredShader()
    {
        return Drawable("Shader \"Obj/Deferred\" { SubShader { " + LitPass("Deferred") + " } }");
    }
    Shader* ForwardShader()
    {
        return Drawable("Shader \"Obj/Forward\" { SubShader { " + LitPass("ForwardBase") + " } }");
    }

    // Handing over m_Log makes the renderer's draws land between the camera events. The returned
    // reference lets a test change the layer or the shadow flag before rendering.
    LayeredRenderer& Add(const char* name, Shader* shader, float sortDistance)
    {
        return m_List.Add(&m_Log, name, MakeMaterial(shader), shader, sortDistance);
    }

    // Only the leftovers are reset here. The log, the device's recordings and the temporary
    // textures carry over from an earlier call, so the caller clears those it is about to check.
    DeferredShadingOutputs Render(const VisibleLightList* lights = nullptr)
    {
        m_Leftovers.clear();
        DeferredShadingOutputs outputs;
        RenderOpaqueDeferredShading(*m_Loop, m_Objects, m_Leftovers, outputs, lights);
        return outputs;
    }

    // Matches the exact text "quad", which the device records at ImmediateEnd; mesh draws are
    // recorded as "mesh:" and an index count. It counts since the draws were last cleared.
    int QuadDraws() const
    {
        return static_cast<int>(std::count_if(m_Deferred.draws.begin(), m_Deferred.draws.end(),
                                              [](const DeferredTestDevice::Draw& d)
                                              { return d.what == "quad"; }));
    }
    // The texture ID the global sheet holds under the name (0 for none).
    static std::int32_t SheetTextureID(const char* name)
    {
        const Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
        const int offset = sheet.FindTexture(Glintform::FastPropertyName{GetPropertyNameID(name)});
        // A property the sheet does not hold has a negative offset and yields -1, so a name that
        // was never set fails the comparison with a real texture's ID.
        return offset >= 0 ? sheet.GetTextureEntry(offset).texEnv->GetAssignedTextureID() : -1;
    }
    // A missing property reads as -1, which differs from the 128 expected by the test that uses
    // it.
    static float SheetFloat(const char* name)
    {
        const Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
        const int offset = sheet.FindFloat(Glintform::FastPropertyName{GetPropertyNameID(name)});
        return offset >= 0 ? sheet.GetFloatAt(offset) : -1.0f;
    }
    // The references the G-buffer pass set with its stencil state.
    std::vector<int> GBufferReferences() const
    {
        // Other stages set stencil states too, so the G-buffer's are picked out by their write
        // mask. The references stay in call order, and repeated values are kept.
        std::vector<int> references;
        for (const RecordedStencil& stencil : m_Deferred.stencils)
            if (stencil.state.writeMask == kStencilFirstPassWriteMask)
                references.push_back(stencil.reference);
        return references;
    }

    CameraRenderHooks m_SavedHooks;
    RenderLoop* m_Loop = nullptr;
    std::vector<std::string> m_Log;
    DeferredObjectList m_List;
    // This and m_Objects are references into m_List, not copies: what Add appends is visible
    // through them at once.
    std::vector<std::unique_ptr<LayeredRenderer>>& m_Renderers = m_List.renderers;
    dynamic_array<QueuedRenderObject>& m_Objects = m_List.objects;
    dynamic_array<QueuedRenderObject> m_Leftovers{kMemTempAlloc};
};
} // namespace

// The three counts pin the thresholds: 63 records get no sub-job, 64 get one, and 600 reach four.
TEST(DeferredSort, TheGBufferOrderSortsInSubJobsAndHasNoOrderHintStep)
{
    // The processor count is fixed before the scheduler is created, so the expected limits do not
    // depend on the machine running the test.
    SetJobSchedulerProcessorCountOverride(4);
    JobSchedulerCreate();
    // A fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const auto& [count, limit] : {std::pair{63, 0}, std::pair{64, 1}, std::pair{600, 4}})
    {
        std::vector<QueuedRenderObject> records(static_cast<std::size_t>(count));
        for (QueuedRenderObject& record : records)
        {
            // The small ranges force ties. There are 3 queues, 3 batches and 50 distances, or 450
            // possible keys, so at least 150 of the 600 records repeat a key.
            record = QueuedRenderObject{};
            record.queue = static_cast<std::int16_t>(2000 + random() % 3);
            record.staticBatchID = static_cast<std::int16_t>(random() % 3);
            record.sortDistance = static_cast<float>(random() % 50);
        }
        QueuedObjectSortJob job;
        SortQueuedObjectsParallel(job, records.data(), records.data() + records.size(), false,
                                  QueuedObjectOrder::kGBuffer);
        // The records may be read only after this call, since sub-jobs can still be sorting them
        // until it returns.
        FinishQueuedObjectSort(job);
        EXPECT_EQ(limit, job.GetSubJobLimit()) << count;
        // The limit is exact, but the number of sub-jobs actually started is only bounded by it.
        EXPECT_LE(job.GetSubJobsStarted(), limit) << count;
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), CompareGBufferObjects{}))
            << count;
    }
    JobSchedulerDestroy();
    SetJobSchedulerProcessorCountOverride(-1);

    // The two records differ in the order hint alone. False in both directions means the G-buffer
    // order treats them as equal.
    QueuedRenderObject a{}, b{};
    a.orderHint = 2;
    b.orderHint = 1;
    EXPECT_FALSE(CompareGBufferObjects{}(a, b));
    EXPECT_FALSE(CompareGBufferObjects{}(b, a)) << "the order hint does not count";
    EXPECT_TRUE(CompareLightPrePassObjects{}(a, b)) << "it does for the light pre-pass";
    a.staticBatchID = 1;
    EXPECT_TRUE(CompareGBufferObjects{}(a, b)) << "static batches descending";
}

// The list order is near, forwardFar, forwardNear, so these are m_Renderers 0, 1 and 2 in the
// checks below.
TEST_F(DeferredShadingTest, EachStageRunsBetweenItsEventsAndLeftoversComeBackInOrder)
{
    MakeShadingMaterial();
    Add("near", DeferredShader(), 9.0f);
    Shader* forward = ForwardShader();
    Add("forwardFar", forward, 1.0f);
    Add("forwardNear", forward, 8.0f);

    Render();
    // The forward objects leave no line in the log: they are handed back and not drawn by this
    // pass.
    EXPECT_EQ((std::vector<std::string>{"event 4", "near/0", "event 5", "event 6", "event 7",
                                        "event 8", "event 9"}),
              m_Log);
    // The forward objects share a material: nearer (larger distance) first.
    ASSERT_EQ(2u, m_Leftovers.size());
    // Index 2 has distance 8 and index 1 has distance 1, so the leftovers come back in the reverse
    // of the order they were added.
    EXPECT_EQ(m_Renderers[2].get(), m_Leftovers[0].node->renderer);
    EXPECT_EQ(m_Renderers[1].get(), m_Leftovers[1].node->renderer);
    EXPECT_EQ(1, QuadDraws()) << "the final pass";
    EXPECT_TRUE(GetAllowPassStencilState()) << "the pass stencil switch is on again";

    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        RenderTexture* target = RenderLoop::GetTemporaryTexture(*m_Loop, kGBufferFirstSlot + i);
        ASSERT_NE(nullptr, target) << i;
        EXPECT_STREQ("Deferred GBuffer", target->GetName()) << i;
        const std::string name = "_CameraGBufferTexture" + std::to_string(i);
        EXPECT_EQ(target->GetTextureID(), SheetTextureID(name.c_str())) << i;
    }
    // The fourth target is published under two names: _CameraGBufferTexture3 and _LightBuffer must
    // give the same texture ID.
    EXPECT_EQ(RenderLoop::GetTemporaryTexture(*m_Loop, kGBufferFirstSlot + 3)->GetTextureID(),
              SheetTextureID("_LightBuffer"));
    EXPECT_EQ(128.0f, SheetFloat("_StencilNonBackground"));
    // 192 is 128 + 64: the 128 published as _StencilNonBackground plus the bit for no baked light.
    // There is one entry because only one object has a deferred pass.
    EXPECT_EQ((std::vector<int>{192}), GBufferReferences()) << "non-background, no baked light";

    // With a reflections shader the reflections run between the G-buffer
    // and the lights.
    GetGraphicsSettings()->m_DeferredReflections.m_Shader.instanceID =
        Drawable("Shader \"Tests/Reflections\" { SubShader { " + LitPass("") + " " + LitPass("") +
                 " } }")
            ->GetInstanceID();
    // The first frame's textures and log lines would otherwise still be there when the second
    // frame is checked.
    RenderLoop::ReleaseTemporaryTextures(*m_Loop);
    m_Log.clear();
    Render();
    EXPECT_EQ((std::vector<std::string>{"event 4", "near/0", "event 5", "event 21", "event 22",
                                        "event 6", "event 7", "event 8", "event 9"}),
              m_Log);
}

TEST_F(DeferredShadingTest, WithHDRTheCameraTargetIsTheLightingTargetAndNoFinalBlitRuns)
{
    MakeShadingMaterial();
    Add("a", DeferredShader(), 1.0f);
    GetDeviceCaps().hasDeferredShadingHDR = true;
    // LDR runs first and HDR second on the same objects, so the camera's HDR flag is the only
    // setting that changes between the rounds.
    for (const bool hdr : {false, true})
    {
        m_Camera->SetHDR(hdr);
        // Run after SetHDR so that the camera takes up the new setting; the assertion below stops
        // the round if it did not.
        m_Camera->SetupRenderDefault(GetGlobalShaderState(), 0);
        ASSERT_EQ(hdr, m_Camera->IsRenderingHDR());
        m_Log.clear();
        m_Deferred.draws.clear();
        RenderLoop::Prepare(*m_Loop, false, false);
        Render();
        // Both sides are booleans: a slot must be empty exactly when the round is HDR and the slot
        // is the fourth. In the LDR round all slots must be filled.
        for (int i = 0; i < kGBufferTargetCount; ++i)
            EXPECT_EQ(hdr && i == 3,
                      RenderLoop::GetTemporaryTexture(*m_Loop, kGBufferFirstSlot + i) == nullptr)
                << "hdr " << hdr << " slot " << kGBufferFirstSlot + i;
        // The quad is the final copy out of the lighting target. With HDR the lights already drew
        // into the camera's own target, so there is nothing to copy, yet events 7 to 9 still run.
        EXPECT_EQ(hdr ? 0 : 1, QuadDraws()) << hdr;
        EXPECT_EQ((std::vector<std::string>{"event 4", "a/0", "event 5", "event 6", "event 7",
                                            "event 8", "event 9"}),
                  m_Log)
            << hdr;
        RenderLoop::ReleaseTemporaryTextures(*m_Loop);
    }
}

TEST_F(DeferredShadingTest, ClearFlagsNothingClearsTheGBufferColourOnly)
{
    MakeShadingMaterial();
    Add("a", DeferredShader(), 1.0f);
    for (const auto& [clearFlags, expected] :
         {std::pair{kClearSolidColor, kGfxClearAll}, std::pair{kClearNothing, kGfxClearColor}})
    {
        m_Camera->SetClearFlags(clearFlags);
        // Emptied for each round so that clears[0] is the first clear of this frame and not of the
        // one before.
        m_Deferred.clears.clear();
        Render();
        ASSERT_FALSE(m_Deferred.clears.empty());
        // With kClearNothing the colour flag alone may be passed, so the depth and stencil already
        // in the camera's target survive.
        EXPECT_EQ(static_cast<int>(expected), m_Deferred.clears[0].flags) << clearFlags;
        EXPECT_EQ(0.0f, m_Deferred.clears[0].color.a) << clearFlags;
        RenderLoop::ReleaseTemporaryTextures(*m_Loop);
    }
}

// The light's mask is the complement of the excluded layers. The expected reference for layer 0 is
// 192 | 8 = 200, while layer 9 finds the four bits used up and stays at 192.
TEST_F(DeferredShadingTest, ExcludedLayersAddTheirStencilBitUpToFourLayers)
{
    MakeShadingMaterial();
    Shader* shader = DeferredShader();
    Add("layer0", shader, 1.0f).layer = 0;
    Add("layer9", shader, 1.0f).layer = 9;
    const struct
    {
        std::uint32_t excluded;
        std::vector<int> references;
    } cases[] = {
        {0u, {192, 192}},
        // Layers 0, 2, 4, 6 get bits 3 to 0; layer 9 is the fifth: lit by all.
        {(1u << 0) | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 9), {192 | 8, 192}},
    };
    for (const auto& c : cases)
    {
        // The first case makes no light, so no layer is excluded. Render passes no visible lights
        // in either case; the mask comes from the light object made here.
        if (c.excluded != 0)
            MakeLight(kLightPoint).SetCullingMask(~c.excluded);
        m_Deferred.stencils.clear();
        Render();
        std::vector<int> references = GBufferReferences();
        // Both objects have the same sort distance, so the test compares the references as a set
        // of values and leaves their draw order open.
        std::sort(references.begin(), references.end(), std::greater<int>());
        std::vector<int> expected = c.references;
        std::sort(expected.begin(), expected.end(), std::greater<int>());
        EXPECT_EQ(expected, references) << c.excluded;
        RenderLoop::ReleaseTemporaryTextures(*m_Loop);
    }
}

TEST_F(DeferredShadingTest, ReceiverBoundsGrowOnlyByObjectsThatReceiveShadows)
{
    MakeShadingMaterial();
    Add("deferred", DeferredShader(), 1.0f).SetReceives(false);
    Add("forward", ForwardShader(), 2.0f).SetReceives(false);
    DeferredPassContext context;
    context.loop = m_Loop;
    context.objects = &m_Objects;
    // The pass is called without the sorting stage before it, so the test supplies the order
    // itself: one index for each record in m_Objects.
    context.sortedIndices.push_back(0u);
    context.sortedIndices.push_back(1u);
    const LayerStencilTable layers = BuildLayerStencilTable(0);
    for (const bool receives : {false, true})
    {
        m_Renderers[0]->SetReceives(receives);
        const float inf = std::numeric_limits<float>::infinity();
        // Minimum at plus infinity and maximum at minus infinity is the empty box: the first point
        // added replaces both, and an untouched box is easy to recognise.
        Vector3f receiverMin(inf, inf, inf);
        Vector3f receiverMax = -receiverMin;
        // Starts as the opposite of the expected answer, so the check fails if the pass does not
        // write it. The last call below starts from false for the same reason.
        bool leftoverReceives = true;
        RenderTexture* targets[kGBufferTargetCount] = {};
        m_Leftovers.clear();
        RenderGBufferPass(context, m_Camera->GetCurrentTargetTexture(), layers, m_Leftovers,
                          leftoverReceives, receiverMin, receiverMax, targets, false);
        EXPECT_FALSE(leftoverReceives) << "the forward leftover does not receive";
        ASSERT_EQ(1u, m_Leftovers.size());
        if (receives)
        {
            // The list places each object at (0, 0, 5) with half-size 0.5, so z runs from 4.5 to
            // 5.5.
            EXPECT_EQ(Vector3f(-0.5f, -0.5f, 4.5f), receiverMin);
            EXPECT_EQ(Vector3f(0.5f, 0.5f, 5.5f), receiverMax);
        }
        else
        {
            EXPECT_EQ(Vector3f(inf, inf, inf), receiverMin) << "empty, never grown";
            EXPECT_EQ(Vector3f(-inf, -inf, -inf), receiverMax);
        }
        RenderLoop::ReleaseTemporaryTextures(*m_Loop);
    }

    // A receiving leftover is told to the lights, so their maps stay cached
    // for the forward pass.
    m_Renderers[1]->SetReceives(true);
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f receiverMin(inf, inf, inf);
    Vector3f receiverMax = -receiverMin;
    bool leftoverReceives = false;
    RenderTexture* targets[kGBufferTargetCount] = {};
    m_Leftovers.clear();
    RenderGBufferPass(context, m_Camera->GetCurrentTargetTexture(), layers, m_Leftovers,
                      leftoverReceives, receiverMin, receiverMax, targets, false);
    EXPECT_TRUE(leftoverReceives);
    // The deferred renderer still receives shadows from the loop's last round, which is why the
    // box is filled here.
    EXPECT_EQ(Vector3f(-0.5f, -0.5f, 4.5f), receiverMin);
}

// With the sRGB curve, 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214. In the other colour
// space the value passes through as 0.5.
TEST_F(DeferredShadingTest, AmbientIsConvertedToLinearInLinearColourSpace)
{
    MakeShadingMaterial();
    ASSERT_NE(nullptr, GetRenderSettings());
    auto* player = static_cast<PlayerSettings*>(Object::CreateByClassID(
        PlayerSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerPlayerSettings, player);
    GetRenderSettings()->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    for (const auto& [space, expected] : {std::pair{0, 0.5f}, std::pair{kLinearColorSpace, 0.214f}})
    {
        player->m_ActiveColorSpace = space;
        Render();
        int index = -1;
        // The slot is looked up by name, and a failed lookup ends the test before the index is
        // used.
        ASSERT_TRUE(IsBuiltinVector("orvix_Ambient", &index));
        const Vector4f ambient = m_Deferred.GetBuiltinParamValues().GetVectorParam(index);
        EXPECT_NEAR(expected, ambient.x, 0.001f) << space;
        EXPECT_NEAR(0.5f, ambient.w, 1e-6f) << "alpha is not converted";
        RenderLoop::ReleaseTemporaryTextures(*m_Loop);
    }
    // The manager slot is emptied before the object is destroyed, so it does not keep a dangling
    // pointer.
    SetGlobalManager(kManagerPlayerSettings, nullptr);
    DestroyObjectNow(player);
}

TEST_F(DeferredShadingTest, WithoutTheShadingMaterialTheForwardPassGetsTheWholeList)
{
    Add("a", DeferredShader(), 1.0f);
    Add("b", ForwardShader(), 2.0f);
    Render();
    EXPECT_TRUE(m_Log.empty()) << "nothing drawn, no event";
    // Both objects come back, including the one whose shader has a deferred pass, so the forward
    // pass can still draw it.
    EXPECT_EQ(2u, m_Leftovers.size());
    EXPECT_EQ(nullptr, RenderLoop::GetTemporaryTexture(*m_Loop, kGBufferFirstSlot));

    // A one-pass shader is refused with the pass count.
    GetGraphicsSettings()->m_Deferred.m_Shader.instanceID =
        Drawable("Shader \"Tests/OnePass\" { SubShader { " + LitPass("") + " } }")->GetInstanceID();
    Render();
    EXPECT_NE(std::string::npos,
              Console().find("This custom render path shader needs to have at least 2 passes."));
    // Refusing the shader ends the same way as having none: Render emptied the leftovers first, so
    // the two counted here come from this call.
    EXPECT_EQ(2u, m_Leftovers.size());
}

TEST_F(DeferredShadingTest, TheBuiltinCubeHasEdgesFromMinusHalfToHalfAndFacesOutwards)
{
    Mesh* cube =
        dynamic_cast<Mesh*>(GetBuiltinResources().GetResource(Mesh::kClassID, kBuiltinCubeMesh));
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(Vector3f(0, 0, 0), cube->GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), cube->GetLocalAABB().m_Extent);
    // Corners are not shared between faces, since each face needs its own normal: 6 faces of 4
    // corners make 24. The 36 indices below are 6 faces of 2 triangles.
    EXPECT_EQ(24u, cube->GetVertexCount()) << "four corners per face";

    const LightMeshGeometry geometry = BuildUnitCube();
    ASSERT_EQ(36u, geometry.triangles.size());
    for (std::size_t t = 0; t < geometry.triangles.size(); t += 3)
    {
        const Vector3f& a = geometry.vertices[geometry.triangles[t]];
        // The cross product of two edges gives the direction that the winding faces. The cube is
        // centred on the origin, so an outward normal has a positive dot product with any corner
        // of its face: (0, 0, 1) with (0.5, 0.5, 0.5) gives 0.5.
        const Vector3f normal = Cross(geometry.vertices[geometry.triangles[t + 1]] - a,
                                      geometry.vertices[geometry.triangles[t + 2]] - a);
        EXPECT_GT(Dot(normal, a), 0.0f) << "triangle " << t / 3;
        // The stored normal must lie on the same side as the winding, or lighting and culling
        // would disagree about which way the face points.
        EXPECT_GT(Dot(normal, geometry.normals[geometry.triangles[t]]), 0.0f)
            << "triangle " << t / 3;
    }
}
