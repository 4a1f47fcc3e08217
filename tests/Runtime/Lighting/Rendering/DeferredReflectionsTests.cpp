// Deferred shading's reflections on the recording device: the reflection
// buffer's format, name and slot, the default reflection drawn opaquely
// between events 21 and 22, the probes' order, their shader values and
// boxes, how each box is drawn for the clip planes it reaches, the two
// warnings, and adding the buffer to the lighting target.
#include "DeferredTestSupport.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/DeferredReflections.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/DeferredReflectionsShader.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// The hooks are plain functions and cannot carry the fixture, so they reach its log through this
// pointer. It is set only between SetUp and TearDown; while it is null both hooks do nothing.
std::vector<std::string>* s_Log = nullptr;

void LogEvent(Camera&, CameraEvent event)
{
    if (s_Log != nullptr)
        s_Log->push_back("event " + std::to_string(static_cast<int>(event)));
}

// Writes warnings into the same log as the camera events, so one comparison checks both what was
// reported and in which order. Messages of other kinds are dropped and cannot upset that
// comparison.
void LogMessage(const char* message, std::string&, std::string&, int, std::string&, int&, int mode,
                std::int32_t)
{
    if (s_Log != nullptr && mode == kLogModeWarning)
        s_Log->push_back(std::string("warning ") + message);
}

// What one draw saw: its shape, states and the values it was drawn with.
struct ReflectionDraw
{
    DeferredTestDevice::Draw draw;
    Vector4f boxMin;
    Vector4f probePosition;
    // Its w component carries the probe's blend distance.
    Vector4f secondProbePosition;
    // -1 means not recorded; 0 is what a draw shows when no texture is assigned.
    TextureID cube = -1;
    // The two factors stay at -1 when no material was known at the time of the draw.
    float srcBlend = -1.0f;
    float dstBlend = -1.0f;
    float lightAsQuad = -1.0f;
};

// Runs the reflections pass on the recording device. Each draw calls Record, which stores the
// shader values of that moment in m_Draws, while events and warnings go to m_Log. A test picks the
// shader with UseReflectionsShader, adds probes, calls Render and then compares the two lists.
class DeferredReflectionsTest : public DeferredTest
{
protected:
    void SetUp() override
    {
        DeferredTest::SetUp();
        // The capabilities are set before the camera is switched to path 3 below, since they say
        // whether the device can render that path.
        GetDeviceCaps().supportsRenderingPath3 = true;
        GetDeviceCaps().hasDeferredShadingHDR = true;
        m_SavedHooks = GetCameraRenderHooks();
        CameraRenderHooks hooks = m_SavedHooks;
        hooks.executeCommandBuffers = &LogEvent;
        SetCameraRenderHooks(hooks);
        // The log is connected before the message hook goes in, so that warnings from the rest of
        // SetUp are kept too.
        s_Log = &m_Log;
        SetLogMessageHook(&LogMessage);
        if (GetReflectionProbeManager() == nullptr)
        {
            CreateReflectionProbeManager();
            m_MadeManager = true;
        }
        m_Camera->SetRenderingPath(3);
        m_Loop = m_Camera->GetRenderLoop();
        // The loop is prepared after the path has been set, and the context then hands this same
        // loop to the functions under test.
        RenderLoop::Prepare(*m_Loop, false, false);
        m_Context.loop = m_Loop;
        m_Target = GetTempRenderTexturePool()->Acquire(64, 64, kDepthFormat24, kRTFormatARGB32, 0,
                                                       kRTReadWriteDefault, 1);
        // Record reads the last entry of the device's draws, so the device has to append the draw
        // before it calls this. It is installed last, which keeps draws made during set-up out of
        // m_Draws.
        m_Deferred.onDraw = [this] { Record(); };
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it is removed before anything else is taken
        // apart.
        m_Deferred.onDraw = nullptr;
        // Goes through all probes made by AddProbe, including those a test has already removed
        // itself. They leave the manager before it can be destroyed.
        for (const auto& probe : m_Probes)
            GetReflectionProbeManager()->RemoveProbe(*probe);
        if (m_MadeManager)
            DestroyReflectionProbeManager();
        // The hook is removed before s_Log is cleared, and the base class, which owns the device
        // and the camera, is torn down last.
        SetLogMessageHook(nullptr);
        s_Log = nullptr;
        SetCameraRenderHooks(m_SavedHooks);
        DeferredTest::TearDown();
    }

