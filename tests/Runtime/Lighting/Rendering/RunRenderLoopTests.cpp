// A render-loop run: what it leaves behind (the cull let go, the wireframe
// state back), the deferred paths' forward leftovers with the scene fog, and
// the forward objects' share of the depth textures.
#include "Runtime/Lighting/Rendering/RenderLoop.h"

#include "RenderLoopTestSupport.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs whole render loops, and also the leftovers and depth-texture steps by themselves, and
// checks what they leave on the loop, the device and the render settings. The evidence comes from
// the test device, which records wireframe calls, bound targets and the fog state at each binding,
// and from the console text, in which Occurrences counts a message. Those records grow from call
// to call, so a test clears the ones it reads before the step it checks. OneObject supplies a
// ready list to the steps that take one directly.
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search resumes one character after the last hit, so overlapping matches count too:
    // \"aa\" is found twice in \"aaa\".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class RunRenderLoopTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it starts the object model and sets the device before the shader and
        // material are made.
        RenderLoopTest::SetUp();
        m_Material = MakeMaterial(TaggedShader("Obj/Geometry", "\"Queue\"=\"Geometry\""));
    }

    // A created temporary texture with a depth buffer.
    RenderTexture& DepthTexture()
    {
        // The tests do not release this texture themselves; TearDown does so with the pool's
        // ReleaseAll.
        RenderTexture* texture = GetTempRenderTexturePool()->Acquire(
            16, 16, kDepthFormat24, kRTFormatDefault, 0, kRTReadWriteDefault, 1);
        // The call inside the check also does the creating, so it cannot be dropped as a mere
        // assertion.
        EXPECT_TRUE(texture->Create());
        return *texture;
    }
    // The opaque list of one visible renderer, detached from the loop.
    dynamic_array<QueuedRenderObject> OneObject()
    {
        AddVisible({m_Material});
        dynamic_array<QueuedRenderObject> objects(kMemTempAlloc);
        // The assignment copies the entries, so a later Prepare that empties the loop's list
        // leaves them alone. Their node pointers still lead into m_Output.
        objects = BuildLists().opaqueObjects;
        return objects;
    }

    Orvix::Material* m_Material = nullptr;
};
} // namespace

TEST_F(RunRenderLoopTest, ARunLetsGoOfTheCullAndRestoresTheWireframeState)
{
    AddVisible({m_Material});
    RenderLoop& loop = *m_Camera->GetRenderLoop();
    // Set on the field, not through SetWireframe, so it is not recorded as a call. True differs
    // from the default, which makes a missing restore visible.
    m_LoopDevice.wireframe = true;
    // The four paths share one loop and one cull, so a size of 1 each time also shows that the
    // previous run's entries are gone.
    for (int path : {kRenderPathVertexLit, kRenderPathForward, kRenderPathDeferredLighting,
                     kRenderPathDeferredShading})
    {
        m_LoopDevice.wireframeCalls.clear();
        RunRenderLoop(loop, path, m_Output, &m_Camera->GetShadowMapCache(), false);
        EXPECT_EQ(loop.opaqueObjects.size(), 1u) << path;
        EXPECT_EQ(loop.cullingOutput, nullptr) << path;
        EXPECT_EQ(loop.shadowCullData, nullptr) << path;
        EXPECT_EQ(loop.shadowMapCache, nullptr) << path;
        // Stops the test here if nothing was recorded, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(m_LoopDevice.wireframeCalls.empty()) << path;
        EXPECT_TRUE(m_LoopDevice.wireframeCalls.back()) << path;
        EXPECT_EQ(loop.queueRange[0], 2501) << "the transparent range last";
        EXPECT_EQ(loop.queueRange[1], 5000);
    }
}

TEST_F(RunRenderLoopTest, AVertexLitCameraDrawsBothListsWithTheVertexLitPass)
{
    // Subshader 0 is forward, 1 vertex-lit: the pass that took an object
    // writes its choice back into the list entry.
    const std::string tags = "Tags { \"Queue\"=\"Transparent\" } ";
    // Both subshaders carry the Transparent queue, so the object lands in the transparent list
    // whichever one a path picks.
    Orvix::Material* both = MakeMaterial(MakeShader(
        "Shader \"Obj/Both\" { SubShader { " + tags + TestPass("Tags { \"LightMode\"=\"ForwardBase\" }") +
        " } SubShader { " + tags + TestPass("Tags { \"LightMode\"=\"Vertex\" }") + " } }"));
    AddVisible({both});
    RenderLoop& loop = *m_Camera->GetRenderLoop();
    for (const int path : {kRenderPathVertexLit, kRenderPathForward})
    {
        // Lets a once-only message appear again, so that a warning in the first run cannot hide
        // one in the second.
        ClearLogMessagesOnce();
        RunRenderLoop(loop, path, m_Output, nullptr, false);
        ASSERT_EQ(1u, loop.transparentObjects.size()) << path;
        // The mask keeps just the part of the field that holds the subshader: 1 for the vertex-lit
        // path and 0 for the forward path.
        EXPECT_EQ(path == kRenderPathVertexLit ? 1 : 0, loop.transparentObjects[0].subShader & kQueuedNoSubShader)
            << path;
        EXPECT_EQ(Occurrences(Console(), "vertex-lit rendering path is not available"), 0);
    }
}

