// The draw-call batcher on the recording device: which draws merge into runs,
// when runs are flushed, the dynamic-batching permission, pending values, and
// the per-draw state (LOD fade, mirroring, draw-state comparison).
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"

#include "BatcherTestSupport.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"

#include <gtest/gtest.h>

// Feeds draws to a batcher and checks in the shared log how they reach the renderers, then checks
// the state helpers that accompany the draws. Add either queues a draw, flushes the queue before
// it, or draws at once; Flush sends out what is still queued. A log read before Flush therefore
// shows which draws were forced out early. The later tests cover the LOD fade, mirrored culling
// and the comparison of draw states, which need no queued draws.
TEST_F(DrawCallBatcherTest, RunsBreakOnPassRendererKindAndUnmergeableDraws)
{
    const AppliedPass unbatchable{&m_ChannelsA, 0};
    struct Step
    {
        const char* renderer;
        int which; // 0 pass A, 1 pass B, 2 pass A without the batching flag, 3 none
        // The whole log up to this point, not just what the step added.
        std::vector<std::string> logAfter;
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> logAfterFlush;
    } cases[] = {
        {"another pass flushes the run of two first",
         {{"a", 0, {}}, {"b", 0, {}}, {"c", 1, {"run:a/0,b/0"}}},
         {"run:a/0,b/0", "c/0"}},
        {"a lone draw is drawn singly, not as a run of one", {{"a", 0, {}}}, {"a/0"}},
        {"a renderer that cannot merge flushes and draws at once",
         {{"a", 0, {}}, {"b", 0, {}}, {"solo", 0, {"run:a/0,b/0", "solo/0"}}, {"c", 0, {"run:a/0,b/0", "solo/0"}}},
         {"run:a/0,b/0", "solo/0", "c/0"}},
        {"a pass without the batching flag draws at once",
         {{"a", 0, {}}, {"b", 2, {"a/0", "b/0"}}},
         {"a/0", "b/0"}},
        {"a pass that could not be set up is left out", {{"a", 0, {}}, {"b", 3, {}}, {"c", 0, {}}}, {"run:a/0,c/0"}},
        {"another renderer kind flushes",
         {{"a", 0, {}}, {"b", 0, {}}, {"sprite", 0, {"run:a/0,b/0"}}, {"c", 0, {"run:a/0,b/0", "sprite/0"}}},
         {"run:a/0,b/0", "sprite/0", "c/0"}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Log and renderers start empty in each row; the last row's batcher is already gone, so
        // nothing queued still refers to the renderers destroyed here.
        m_Log.clear();
        m_Renderers.clear();
        DrawCallBatcher batcher;
        for (const Step& step : test.steps)
        {
            const std::string name = step.renderer;
            // The name picks the behaviour: "sprite" is of another renderer kind, and "solo"
            // refuses to merge.
            DrawRecordingRenderer& renderer = Make(step.renderer, name == "sprite" ? kRendererSprite : kRendererMesh,
                                                   name != "solo");
            // Indexed by Step::which. The default pass at index 3 stands for one that could not be
            // set up: its draw is dropped without breaking the run, so a and c around it still
            // merge.
            const AppliedPass passes[] = {m_PassA, m_PassB, unbatchable, AppliedPass{}};
            Add(batcher, renderer, passes[step.which]);
            // Checked before the flush, to tell a draw made during Add from one still waiting. In
            // the first row c appears only after Flush, because its other pass pushes out a and b
            // and then starts a new queue.
            EXPECT_EQ(step.logAfter, m_Log) << "after " << step.renderer;
        }
        batcher.Flush();
        EXPECT_EQ(test.logAfterFlush, m_Log);
        EXPECT_EQ(0, batcher.GetEntryCount());
    }
}

TEST_F(DrawCallBatcherTest, DrawsGetTheirWorldMatrixPassChannelsAndMirroring)
{
    DrawRecordingRenderer& first = Make("a");
    // Unable to merge, so Add draws it at once and the log is complete without a Flush.
    DrawRecordingRenderer& mirrored = Make("b", kRendererMesh, false);
    mirrored.Transform().transformType = kOddNegativeScaleTransform;
    DrawCallBatcher batcher;
    Add(batcher, first, m_PassA, 3);
    Add(batcher, mirrored, m_PassB, 1);
    // The queued single draw is flushed with its own matrix before the
    // mirrored one is drawn at once with its own.
    EXPECT_EQ((std::vector<std::string>{"a/3", "b/1"}), m_Log);
    // Make numbers the x translations from 1, so 1 then 2 shows that each draw had its own matrix,
    // in draw order.
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), m_Device.worldTranslations);
    EXPECT_EQ(&m_ChannelsA, first.lastChannels);
    EXPECT_EQ(&m_ChannelsB, mirrored.lastChannels);
    // The mirrored renderer drew last, so its inversion is still set on the device.
    EXPECT_TRUE(m_Device.invertFrontFace);

    batcher.DrawSingle(first, first.Transform(), 2, m_PassB);
    EXPECT_EQ("a/2", m_Log.back());
    // The unmirrored draw must clear the inversion, or it would be culled as the mirrored one was.
    EXPECT_FALSE(m_Device.invertFrontFace);
}