    // The reflections shader of the graphics settings, with passCount passes.
    Orvix::Material* UseReflectionsShader(int passCount)
    {
        // The number of passes matters: drawing the default and the probes is one pass, and
        // ApplyDeferredReflections needs a second one.
        std::string passes;
        for (int i = 0; i < passCount; ++i)
            passes += LitPass("") + " ";
        // Both blend properties start at 7, a value no test expects, so a matching factor must
        // have been set by the code under test.
        Shader* shader =
            Drawable("Shader \"Tests/Reflections\" { Properties { _SrcBlend (\"S\", Float) = 7 "
                     "_DstBlend (\"D\", Float) = 7 } SubShader { " +
                     passes + "} }");
        // The material is made from the shader named in the settings, so the shader is set first.
        // Keeping the material in m_Material lets Record read its blend factors.
        GetGraphicsSettings()->m_DeferredReflections.m_Shader.instanceID = shader->GetInstanceID();
        m_Material = GetDeferredReflectionsMaterial();
        return m_Material;
    }

    // Adds a probe with a cubic box and returns it, so that a test can go on changing it before it
    // renders.
    ReflectionProbe& AddProbe(const Vector3f& position, float boxSize, int importance,
                              float blendDistance)
    {
        // Each probe is allocated separately, so its address and the returned reference stay valid
        // when the vector grows.
        m_Probes.push_back(std::make_unique<ReflectionProbe>());
        ReflectionProbe& probe = *m_Probes.back();
        probe.position = position;
        probe.boxSize = Vector3f(boxSize, boxSize, boxSize);
        probe.importance = importance;
        probe.blendDistance = blendDistance;
        GetReflectionProbeManager()->AddProbe(probe);
        return probe;
    }

    // Runs the pass once with a fresh draw list. The result is null when the pass gave no buffer;
    // otherwise the texture belongs to the pool, and a test that renders repeatedly can release it
    // there.
    RenderTexture* Render()
    {
        m_Draws.clear();
        RenderTexture* buffer = nullptr;
        RenderDeferredReflections(m_Context, m_Target, buffer);
        return buffer;
    }

    // Reads a built-in vector from the device as it is now. The name has to be one that
    // IsBuiltinVector knows, because the index comes from that lookup.
    static Vector4f Builtin(const char* name)
    {
        int index = -1;
        IsBuiltinVector(name, &index);
        return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
    }
    // Gives -1 when the global sheet has no such property, so a value that was never sent cannot
    // pass for 0 or 1.
    static float SheetFloat(const char* name)
    {
        const Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
        const int offset = sheet.FindFloat(Glintform::FastPropertyName{GetPropertyNameID(name)});
        return offset >= 0 ? sheet.GetFloatAt(offset) : -1.0f;
    }
    // Copies the values at once, because the default fill, the marks and the boxes reuse the same
    // shader parameters and the next draw may overwrite them.
    void Record()
    {
        ReflectionDraw draw;
        draw.draw = m_Deferred.draws.back();
        draw.boxMin = Builtin("orvix_SpecCube0_BoxMin");
        draw.probePosition = Builtin("orvix_SpecCube0_ProbePosition");
        draw.secondProbePosition = Builtin("orvix_SpecCube1_ProbePosition");
        int cubeSlot = -1;
        IsBuiltinTexture("orvix_SpecCube0", &cubeSlot);
        draw.cube =
            GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(cubeSlot).assignedTextureID;
        // Without a UseReflectionsShader call there is no material to ask, and the factors keep
        // their -1.
        if (m_Material != nullptr)
        {
            draw.srcBlend = m_Material->GetFloat(GetPropertyNameID("_SrcBlend"));
            draw.dstBlend = m_Material->GetFloat(GetPropertyNameID("_DstBlend"));
        }
        draw.lightAsQuad = SheetFloat("_LightAsQuad");
        m_Draws.push_back(draw);
    }

    CameraRenderHooks m_SavedHooks;
    RenderLoop* m_Loop = nullptr;
    DeferredPassContext m_Context;
    RenderTexture* m_Target = nullptr;
    Orvix::Material* m_Material = nullptr;
    // True only when SetUp made the manager, so that TearDown leaves an existing one alone.
    bool m_MadeManager = false;
    std::vector<std::unique_ptr<ReflectionProbe>> m_Probes;
    std::vector<std::string> m_Log;
    std::vector<ReflectionDraw> m_Draws;
};