TEST_F(RunRenderLoopTest, PathsWithoutAPassSayItOnce)
{
    ClearLogMessagesOnce();
    AddVisible({m_Material});
    RenderLoop& loop = *m_Camera->GetRenderLoop();
    RunRenderLoop(loop, kRenderPathDeferredShading, m_Output, nullptr, false);
    RunRenderLoop(loop, kRenderPathDeferredShading, m_Output, nullptr, false);
    EXPECT_EQ(Occurrences(Console(), "The deferred shading path is not available"), 1) << Console();

    // With the device's deferred shading the path runs and says nothing.
    ClearLogMessagesOnce();
    // The caps are global, so the flag is set for this one run and put back before anything is
    // checked.
    GetDeviceCaps().supportsRenderingPath3 = true;
    RunRenderLoop(loop, kRenderPathDeferredShading, m_Output, nullptr, false);
    GetDeviceCaps().supportsRenderingPath3 = false;
    // The first message is still in the console, so a count of 1 here means that this run added
    // none.
    EXPECT_EQ(Occurrences(Console(), "The deferred shading path is not available"), 1) << Console();
}

TEST_F(RunRenderLoopTest, DeferredShadingLeftoversDrawWithoutFogWhichComesBackAfterwards)
{
    struct Case
    {
        int path;
        bool fogBefore;
        bool fogWhileDrawing;
    };
    // Deferred shading turns fog off while it draws and must not turn it on afterwards if it was
    // off before. Deferred lighting leaves fog as it is.
    const Case cases[] = {{kRenderPathDeferredShading, true, false},
                          {kRenderPathDeferredShading, false, false},
                          {kRenderPathDeferredLighting, true, true}};
    // Leftovers skip the depth texture: the depth-normals one shows the fog
    // as it was while they were drawn.
    m_Camera->SetDepthTextureMode(2);
    // Building this list also prepares the camera's loop, which the calls below use without
    // preparing it again.
    dynamic_array<QueuedRenderObject> leftovers = OneObject();
    RenderTexture& depth = DepthTexture();
    RenderTexture& depthNormals = DepthTexture();
    RenderLoop& loop = *m_Camera->GetRenderLoop();
    for (const Case& c : cases)
    {
        m_Settings->SetUseFog(c.fogBefore);
        m_LoopDevice.fogAtTargets.clear();
        RenderForwardOpaqueLeftovers(c.path, loop, m_Output, true, &depth, &depthNormals,
                                     leftovers);
        ASSERT_FALSE(m_LoopDevice.fogAtTargets.empty()) << c.path << " " << c.fogBefore;
        // The first binding is the telling one, as it happens while the fog is still switched for
        // the leftovers.
        EXPECT_EQ(m_LoopDevice.fogAtTargets.front(), c.fogWhileDrawing)
            << c.path << " " << c.fogBefore;
        EXPECT_EQ(m_Settings->GetUseFog(), c.fogBefore) << c.path << " " << c.fogBefore;
    }

    m_LoopDevice.fogAtTargets.clear();
    dynamic_array<QueuedRenderObject> none(kMemTempAlloc);
    // An empty list has to return before it binds a target, even with a depth texture at hand.
    RenderForwardOpaqueLeftovers(kRenderPathDeferredShading, loop, m_Output, true, &depth, nullptr,
                                 none);
    EXPECT_TRUE(m_LoopDevice.fogAtTargets.empty());
}

TEST_F(RunRenderLoopTest, ForwardObjectsReachTheDepthTextureOnlyWhenTheCameraAsksForDepth)
{
    dynamic_array<QueuedRenderObject> objects = OneObject();
    dynamic_array<QueuedRenderObject> none(kMemTempAlloc);
    RenderTexture& depth = DepthTexture();
    GlobalShaderState& global = GetGlobalShaderState();
    struct Case
    {
        std::uint32_t depthMode;
        bool whole;
        bool skipDepth;
        bool hasObjects;
        bool bound;
    };
    // Each of the first four cases breaks one condition: no depth asked for, mode 2 in place of 1,
    // depth skipped, or an empty list. The last two meet them all and differ in whole.
    const Case cases[] = {{0, true, false, true, false}, {2, true, false, true, false},
                          {1, true, true, true, false},  {1, true, false, false, false},
                          {1, true, false, true, true},  {1, false, false, true, true}};
    for (const Case& c : cases)
    {
        m_Camera->SetDepthTextureMode(c.depthMode);
        m_LoopDevice.boundTargets.clear();
        AddForwardObjectsToDepthTextures(*m_Camera, &depth, nullptr, c.hasObjects ? objects : none,
                                         nullptr, -1, c.whole, c.skipDepth, true, global);
        SCOPED_TRACE(testing::Message() << c.depthMode << c.whole << c.skipDepth << c.hasObjects);
        ASSERT_EQ(!m_LoopDevice.boundTargets.empty(), c.bound);
        // An unbound case has no front() to look at.
        if (!c.bound)
            continue;
        EXPECT_EQ(m_LoopDevice.boundTargets.front().color[0], depth.GetColorSurface());
        // Colour goes to the depth texture in both cases. With whole set its own depth surface is
        // used; otherwise the objects are tested against the depth the camera's target already
        // has.
        EXPECT_EQ(m_LoopDevice.boundTargets.front().depth,
                  c.whole ? depth.GetDepthSurface() : m_Camera->GetTargetDepthSurface());
    }

    m_Camera->SetDepthTextureMode(1);
    m_LoopDevice.boundTargets.clear();
    // Every other condition for drawing is met here, so the null texture alone is what stops it.
    AddForwardObjectsToDepthTextures(*m_Camera, nullptr, nullptr, objects, nullptr, -1, true, false,
                                     true, global);
    EXPECT_TRUE(m_LoopDevice.boundTargets.empty()) << "no depth texture, nothing to add to";
}