TEST_F(DrawCallBatcherTest, DynamicBatchingNeedsBothTheBuildSettingAndTheBatcherFlag)
{
    const struct
    {
        bool build;
        bool batcher;
        bool allowed;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& test : cases)
    {
        m_Build->enableDynamicBatching = test.build;
        // New renderers start with lastRunDynamicBatching false, so a true from an earlier row
        // cannot leak into this one.
        m_Renderers.clear();
        DrawRecordingRenderer& a = Make("a");
        DrawRecordingRenderer& b = Make("b");
        DrawCallBatcher batcher;
        EXPECT_TRUE(batcher.GetDynamicBatching());
        batcher.SetDynamicBatching(test.batcher);
        Add(batcher, a, m_PassA);
        // Two mergeable draws are needed, because the flag is passed on only with a run; a lone
        // draw goes through Render, which leaves it alone.
        Add(batcher, b, m_PassA);
        batcher.Flush();
        // The run is given to its first renderer, so a holds the flag and b does not.
        EXPECT_EQ(test.allowed, a.lastRunDynamicBatching) << test.build << test.batcher;
    }
}

TEST_F(DrawCallBatcherTest, PendingValuesAreAppliedOnceBeforeTheNextDraw)
{
    DrawRecordingRenderer& a = Make("a");
    DrawCallBatcher batcher;
    Add(batcher, a, m_PassA);
    EXPECT_TRUE(m_Device.appliedBlockSizes.empty());

    batcher.GetPendingProperties().SetVector(GetPropertyNameID("_PendingTest"), Vector4f(1, 2, 3, 4));
    Add(batcher, a, m_PassA);
    Add(batcher, a, m_PassA);
    // One vector makes 4 values. The first Add after setting it applies and empties the block, so
    // the second finds nothing to apply.
    EXPECT_EQ((std::vector<int>{4}), m_Device.appliedBlockSizes);
    EXPECT_EQ(0, batcher.GetPendingProperties().GetValueCount());

    batcher.GetPendingProperties().SetFloat(GetPropertyNameID("_PendingTest2"), 1.0f);
    batcher.DrawSingle(a, a.Transform(), 0, m_PassA);
    // DrawSingle applies pending values as well; the float adds a block of 1.
    EXPECT_EQ((std::vector<int>{4, 1}), m_Device.appliedBlockSizes);
    batcher.Flush();
}

TEST_F(DrawCallBatcherTest, LODFadeStateSetsTheDeviceFadeAndOneFadeKeyword)
{
    enum
    {
        // Keyword indices, used directly on the keyword set.
        kPercentage = 29,
        kCrossfade = 30
    };
    const struct
    {
        float fade;
        bool percentage;
        bool crossfade;
    } cases[] = {{0.25f, false, true}, {-0.75f, true, false}, {0.0f, false, false}};
    GlobalShaderState global;
    // Both start enabled, so the first row shows that setting one fade keyword also clears the
    // other.
    global.m_Keywords.Enable(kPercentage);
    global.m_Keywords.Enable(kCrossfade);
    // The state carries over from row to row. A positive fade selects the crossfade keyword and a
    // negative one the percentage keyword; zero clears both.
    for (const auto& test : cases)
    {
        SetLODFadeState(m_Device, global, test.fade);
        EXPECT_EQ(test.percentage, global.m_Keywords.IsEnabled(kPercentage)) << test.fade;
        EXPECT_EQ(test.crossfade, global.m_Keywords.IsEnabled(kCrossfade)) << test.fade;
        // The device gets the magnitude, so -0.75 arrives as 0.75 and the sign survives only in
        // the keyword.
        EXPECT_EQ(std::fabs(test.fade), m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade).x);
    }
}

TEST_F(DrawCallBatcherTest, MirroredCullingFlipsTheSignOfTheWorldTransformParameters)
{
    int index = -1;
    ASSERT_TRUE(IsBuiltinVector("orvix_WorldTransformParams", &index));
    // Filled with 7 to show that just w is written: -1 when mirrored, 1 when not.
    m_Device.GetBuiltinParamValues().SetVectorParam(index, Vector4f(7, 7, 7, 0));
    SetMirroredCulling(m_Device, true);
    EXPECT_EQ(Vector4f(7, 7, 7, -1), m_Device.GetBuiltinParamValues().GetVectorParam(index));
    SetMirroredCulling(m_Device, false);
    EXPECT_EQ(Vector4f(7, 7, 7, 1), m_Device.GetBuiltinParamValues().GetVectorParam(index));
}