// Six faces of two triangles with three indices each.
constexpr int kCubeIndices = 36;
// The recording device's text for a draw of the unit cube, which tells it from a "quad".
const std::string kCubeDraw = "mesh:" + std::to_string(kCubeIndices);
} // namespace

TEST_F(DeferredReflectionsTest, WithoutProbesTheBufferHoldsTheDefaultReflectionDrawnOpaquely)
{
    UseReflectionsShader(2);
    RenderTexture* buffer = Render();

    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ("Deferred Reflections", std::string(buffer->GetName()));
    // The buffer is also filed with the render loop under its slot, where later passes can find
    // it.
    EXPECT_EQ(buffer, RenderLoop::GetTemporaryTexture(*m_Loop, kDeferredReflectionsSlot));
    ASSERT_FALSE(m_Deferred.clears.empty());
    EXPECT_EQ(kGfxClearColor, m_Deferred.clears.back().flags);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), m_Deferred.clears.back().color);
    // The whole log is compared, so this also shows that no warning was given.
    EXPECT_EQ((std::vector<std::string>{"event 21", "event 22"}), m_Log);

    ASSERT_EQ(1u, m_Draws.size());
    const ReflectionDraw& fill = m_Draws[0];
    EXPECT_EQ("quad", fill.draw.what);
    // Factors 1 and 0 keep the source and drop what was there, so the default replaces the cleared
    // buffer instead of blending with it.
    EXPECT_EQ(1.0f, fill.srcBlend);
    EXPECT_EQ(0.0f, fill.dstBlend);
    EXPECT_EQ(1.0f, fill.lightAsQuad);
    // The fill has to reach every pixel, so it neither tests depth nor uses the stencil, and it
    // leaves the depth buffer unchanged.
    EXPECT_EQ(kFuncAlways, fill.draw.depth.depthFunc);
    EXPECT_EQ(0, fill.draw.depth.depthWrite);
    EXPECT_EQ(0, fill.draw.stencil.state.stencilEnable);
    // The default reflection has no box. A minimum of minus infinity stands for one without
    // limits.
    EXPECT_TRUE(std::isinf(fill.boxMin.x) && fill.boxMin.x < 0.0f);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), fill.secondProbePosition);
    // Over the whole viewport.
    ASSERT_EQ(4u, fill.draw.quad.size());
    // Corners 0 and 2 are opposite each other, so the two together fix the whole quad.
    EXPECT_EQ(Vector3f(0, 0, 0), fill.draw.quad[0]);
    EXPECT_EQ(Vector3f(1, 1, 0), fill.draw.quad[2]);
    // The stencil is left off.
    ASSERT_FALSE(m_Deferred.stencils.empty());
    // This looks at the last state set on the device and not at the state of a draw: the pass has
    // to switch the stencil off again for whatever is drawn next.
    EXPECT_EQ(0, m_Deferred.stencils.back().state.stencilEnable);
    EXPECT_EQ(0, m_Deferred.stencils.back().reference);
}

TEST_F(DeferredReflectionsTest, TheBufferFormatFollowsHDRAndWhatTheDeviceRenders)
{
    struct Case
    {
        bool hdr;
        bool half;
        bool tenBit;
        int format;
    };
    // The first row shows that support for half floats does not matter without HDR, where the
    // choice is only between ten and eight bits. The last two show that HDR takes half floats with
    // or without ten-bit support.
    const Case cases[] = {
        {false, true, false, kRTFormatARGB32},
        {false, true, true, kRTFormatColor1010102},
        {true, true, true, kRTFormatARGBHalf},
        {true, true, false, kRTFormatARGBHalf},
    };
    UseReflectionsShader(2);
    for (const Case& c : cases)
    {
        DeviceCaps& caps = GetDeviceCaps();
        // The capabilities are set anew for each case, so no case depends on the one before.
        caps.renderTextureFormatSupported[kRTFormatARGBHalf] = c.half;
        caps.renderTextureFormatSupported[kRTFormatColor1010102] = c.tenBit;
        m_Camera->SetHDR(c.hdr);
        // SetHDR is followed by a new camera set-up, and the next line makes sure the change has
        // taken effect before the format is judged.
        m_Camera->SetupRenderDefault(GetGlobalShaderState(), 0);
        ASSERT_EQ(c.hdr, m_Camera->IsRenderingHDR());
        RenderTexture* buffer = Render();
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.format, buffer->GetColorFormat()) << c.hdr << c.half << c.tenBit;
        // Returned to the pool in each round, so the buffers of earlier cases do not stay in use.
        GetTempRenderTexturePool()->Release(buffer);
    }
}

