// The light pre-pass over hand-made lists on the recording device: the
// opaque sort and its sub-jobs, the layer stencil table, which objects each
// of the three passes draws between their camera events, the leftovers, the
// fake light buffer, the depth output by renderer, and a frame without the
// lighting material.
#include "DeferredTestSupport.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/DeferredLighting.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "tests/Runtime/Lighting/RenderLoop/DrawRecordingRenderer.h"

#include <algorithm>
#include <memory>
#include <random>

namespace
{
// Runs the opaque light pre-pass over a list of recording renderers and compares what it did with
// an expected order. The camera event hook and the renderers write to one string log, so events
// and draws can be checked as a single sequence. The hook is global: SetUp saves the old set and
// TearDown puts it back, and a null log pointer silences the events for tests that look at
// textures or clears instead. The sort and layer table tests need no camera and call their
// functions directly.
std::vector<std::string>* s_EventLog = nullptr;
void LogCameraEvent(Camera&, CameraEvent event)
{
    if (s_EventLog != nullptr)
        s_EventLog->push_back("event " + std::to_string(static_cast<int>(event)));
}

class DeferredLightingTest : public DeferredTest
{
protected:
    void SetUp() override
    {
        DeferredTest::SetUp();
        m_SavedHooks = GetCameraRenderHooks();
        // Starts from a copy of the current hooks, so that just the command buffer one is
        // replaced.
        CameraRenderHooks hooks = m_SavedHooks;
        hooks.executeCommandBuffers = &LogCameraEvent;
        SetCameraRenderHooks(hooks);
        s_EventLog = &m_Log;
        m_Camera->SetRenderingPath(kRenderPathDeferredLighting);
        m_Loop = m_Camera->GetRenderLoop();
        RenderLoop::Prepare(*m_Loop, false, false);
    }
    void TearDown() override
    {
        // The log is a member of this fixture, so the hook must lose its pointer before the
        // fixture goes away.
        s_EventLog = nullptr;
        SetCameraRenderHooks(m_SavedHooks);
        // The renderers were given materials made through the base fixture, so they are destroyed
        // before it is torn down.
        m_Renderers.clear();
        DeferredTest::TearDown();
    }

    // A recorded renderer with one material slot of the shader.
    void Add(const char* name, Shader* shader)
    {
        // The last argument is the number of objects so far, which gives each object a different
        // value: 0, 1, 2.
        m_List.Add(&m_Log, name, MakeMaterial(shader), shader, static_cast<float>(m_Objects.size()));
    }

    // Leftovers are emptied first because a test may render several times with the same list.
    // Without an argument the pass gets a null light list, as in a frame where no light is
    // visible.
    DeferredLightingOutputs Render(const VisibleLightList* lights = nullptr)
    {
        m_Leftovers.clear();
        DeferredLightingOutputs outputs;
        RenderOpaqueDeferredLighting(*m_Loop, m_Objects, m_Leftovers, outputs, lights);
        return outputs;
    }

    CameraRenderHooks m_SavedHooks;
    RenderLoop* m_Loop = nullptr;
    std::vector<std::string> m_Log;
    DeferredObjectList m_List;
    // These two refer into m_List, which therefore has to be declared, and so constructed, before
    // them.
    std::vector<std::unique_ptr<LayeredRenderer>>& m_Renderers = m_List.renderers;
    dynamic_array<QueuedRenderObject>& m_Objects = m_List.objects;
    dynamic_array<QueuedRenderObject> m_Leftovers{kMemTempAlloc};
};
} // namespace