// Positive fades compare by truncated sixteenths: 0.50 and 0.55 give 8 and 8.8, both step 8, but
// 0.57 gives 9.12, step 9. Negative fades compare within a small tolerance, which 0.0000005 meets
// and 0.0001 does not. Zero is a class of its own, so 0 and 0.01 differ although both fall in step
// 0.
TEST(DrawState, LODFadesCompareBySignClassSixteenthsAndTolerance)
{
    const struct
    {
        float a;
        float b;
        bool differ;
    } cases[] = {
        {0.50f, 0.55f, false},  {0.50f, 0.57f, true},      {-0.5f, -0.5000005f, false}, {-0.5f, -0.5001f, true},
        {0.0f, -0.0f, false},   {0.0f, 0.01f, true},       {-0.01f, 0.01f, true},       {0.99f, 0.95f, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.differ, LODFadesDiffer(test.a, test.b)) << test.a << " vs " << test.b;
}

TEST(DrawState, EveryFieldButAnEqualFadeMakesStatesDiffer)
{
    // Only the addresses matter: the states compare pointers, so plain integers can stand in for
    // materials and shaders. They must not be dereferenced.
    int materials[2];
    int shaders[2];
    DrawState base;
    base.material = reinterpret_cast<const Orvix::Material*>(&materials[0]);
    base.shader = reinterpret_cast<const Shader*>(&shaders[0]);
    base.propertyBlockID = 5;
    base.subShader = 1;
    base.lightmapIndex = 0xFFFFFFFFu;
    base.lodFade = 0.5f;

    EXPECT_FALSE(DrawStateDiffers(base, base));
    DrawState changed = base;
    // 0.5 and 0.52 both fall in sixteenth 8 (8 and 8.32), so the states still count as equal.
    changed.lodFade = 0.52f;
    EXPECT_FALSE(DrawStateDiffers(base, changed));

    // Each edit changes one field. The subshader 0x8001 differs from 1 only in bit 15, and the
    // lightmap index only in its low 16 bits, so a comparison that dropped those bits would fail
    // here.
    const std::vector<void (*)(DrawState&, const void*)> edits = {
        [](DrawState& s, const void* other) { s.material = static_cast<const Orvix::Material*>(other); },
        [](DrawState& s, const void* other) { s.shader = static_cast<const Shader*>(other); },
        [](DrawState& s, const void*) { s.propertyBlockID = 6; },
        [](DrawState& s, const void*) { s.subShader = 0x8001; },
        [](DrawState& s, const void*) { s.lightmapIndex = 0xFFFF0000u; },
        [](DrawState& s, const void*) { s.lodFade = -0.5f; },
    };
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        // Restarted from base, so that one edit alone has to make the difference.
        changed = base;
        // The material edit needs another material address; the shader edit uses the other one,
        // and the remaining edits ignore it.
        edits[i](changed, i == 0 ? static_cast<const void*>(&materials[1]) : &shaders[1]);
        EXPECT_TRUE(DrawStateDiffers(base, changed)) << "edit " << i;
    }
}

TEST(DrawState, PropertyBlocksHoldingEqualValuesShareAnIdentity)
{
    std::vector<std::string> log;
    DrawRecordingRenderer none("none", &log);
    DrawRecordingRenderer empty("empty", &log);
    // An empty block gets identity 0, the same as no block at all, even after hashing.
    empty.MakePropertyBlock().ComputeHash();
    const auto withColor = [&](const char* name, float red)
    {
        auto renderer = std::make_unique<DrawRecordingRenderer>(name, &log, kRendererSprite);
        ShaderPropertyBlock& block = renderer->MakePropertyBlock();
        block.SetVector(GetPropertyNameID("_RendererColor"), Vector4f(red, 1, 1, 1));
        // Hashed after the value is set, so that the hash covers it.
        block.ComputeHash();
        return renderer;
    };
    const auto first = withColor("first", 0.5f);
    const auto second = withColor("second", 0.5f);
    const auto other = withColor("other", 0.25f);

    EXPECT_EQ(0u, GetPropertyBlockID(none));
    EXPECT_EQ(0u, GetPropertyBlockID(empty));
    EXPECT_NE(0u, GetPropertyBlockID(*first));
    // Two separate blocks with the same contents, so the identity comes from the values and not
    // from the address.
    EXPECT_EQ(GetPropertyBlockID(*first), GetPropertyBlockID(*second));
    EXPECT_NE(GetPropertyBlockID(*first), GetPropertyBlockID(*other));
}