TEST_F(DeferredReflectionsTest, ProbesGoLeastImportantFirstAndTheLargerOfEqualsFirst)
{
    UseReflectionsShader(2);
    // Added in an order that differs from the expected one, so keeping the order of insertion
    // would fail. The probe at 20 is the most important and goes last; of the two with importance
    // 1, the box of side 4 at z 40 goes before the one of side 2 at z 30.
    AddProbe(Vector3f(0, 0, 20), 2.0f, 2, 1.0f);
    AddProbe(Vector3f(0, 0, 30), 2.0f, 1, 1.0f);
    AddProbe(Vector3f(0, 0, 40), 4.0f, 1, 1.0f);
    Render();

    // The default fill, then a mark (inverting where the depth test fails)
    // and a box per probe.
    constexpr int kInvert = 5;
    std::vector<float> order;
    // Leaves out the default fill and the marks, so each probe appears once. Their z positions
    // differ and serve as names.
    for (const ReflectionDraw& draw : m_Draws)
        if (draw.draw.what != "quad" && draw.draw.stencil.state.stencilZFailOpFront != kInvert)
            order.push_back(draw.probePosition.z);
    EXPECT_EQ((std::vector<float>{40, 30, 20}), order);
    // Starts at 1 to skip the default fill, which is drawn opaquely. The marks are checked along
    // with the boxes.
    for (std::size_t i = 1; i < m_Draws.size(); ++i)
    {
        EXPECT_EQ(5.0f, m_Draws[i].srcBlend) << i;
        EXPECT_EQ(10.0f, m_Draws[i].dstBlend) << i;
    }

    // The order itself; a missing probe is importance 1, size 0.
    ReflectionProbe small, large, important;
    small.boxSize = Vector3f(1, 1, 1);
    // The negative side checks that a box is ranked by the amount of its size and not by its sign;
    // a signed product of -27 would rank it below the small one.
    large.boxSize = Vector3f(-3, 3, 3);
    important.importance = 2;
    EXPECT_TRUE(CompareProbesForDeferred(&large, &small));
    EXPECT_FALSE(CompareProbesForDeferred(&small, &large));
    EXPECT_TRUE(CompareProbesForDeferred(&small, &important));
    // With equal importance, size 1 goes before the size 0 of a missing probe. In the next line
    // importance decides instead, 1 before 2.
    EXPECT_TRUE(CompareProbesForDeferred(&small, nullptr));
    EXPECT_TRUE(CompareProbesForDeferred(nullptr, &important));
    // A probe must not go before itself, since sorting needs a strict order.
    EXPECT_FALSE(CompareProbesForDeferred(&small, &small));
}