TEST(DeferredSort, SubJobsFollowTheRecordCountAndTheOrderIsTheComparators)
{
    // A fixed processor count makes the expected limits the same on every machine. It is set
    // before the scheduler is created and taken back after it is destroyed.
    SetJobSchedulerProcessorCountOverride(4);
    JobSchedulerCreate();
    // The fixed seed gives the same records in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // 63 records are sorted without sub-jobs, 64 is the first count to allow one, and 600 reaches
    // 4, equal to the processor count set above.
    for (const auto& [count, limit] : {std::pair{63, 0}, std::pair{64, 1}, std::pair{600, 4}})
    {
        std::vector<QueuedRenderObject> records(static_cast<std::size_t>(count));
        for (QueuedRenderObject& record : records)
        {
            record = QueuedRenderObject{};
            // The keys are drawn from small ranges, 3 queues, 4 lightmaps, 50 distances and 5
            // hints, so that many records tie on the leading keys and the later ones have to
            // decide.
            record.queue = static_cast<std::int16_t>(2000 + random() % 3);
            record.lightmapIndex = random() % 4;
            record.sortDistance = static_cast<float>(random() % 50);
            record.orderHint = static_cast<std::uint16_t>(random() % 5);
        }
        QueuedObjectSortJob job;
        SortQueuedObjectsParallel(job, records.data(), records.data() + records.size(), false);
        // The records are sorted in place by the jobs, so they may be read only after this call.
        FinishQueuedObjectSort(job);
        EXPECT_EQ(limit, job.GetSubJobLimit()) << count;
        // The limit is an upper bound; fewer sub-jobs may have been started.
        EXPECT_LE(job.GetSubJobsStarted(), limit) << count;
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), CompareLightPrePassObjects{})) << count;
    }
    JobSchedulerDestroy();
    SetJobSchedulerProcessorCountOverride(-1);
}

TEST(DeferredSort, TheOrderEndsOnTheOrderHintDescending)
{
    QueuedRenderObject a{}, b{};
    // The other keys are all zero from initialisation, so the hint alone decides the first two
    // comparisons.
    a.sortDistance = b.sortDistance = 1.0f;
    a.orderHint = 2;
    b.orderHint = 1;
    const CompareLightPrePassObjects less;
    EXPECT_TRUE(less(a, b));
    EXPECT_FALSE(less(b, a));
    // A comparator for sorting must answer false for equal records; answering true would break the
    // strict weak ordering that sorting relies on.
    b.orderHint = 2;
    EXPECT_FALSE(less(a, b)) << "equal in every key: equal";
    b.sortDistance = 2.0f;
    EXPECT_TRUE(less(b, a)) << "nearer (larger distance) first";
}

TEST(DeferredLayers, FiveExcludedLayersGiveTheFourLowestABitEach)
{
    const std::uint32_t mask = (1u << 2) | (1u << 5) | (1u << 8) | (1u << 11) | (1u << 30);
    const LayerStencilTable table = BuildLayerStencilTable(mask);
    // The count includes the fifth layer, although there are just four bits to give, so it may
    // exceed the number of layers that have one.
    EXPECT_EQ(5, table.count);
    EXPECT_EQ(3, table.bits[2]);
    EXPECT_EQ(2, table.bits[5]);
    EXPECT_EQ(1, table.bits[8]);
    // Here 0 is a bit index, not a missing bit; a layer without one has -1.
    EXPECT_EQ(0, table.bits[11]);
    EXPECT_EQ(-1, table.bits[30]) << "the fifth layer is lit by every light";
    // This lookup returns a mask instead of an index, and turns the -1 of a layer without a bit
    // into 0, which adds nothing to a stencil value.
    EXPECT_EQ(0, GetLayerStencilBit(table, 30));
    EXPECT_EQ(-1, table.bits[0]);
    EXPECT_EQ(0, BuildLayerStencilTable(0).count);
}

TEST_F(DeferredLightingTest, LayersSomeLightLeavesOutAreTheComplementOfTheMasks)
{
    EXPECT_EQ(0u, GetLayersExcludedByLights()) << "no lights";
    MakeLight(kLightPoint).SetCullingMask(~(1u << 4));
    MakeLight(kLightPoint).SetCullingMask(~(1u << 9));
    MakeLight(kLightPoint).SetCullingMask(0) /* lights nothing: not counted */;
    // The layers left out by either light are joined: 16 + 512 = 528. Had the light with an empty
    // mask been counted, its complement would have set all 32 bits.
    EXPECT_EQ((1u << 4) | (1u << 9), GetLayersExcludedByLights());
}