TEST_F(DeferredReflectionsTest, EachBoxIsGrownByItsBlendDistanceAndZeroIsSentAsAThousandth)
{
    UseReflectionsShader(2);
    const auto newCube = []
    {
        return static_cast<Cubemap*>(Object::CreateByClassID(Cubemap::kClassID, kInstanceIDNone,
                                                             kMemTexture, kCreateObjectDefault));
    };
    Cubemap* sky = newCube();
    Cubemap* cube = newCube();
    // The checks below tell the cubes apart by their texture IDs, so they would mean nothing if
    // the IDs were equal.
    ASSERT_NE(sky->GetTextureID(), cube->GetTextureID());
    GetReflectionProbeManager()->SetDefaultReflection(sky->GetInstanceID(), 1.0f);
    // The first round has no blend distance and expects the small substitute; the second has one
    // that is sent unchanged.
    for (const auto& [blend, sent] : {std::pair{0.0f, 0.001f}, std::pair{0.5f, 0.5f}})
    {
        ReflectionProbe& probe = AddProbe(Vector3f(1, 2, 20), 2.0f, 1, blend);
        // Set after AddProbe, so the pass has to use the probe as it is when Render runs.
        probe.boxOffset = Vector3f(0, 1, 0);
        probe.boxProjection = true;
        // The first has a texture, the second's does not resolve.
        probe.mode = kReflectionProbeCustom;
        // In the second round the texture cannot be found, and the box is then expected to be
        // drawn with texture 0 and not with the default reflection's cube.
        probe.customTexture = blend == 0.0f ? cube->GetInstanceID() : kInstanceIDNone;
        Render();
        // The default fill, the mark and the box itself.
        ASSERT_EQ(3u, m_Draws.size()) << blend;
        EXPECT_EQ(sky->GetTextureID(), m_Draws[0].cube) << "the default reflection's own";
        const ReflectionDraw& box = m_Draws.back();
        EXPECT_EQ(blend == 0.0f ? cube->GetTextureID() : 0, box.cube) << blend;
        EXPECT_EQ(Vector4f(0, 0, 0, sent), box.secondProbePosition) << blend;
        // Position (1, 2, 20) plus offset (0, 1, 0) less half the size of 2 gives (0, 2, 19).
        EXPECT_EQ(Vector4f(0, 2, 19, 1), box.boxMin) << "the box itself, not grown";
        EXPECT_EQ(Vector4f(1, 2, 20, 1), box.probePosition)
            << "the probe's position, box projection on";
        // The unit cube scaled to the grown box around the offset centre.
        const Matrix4x4f& world = box.draw.world;
        // The blend distance is added on both sides, so 0.5 makes the side 3. With 0 the side has
        // to stay exactly 2: the thousandth goes to the shader only and does not grow the box.
        // Elements 0 and 10 are the scales along x and z.
        EXPECT_FLOAT_EQ(2.0f + 2.0f * blend, world.m_Data[0]) << blend;
        EXPECT_FLOAT_EQ(2.0f + 2.0f * blend, world.m_Data[10]) << blend;
        EXPECT_EQ(Vector3f(1, 3, 20),
                  Vector3f(world.m_Data[12], world.m_Data[13], world.m_Data[14]))
            << blend;
        // The next round expects three draws again, so this probe must not be among them.
        GetReflectionProbeManager()->RemoveProbe(probe);
    }
    // The manager lets go of the sky cube before the cube is destroyed.
    GetReflectionProbeManager()->SetDefaultReflection(kInstanceIDNone, 1.0f);
    // Their device names go back while the device is there.
    DestroyObjectNow(sky);
    DestroyObjectNow(cube);
}