TEST_F(DeferredLightingTest, EachPassDrawsItsObjectsBetweenItsEventsAndLeftoversGoBack)
{
    MakeLightingMaterial();
    Add("full", Drawable("Shader \"Obj/Full\" { SubShader { " + LitPass("PrePassBase") + " " +
                         LitPass("PrePassFinal") + " } }"));
    Add("baseOnly", Drawable("Shader \"Obj/BaseOnly\" { SubShader { " + LitPass("PrePassBase") + " } }"));
    // With neither pre-pass pass, this object is drawn by none of the three passes and has to come
    // back in the leftovers.
    Add("forward", Drawable("Shader \"Obj/Forward\" { SubShader { " + LitPass("ForwardBase") + " } }"));

    Render();
    // A light pre-pass object without a final pass writes normals and depth
    // but no colour (the normals pass draws in sorted order).
    ASSERT_EQ(9u, m_Log.size());
    const std::vector<std::string> normals(m_Log.begin() + 1, m_Log.begin() + 3);
    EXPECT_TRUE(normals == (std::vector<std::string>{"full/0", "baseOnly/0"}) ||
                normals == (std::vector<std::string>{"baseOnly/0", "full/0"}));
    // Either order of the two normals draws has been accepted above, so both are given one name
    // and the whole log can be compared at once.
    m_Log[1] = m_Log[2] = "normals";
    // Events 6 and 7 follow each other directly because no light is visible. Between 8 and 9 just
    // the object with a final pass appears.
    EXPECT_EQ((std::vector<std::string>{"event 4", "normals", "normals", "event 5", "event 6", "event 7",
                                        "event 8", "full/0", "event 9"}),
              m_Log);
    ASSERT_EQ(1u, m_Leftovers.size());
    EXPECT_EQ(m_Renderers[2].get(), m_Leftovers[0].node->renderer);
    EXPECT_TRUE(GetAllowPassStencilState()) << "the pass stencil switch is on again";

    // Normals pass stencil: written with all bits but bit 4, reference 128
    // plus 64 for an object without baked lighting.
    bool sawNormalsStencil = false;
    // Other passes record stencil states too, so the normals pass is picked out by its write mask:
    // 0xEF is 255 - 16, leaving out the bit that lights use to mark their volume. The flag makes
    // sure that at least one was found.
    for (const RecordedStencil& stencil : m_Deferred.stencils)
        if (stencil.state.writeMask == 0xEF)
        {
            sawNormalsStencil = true;
            EXPECT_EQ(192, stencil.reference);
            EXPECT_EQ(2, stencil.state.stencilPassOpFront);
        }
    EXPECT_TRUE(sawNormalsStencil);
}

TEST_F(DeferredLightingTest, WithoutVisibleLightsTheFinalPassReadsAWhiteFakeBuffer)
{
    MakeLightingMaterial();
    Add("full", Drawable("Shader \"Obj/Full\" { SubShader { " + LitPass("PrePassBase") + " " +
                         LitPass("PrePassFinal") + " } }"));
    RenderTexture* seen = nullptr;
    s_EventLog = nullptr;
    Render();
    // The slot still holds its texture after the render, which lets the test look at it here.
    seen = RenderLoop::GetTemporaryTexture(*m_Loop, kDeferredLightBufferSlot);
    ASSERT_NE(nullptr, seen);
    EXPECT_STREQ("Fake Light Buffer", seen->GetName());
    EXPECT_EQ(16, seen->GetDataWidth());
    EXPECT_EQ(16, seen->GetDataHeight());
    // The device records the clears of the whole frame, so it is enough that one of them is colour
    // only and white.
    bool clearedWhite = false;
    for (const RecordedClear& clear : m_Deferred.clears)
        clearedWhite = clearedWhite || (clear.flags == kGfxClearColor && clear.color.r == 1.0f && clear.color.a == 1.0f);
    EXPECT_TRUE(clearedWhite);
    EXPECT_STREQ("Deferred NormalsSpec",
                 RenderLoop::GetTemporaryTexture(*m_Loop, kDeferredNormalsSpecSlot)->GetName());
}