TEST_F(DeferredReflectionsTest, TheClipPlanesABoxReachesChooseHowItIsDrawn)
{
    UseReflectionsShader(2);
    struct Case
    {
        const char* name;
        Vector3f position;
        float boxSize;
        // Draws after the default fill.
        std::vector<std::string> shapes;
        // Whether the box is preceded by a draw that marks the stencil; that needs a box clear of
        // both planes.
        bool marked;
        int cull;
        int depthFunc;
        float asQuad;
    };
    // The camera sits at the origin looking down +z, near 0.3, far 1000.
    const Case cases[] = {
        {"between the planes",
         Vector3f(0, 0, 20),
         2.0f,
         {kCubeDraw, kCubeDraw},
         true,
         kCullBack,
         4,
         0.0f},
        {"reaching the near plane only",
         Vector3f(0, 0, 1),
         2.0f,
         {kCubeDraw},
         false,
         kCullFront,
         5,
         0.0f},
        {"reaching the far plane only",
         Vector3f(0, 0, 998),
         2.0f,
         {kCubeDraw},
         false,
         kCullBack,
         4,
         0.0f},
        {"reaching both planes",
         Vector3f(0, 0, 0),
         3000.0f,
         {"quad"},
         false,
         kCullBack,
         kFuncAlways,
         1.0f},
    };
    for (const Case& c : cases)
    {
        // The blend distance of 1 grows the box on every side, and the grown box is what meets the
        // planes. The four cases span z 18 to 22, -1 to 3, 996 to 1000 and -1501 to 1501, against
        // planes at 0.3 and 1000. The third reaches the far plane only because of the growth,
        // since the box itself ends at 999.
        ReflectionProbe& probe = AddProbe(c.position, c.boxSize, 1, 1.0f);
        // Cleared in each round, so that the states checked below cannot be left over from the
        // case before.
        m_Deferred.raster = GfxRasterState();
        m_Deferred.depth = GfxDepthState();
        Render();
        std::vector<std::string> shapes;
        for (std::size_t i = 1; i < m_Draws.size(); ++i)
            shapes.push_back(m_Draws[i].draw.what);
        EXPECT_EQ(c.shapes, shapes) << c.name;
        // Stops here if there is no draw after the fill, since the checks below index the list.
        ASSERT_GE(m_Draws.size(), 2u) << c.name;
        const ReflectionDraw& box = m_Draws.back();
        EXPECT_EQ(c.asQuad, box.lightAsQuad) << c.name;
        // When the box reaches the near plane, its front faces may be cut away or lie behind the
        // camera, so the back faces are drawn instead.
        if (c.shapes.back() == kCubeDraw && c.cull == kCullFront)
        {
            EXPECT_EQ(kCullFront, box.draw.raster.cullMode) << c.name;
            EXPECT_EQ(5, box.draw.depth.depthFunc) << c.name;
            EXPECT_EQ(0, box.draw.depth.depthWrite) << c.name;
        }
        const GfxStencilState& stencil = box.draw.stencil.state;
        if (c.marked)
        {
            const ReflectionDraw& mark = m_Draws[1];
            // The mark may change only the 0x10 bit, and the reference 128 limits it to pixels of
            // deferred objects. The inversion turns 0x80 into 0x90 where the depth test fails.
            EXPECT_EQ(16, mark.draw.stencil.state.writeMask) << c.name;
            EXPECT_EQ(5, mark.draw.stencil.state.stencilZFailOpFront) << c.name;
            EXPECT_EQ(128, mark.draw.stencil.reference) << c.name;
            // The box needs both bits, the deferred object's 0x80 and the mark's 0x10. It may
            // write only the mark, which it clears, so a pixel goes from 0x90 back to 0x80 and is
            // ready for the next probe.
            EXPECT_EQ(0x90, stencil.readMask) << c.name;
            EXPECT_EQ(0x10, stencil.writeMask) << c.name;
            EXPECT_EQ(1, stencil.stencilPassOpFront) << c.name;
            EXPECT_EQ(1, stencil.stencilFailOpBack) << c.name;
            EXPECT_EQ(1, stencil.stencilZFailOpBack) << c.name;
            EXPECT_EQ(0x90, box.draw.stencil.reference) << c.name;
        }
        else if (c.shapes.back() == kCubeDraw)
        {
            // Without a marking draw there is no mark to look for, so only the deferred object's
            // bit is compared.
            EXPECT_EQ(0x80, stencil.readMask) << c.name;
            EXPECT_EQ(0xFF, stencil.writeMask) << c.name;
            EXPECT_EQ(0, stencil.stencilPassOpFront) << c.name;
            EXPECT_EQ(0, stencil.stencilZFailOpBack) << c.name;
            EXPECT_EQ(0x80, box.draw.stencil.reference) << c.name;
        }
        // Boxes drawn as a cube test the stencil on both sides. The quad is left out here, because
        // it is drawn without the stencil.
        if (c.shapes.back() == kCubeDraw)
        {
            EXPECT_EQ(1, stencil.stencilEnable) << c.name;
            EXPECT_EQ(3, stencil.stencilFuncFront) << c.name;
            EXPECT_EQ(3, stencil.stencilFuncBack) << c.name;
        }
        // Each case has to render its own probe alone, or the list of shapes would include the
        // earlier ones.
        GetReflectionProbeManager()->RemoveProbe(probe);
    }
}

TEST_F(DeferredReflectionsTest, AQuadProbeAfterAMarkedBoxIsNotHeldByTheBoxesStencil)
{
    // The marked box's stencil only passes pixels whose mark it has just
    // cleared; a quad drawn with it would reach none.
    UseReflectionsShader(2);
    // The lower importance puts the marked box first, so the quad that covers both planes is drawn
    // straight after it.
    AddProbe(Vector3f(0, 0, 20), 2.0f, 1, 1.0f);
    AddProbe(Vector3f(0, 0, 0), 3000.0f, 2, 1.0f);
    Render();
    // The fill, the mark, the box and the quad, so index 3 is the quad.
    ASSERT_EQ(4u, m_Draws.size());
    EXPECT_EQ("quad", m_Draws[3].draw.what);
    EXPECT_EQ(0, m_Draws[3].draw.stencil.state.stencilEnable);
}

TEST_F(DeferredReflectionsTest, WithoutMaterialOrTextureItWarnsAndGivesNoBuffer)
{
    // A probe is present, so the empty draw list below comes from the missing material and not
    // from having nothing to draw.
    AddProbe(Vector3f(0, 0, 20), 2.0f, 1, 1.0f);
    RenderTexture* buffer = Render();
    EXPECT_EQ(nullptr, buffer);
    // Only the warning is logged: the pass gives up before it reaches events 21 and 22.
    EXPECT_EQ((std::vector<std::string>{"warning Failed to create deferred reflections materials"}),
              m_Log);
    EXPECT_TRUE(m_Draws.empty());

    UseReflectionsShader(2);
    // Drops the first warning, so that the second comparison sees only its own.
    m_Log.clear();
    // A camera-sized texture without a current camera: the pool gives none.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    // Settles which format is asked for, and with it the number in the warning: without HDR the
    // ten-bit format is chosen when the device supports it.
    GetDeviceCaps().renderTextureFormatSupported[kRTFormatColor1010102] = true;
    buffer = Render();
    EXPECT_EQ(nullptr, buffer);
    // A failed attempt must not leave a texture in the slot for later passes to find.
    EXPECT_EQ(nullptr, RenderLoop::GetTemporaryTexture(*m_Loop, kDeferredReflectionsSlot));
    EXPECT_EQ((std::vector<std::string>{"warning Failed to create RenderTexture with format 8"}),
              m_Log);
    EXPECT_TRUE(m_Draws.empty());
}

TEST_F(DeferredReflectionsTest, ApplyAddsTheBufferToTheLightingTargetByHDR)
{
    RenderTexture* rt3 = GetTempRenderTexturePool()->Acquire(
        64, 64, kDepthFormatNone, kRTFormatARGB32, 0, kRTReadWriteLinear, 1);
    // No material, or one of a single pass: nothing.
    ApplyDeferredReflections(m_Context, rt3, rt3);
    // Applying uses the second pass, so a shader with a single pass has nothing to draw with.
    UseReflectionsShader(1);
    ApplyDeferredReflections(m_Context, rt3, rt3);
    EXPECT_TRUE(m_Draws.empty());

    UseReflectionsShader(2);
    RenderTexture* buffer = Render();
    for (bool hdr : {false, true})
    {
        m_Camera->SetHDR(hdr);
        // The blend factors depend on whether the camera renders in HDR, and the set-up has to run
        // again for SetHDR to count.
        m_Camera->SetupRenderDefault(GetGlobalShaderState(), 0);
        // Drops the draws from Render and from the previous round, so that only the one made by
        // applying is counted.
        m_Draws.clear();
        ApplyDeferredReflections(m_Context, buffer, rt3);
        ASSERT_EQ(1u, m_Draws.size()) << hdr;
        EXPECT_EQ("quad", m_Draws[0].draw.what);
        // With HDR, factors 1 and 1 add the reflection to the light already in the target. Without
        // it, the target holds encoded light, which has to be multiplied, and the factors are 2
        // and 0.
        EXPECT_EQ(hdr ? 1.0f : 2.0f, m_Draws[0].srcBlend) << hdr;
        EXPECT_EQ(hdr ? 1.0f : 0.0f, m_Draws[0].dstBlend) << hdr;
        EXPECT_EQ(1.0f, m_Draws[0].lightAsQuad);
        // The lighting target is still the active one afterwards, which shows that the draw went
        // there.
        EXPECT_EQ(rt3->GetColorSurface(), m_Deferred.GetActiveRenderColorSurface(0));
    }

    // Kept as it is: without a buffer pass 1 still draws, reading null.
    const Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
    const Glintform::FastPropertyName reflections{GetPropertyNameID("_CameraReflectionsTexture")};
    m_Draws.clear();
    ApplyDeferredReflections(m_Context, nullptr, rt3);
    EXPECT_EQ(1u, m_Draws.size());
    // The property has to be present in the sheet with texture 0. A buffer left over from the
    // rounds above would show up here as a non-zero ID.
    const int offset = sheet.FindTexture(reflections);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(0, sheet.GetTextureEntry(offset).texEnv->GetAssignedTextureID());
}

TEST_F(DeferredReflectionsTest, TheBuiltinReflectionsShaderHasItsTwoPasses)
{
    // The cast gives null both for a missing resource and for one of another type, and the
    // assertion below catches either.
    auto* shader = dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kDeferredReflectionsShaderResource));
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(std::string(kDeferredReflectionsShaderName), shader->GetName());
    // The pass count is read through the runtime shader, so this has to hold before the last
    // check.
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    // The count matters because ApplyDeferredReflections draws nothing when the shader has only
    // one pass.
    EXPECT_EQ(2, shader->GetRuntimeShader()->GetSubShader(0)->GetPassCount());
}