TEST_F(DeferredLightingTest, TheDepthOutputFollowsTheRenderer)
{
    MakeLightingMaterial();
    Add("full", Drawable("Shader \"Obj/Full\" { SubShader { " + LitPass("PrePassBase") + " " +
                         LitPass("PrePassFinal") + " } }"));
    s_EventLog = nullptr;
    const struct
    {
        GfxDeviceRenderer renderer;
        const char* depthName;
        bool whole;
    } cases[] = {
        {kGfxRendererOpenGLES20, "Deferred BasePassDepth", true},
        {kGfxRendererOpenGLES3x, "Deferred Depth", true},
        {kGfxRendererOpenGLCore, "Deferred Depth", true},
        {kGfxRendererMetal, "Deferred NormalsSpec", false},
    };
    for (const auto& c : cases)
    {
        m_Deferred.SetRenderer(c.renderer);
        // The loop is prepared again after the renderer has changed, so that the frame starts from
        // a state made for it.
        RenderLoop::Prepare(*m_Loop, false, false);
        const DeferredLightingOutputs outputs = Render();
        ASSERT_NE(nullptr, outputs.depthTexture) << c.renderer;
        EXPECT_STREQ(c.depthName, outputs.depthTexture->GetName()) << c.renderer;
        EXPECT_EQ(c.whole, outputs.depthIsWholeTarget) << c.renderer;
        // Slot 5 is filled on OpenGL ES 3 and desktop OpenGL, slot 6 on OpenGL ES 2 alone. Metal
        // fills neither and hands out the normals texture as its depth source, so there the depth
        // is not the whole target.
        const bool resolved = RenderLoop::GetTemporaryTexture(*m_Loop, 5) != nullptr;
        EXPECT_EQ(c.renderer == kGfxRendererOpenGLES3x || c.renderer == kGfxRendererOpenGLCore, resolved)
            << c.renderer;
        EXPECT_EQ(c.renderer == kGfxRendererOpenGLES20, RenderLoop::GetTemporaryTexture(*m_Loop, 6) != nullptr)
            << c.renderer;
        // The slots must be empty before the next renderer, or a texture from this round would be
        // taken for one of its own.
        RenderLoop::ReleaseTemporaryTextures(*m_Loop);
    }
}

TEST_F(DeferredLightingTest, WithoutTheLightingMaterialNoLightBufferIsMadeAndObjectsStillDraw)
{
    Add("full", Drawable("Shader \"Obj/Full\" { SubShader { " + LitPass("PrePassBase") + " " +
                         LitPass("PrePassFinal") + " } }"));
    Render();
    // The object is still drawn twice, in the normals and the final pass, but events 6 and 7 are
    // missing because the light pass between them is skipped.
    EXPECT_EQ((std::vector<std::string>{"event 4", "full/0", "event 5", "event 8", "full/0", "event 9"}), m_Log);
    EXPECT_EQ(nullptr, RenderLoop::GetTemporaryTexture(*m_Loop, kDeferredLightBufferSlot));
}

TEST_F(DeferredLightingTest, DepthNormalsModeCombinesTheBuffersWithTheBuiltinShader)
{
    MakeLightingMaterial();
    Add("full", Drawable("Shader \"Obj/Full\" { SubShader { " + LitPass("PrePassBase") + " " +
                         LitPass("PrePassFinal") + " } }"));
    s_EventLog = nullptr;
    m_Camera->SetDepthTextureMode(kDepthTextureModeDepthNormals);
    const DeferredLightingOutputs outputs = Render();
    ASSERT_NE(nullptr, outputs.depthNormalsTexture);
    EXPECT_STREQ("Camera DepthNormals", outputs.depthNormalsTexture->GetName());
    // The combined texture is handed out twice, as an output and in slot 4, and both must be the
    // same one.
    EXPECT_EQ(outputs.depthNormalsTexture, RenderLoop::GetTemporaryTexture(*m_Loop, 4));
    // A normal pointing straight along z is stored as 0.5 in red and 1 in blue, so that clear
    // colour means no slope where nothing is drawn.
    bool clearedToFlatNormal = false;
    for (const RecordedClear& clear : m_Deferred.clears)
        clearedToFlatNormal = clearedToFlatNormal || (clear.color.r == 0.5f && clear.color.b == 1.0f);
    EXPECT_TRUE(clearedToFlatNormal);
}
