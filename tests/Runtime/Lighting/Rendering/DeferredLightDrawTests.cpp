// One deferred light on the recording device: which shape it is drawn with,
// whether the light's volume is marked first, the stencil, raster and depth
// states of its passes, the fade values per pass, layer exclusion, the
// cookie's mip bias, the spot cookie of the scene as it is at each light,
// and the shadow branch through a fake map maker.
#include "DeferredTestSupport.h"

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/Rendering/BuiltinLightMeshes.h"
#include "Runtime/Lighting/Rendering/DeferredLightDrawing.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "tests/Runtime/Lighting/Rendering/FakeShadowMapService.h"

#include <cmath>

namespace
{
// Draws one light at a time through RenderLightBufferLight and reads back what the recording
// device kept of it. SetUp builds the pass state once; tests then change m_State, or m_Layers and
// m_Buffer, which the state points to, and the change reaches the next Draw without another setup.
// Draw empties the draw and stencil records first, so index 0 is the first pass of the latest
// call. Builtin and SheetFloat read current values, which a later pass may overwrite, so a test
// that needs them for each pass samples them in the onDraw callback.
class DeferredLightDrawTest : public DeferredTest
{
protected:
    void SetUp() override
    {
        DeferredTest::SetUp();
        m_Material = MakeLightingMaterial();
        m_Buffer = GetTempRenderTexturePool()->Acquire(16, 16, kDepthFormatNone, kRTFormatARGB32, 0,
                                                       kRTReadWriteLinear, 1);
        m_Layers = BuildLayerStencilTable(0);
        RenderLoop& loop = *m_Camera->GetRenderLoop();
        RenderLoop::Prepare(loop, false, false);
        m_State.loop = &loop;
        m_State.material = m_Material;
        // Four different values, so a component that is moved or zeroed shows up in the
        // comparison.
        m_State.fade = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
        m_State.layers = &m_Layers;
        m_State.lightBuffer = &m_Buffer;
        LoadDeferredLightMeshes();
    }
    void TearDown() override
    {
        // The fake map service lives on the stack of the test that installs it, so the global
        // pointer is dropped before the base fixture is torn down.
        SetShadowMapService(nullptr);
        DeferredTest::TearDown();
    }

    // With an entry given, the light drawn is the one that entry holds and the first argument is
    // not used; without one, a default entry is built around the light.
    void Draw(const VisibleLight& visible, const DeferredLightEntry* withEntry = nullptr)
    {
        m_Deferred.draws.clear();
        m_Deferred.stencils.clear();
        DeferredLightEntry entry;
        entry.light = &visible;
        RenderLightBufferLight(m_State, withEntry != nullptr ? *withEntry : entry);
    }
    // The name must be a built-in vector, since its index goes straight into the lookup. The
    // result is the value at the time of the call: after a two-pass light, that of the second
    // pass.
    Vector4f Builtin(const char* name)
    {
        int index = -1;
        IsBuiltinVector(name, &index);
        return m_Deferred.GetBuiltinParamValues().GetVectorParam(index);
    }
    float SheetFloat(const char* name)
    {
        const Glintform::PropertySheet& sheet = *GetGlobalShaderState().GetProperties();
        const int offset = sheet.FindFloat(Glintform::FastPropertyName{GetPropertyNameID(name)});
        // A property missing from the sheet gives -1, which differs from both the 0 and the 1
        // expected of _LightAsQuad, so it cannot pass for either.
        return offset >= 0 ? sheet.GetFloatAt(offset) : -1.0f;
    }

    Orvix::Material* m_Material = nullptr;
    RenderTexture* m_Buffer = nullptr;
    LayerStencilTable m_Layers;
    DeferredLightPassState m_State;
};

std::string ShapeOf(const DeferredTestDevice::Draw& draw)
{
    return draw.what;
}
} // namespace

TEST_F(DeferredLightDrawTest, ShapesStatesAndStencilFollowTheLightAndItsPlanes)
{
    // The number behind "mesh:" in a recorded draw tells the meshes apart. For the icosahedron it
    // is three indices for each of its 20 faces, 60.
    const int icosahedron = 60, icosphere = 960, pyramid = 18;
    (void)icosphere;
    struct Case
    {
        const char* name;
        int type;
        bool nearPlane, farPlane;
        // Height of the light's screen rectangle, which picks the finer point mesh. The limit is
        // exclusive: 0.25 still draws the 60 mesh, 0.3 draws the 960 one.
        float rectHeight;
        // Draws in order: the mark (when marked) then the light's pass.
        std::vector<std::string> shapes;
        int cull;
        int depthFunc;
        // True for the point and spot lights that cross neither plane. Their volume is drawn
        // twice, so shapes then holds two equal names.
        bool marked;
        float asQuad;
    };
    const Case cases[] = {
        {"point inside neither plane", kLightPoint, false, false, 0.2f,
         {"mesh:" + std::to_string(icosahedron), "mesh:" + std::to_string(icosahedron)}, kCullBack, 4, true, 0.0f},
        {"point through the near plane only", kLightPoint, true, false, 0.2f,
         {"mesh:" + std::to_string(icosahedron)}, kCullFront, 5, false, 0.0f},
        {"point through both planes", kLightPoint, true, true, 0.2f, {"quad"}, kCullBack, 4, false, 1.0f},
        {"point of height exactly 0.25", kLightPoint, true, false, 0.25f,
         {"mesh:" + std::to_string(icosahedron)}, kCullFront, 5, false, 0.0f},
        {"point taller than 0.25", kLightPoint, true, false, 0.3f, {"mesh:960"}, kCullFront, 5, false, 0.0f},
        {"spot inside neither plane", kLightSpot, false, false, 0.2f,
         {"mesh:" + std::to_string(pyramid), "mesh:" + std::to_string(pyramid)}, kCullBack, 4, true, 0.0f},
        {"directional", kLightDirectional, false, false, 0.2f, {"quad"}, kCullBack, 4, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        Light& light = MakeLight(c.type);
        VisibleLight visible = Visible(light);
        visible.intersectsNear = c.nearPlane ? 1 : 0;
        visible.intersectsFar = c.farPlane ? 1 : 0;
        visible.screenRect = Rectf(0.1f, 0.2f, 0.3f, c.rectHeight);
        // A directional light covers the whole screen, so the height in its table row is replaced
        // here.
        if (c.type == kLightDirectional)
            visible.screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        Draw(visible);

        std::vector<std::string> shapes;
        for (const auto& draw : m_Deferred.draws)
            shapes.push_back(ShapeOf(draw));
        EXPECT_EQ(c.shapes, shapes) << c.name;
        ASSERT_FALSE(m_Deferred.draws.empty()) << c.name;
        // The light's own pass is the last draw whether or not a mark went before it, so the
        // checks below hold for both kinds of case.
        const auto& lit = m_Deferred.draws.back();
        EXPECT_EQ(c.cull, lit.raster.cullMode) << c.name;
        EXPECT_EQ(c.depthFunc, lit.depth.depthFunc) << c.name;
        EXPECT_EQ(0, lit.depth.depthWrite) << c.name;
        EXPECT_EQ(c.asQuad, SheetFloat("_LightAsQuad")) << c.name;
        if (c.marked)
        {
            // Both faces, no colour, bit 4 inverted where the depth test fails.
            const auto& mark = m_Deferred.draws.front();
            // Both faces are needed for the inversions to count. A surface inside the volume fails
            // the depth test against the back face only and keeps the bit set; a surface in front
            // of the volume fails against both faces, and the two inversions cancel out.
            EXPECT_EQ(kCullOff, mark.raster.cullMode) << c.name;
            // Just bit 4 may change, so the mark leaves the object bits 7 and 6 and the layer bits
            // 3 to 0 as the normals pass wrote them.
            EXPECT_EQ(16, mark.stencil.state.writeMask) << c.name;
            EXPECT_EQ(5, mark.stencil.state.stencilZFailOpFront) << c.name;
            EXPECT_EQ(5, mark.stencil.state.stencilZFailOpBack) << c.name;
            EXPECT_EQ(192, mark.stencil.reference) << c.name;
            // The light then tests and clears the mark.
            EXPECT_EQ(128 | 16, lit.stencil.reference) << c.name;
            // Bit 7 and the mark must both be set. An object pixel of 192 that was marked holds
            // 208, and 208 & 144 = 144 passes; unmarked, 192 & 144 = 128 fails.
            EXPECT_EQ(0x80 | 16, lit.stencil.state.readMask) << c.name;
            EXPECT_EQ(16, lit.stencil.state.writeMask) << c.name;
            EXPECT_EQ(1, lit.stencil.state.stencilPassOpFront) << c.name;
        }
        else
        {
            // With no mark to look for, bit 7 alone decides: 192 & 128 = 128 passes, while the
            // background without that bit fails. The stencil is left as it was.
            EXPECT_EQ(128, lit.stencil.reference) << c.name;
            EXPECT_EQ(0x80, lit.stencil.state.readMask) << c.name;
            EXPECT_EQ(0, lit.stencil.state.stencilPassOpFront) << c.name;
        }
        if (c.shapes.back() == "quad")
        {
            ASSERT_EQ(4u, lit.quad.size()) << c.name;
            const Rectf& r = visible.screenRect;
            // Corners 0 and 2 lie opposite each other, so together they fix the rectangle. For the
            // point light through both planes they are (0.1, 0.2) and (0.4, 0.4).
            EXPECT_EQ(Vector3f(r.x, r.y, 0), lit.quad[0]) << c.name;
            EXPECT_EQ(Vector3f(r.x + r.width, r.y + r.height, 0), lit.quad[2]) << c.name;
        }
    }
}

TEST_F(DeferredLightDrawTest, LightmapClassesChooseReferencesMasksAndFadeHalves)
{
    Light& mixed = MakeLight(kLightPoint);
    mixed.SetActuallyLightmapped(true);
    mixed.SetLightmapping(1);
    VisibleLight visible = Visible(mixed);
    Draw(visible);
    ASSERT_EQ(1u, m_Deferred.draws.size()) << "class 1 is never marked and draws once";
    // Bits 7 and 6 must both be set, and bit 6 marks objects without baked lighting. A lightmapped
    // object holds 128, and 128 & 192 = 128 does not match, so this light leaves it out.
    EXPECT_EQ(192, m_Deferred.draws[0].stencil.reference);
    EXPECT_EQ(0xC0, m_Deferred.draws[0].stencil.state.readMask);

    // Class 2: two passes, the fade halves swapping between them.
    Light& baked = MakeLight(kLightPoint);
    baked.SetActuallyLightmapped(true);
    baked.SetLightmapping(2);
    baked.SetShadowStrength(0.75f);
    std::vector<Vector4f> fades, shadowData;
    // The second pass overwrites both vectors, so they are copied at each draw; read after Draw,
    // they would show the second pass alone.
    m_Deferred.onDraw = [&] {
        fades.push_back(Builtin("orvix_LightmapFade"));
        shadowData.push_back(Builtin("_LightShadowData"));
    };
    VisibleLight second = Visible(baked);
    Draw(second);
    ASSERT_EQ(2u, m_Deferred.draws.size());
    EXPECT_EQ(192, m_Deferred.draws[0].stencil.reference);
    EXPECT_EQ(128, m_Deferred.draws[1].stencil.reference);
    EXPECT_EQ(0x80, m_Deferred.draws[1].stencil.state.readMask);
    EXPECT_EQ(Vector4f(0.1f, 0.2f, 0.0f, 0.0f), fades[0]);
    EXPECT_EQ(Vector4f(0.1f, 0.2f, 0.3f, 0.4f), fades[1]);
    // The first component is one minus the shadow strength, 1 - 0.75 = 0.25. The fade's 0.3 and
    // 0.4 go to one vector in each pass and the other gets zeros there: here to the shadow data
    // first, then to the lightmap fade.
    EXPECT_EQ(Vector4f(0.25f, 0.2f, 0.3f, 0.4f), shadowData[0]);
    EXPECT_EQ(Vector4f(0.25f, 0.2f, 0.0f, 0.0f), shadowData[1]);
}

TEST_F(DeferredLightDrawTest, ALightLeavingOutALayerSkipsThatLayersStencilBit)
{
    // Layers 3 and 9 are left out by some light: bits 3 and 2.
    m_Layers = BuildLayerStencilTable((1u << 3) | (1u << 9));
    // Bits are handed out downwards from 3 in order of layer number, so the lower layer gets the
    // higher bit.
    EXPECT_EQ(3, m_Layers.bits[3]);
    EXPECT_EQ(2, m_Layers.bits[9]);
    Light& light = MakeLight(kLightPoint);
    light.SetCullingMask(~(1u << 9));
    VisibleLight visible = Visible(light);
    // Crossing the near plane keeps the light unmarked, so there is a single draw and bit 4 stays
    // out of the read mask checked below.
    visible.intersectsNear = 1;
    Draw(visible);
    ASSERT_EQ(1u, m_Deferred.draws.size());
    // Layer 9 adds bit 2 to the test, and the reference wants it clear. A pixel of layer 9 holds
    // 196, and 196 & 132 = 132 fails; one of layer 3 holds 200, and 200 & 132 = 128 is lit.
    EXPECT_EQ(0x80 | 4, m_Deferred.draws[0].stencil.state.readMask);
    EXPECT_EQ(128, m_Deferred.draws[0].stencil.reference) << "pixels with bit 2 set fail the test";
    EXPECT_EQ(4, GetLightLayerStencilMask(light, m_Layers));
}

TEST_F(DeferredLightDrawTest, TheCookieReadsItsTopMipWhileTheLightIsDrawn)
{
    Light& light = MakeLight(kLightSpot);
    RenderTexture* cookie = GetTempRenderTexturePool()->Acquire(8, 8, kDepthFormatNone, kRTFormatARGB32, 0,
                                                                 kRTReadWriteLinear, 1);
    // A bias other than zero, so that putting back the old value can be told from resetting it to
    // zero.
    cookie->SetMipMapBias(0.5f);
    light.SetCookie(cookie);
    std::vector<float> biases;
    m_Deferred.onDraw = [&] { biases.push_back(cookie->GetMipMapBias()); };
    VisibleLight visible = Visible(light);
    visible.intersectsNear = 1;
    Draw(visible);
    // One entry, since the unmarked light draws once. The strongly negative bias is in force
    // during that draw, and the check after it shows that the texture gets its own 0.5 back.
    EXPECT_EQ((std::vector<float>{-8.0f}), biases);
    EXPECT_EQ(0.5f, cookie->GetMipMapBias());
    EXPECT_EQ(cookie, m_Material->GetTexture(GetPropertyNameID("_LightTexture0")));
    light.SetCookie(nullptr);
}

namespace
{
// A plain global, because the query is a free function and can carry no state of its own.
Texture* s_SceneCookie = nullptr;
Texture* SceneCookie()
{
    return s_SceneCookie;
}
} // namespace

// The scene's cookie is its own: when the scene goes, so does the texture,
// and a light drawn afterwards must not reach for it.
TEST_F(DeferredLightDrawTest, TheScenesSpotCookieIsAskedForAtEachLight)
{
    LightRenderSettingsQueries queries;
    queries.getSpotCookie = &SceneCookie;
    // The queries are global, so they are reset at the end of the test. The light below has no
    // cookie of its own, which is what makes the pass ask for the scene's.
    SetLightRenderSettingsQueries(queries);
    Light& light = MakeLight(kLightSpot);
    VisibleLight visible = Visible(light);
    visible.intersectsNear = 1;

    RenderTexture* first = GetTempRenderTexturePool()->Acquire(8, 8, kDepthFormatNone, kRTFormatARGB32, 0,
                                                                kRTReadWriteLinear, 1);
    s_SceneCookie = first;
    Draw(visible);
    EXPECT_EQ(first, m_Material->GetTexture(GetPropertyNameID("_LightTexture0")));

    // The first scene unloads with its cookie; the next one brings another.
    GetTempRenderTexturePool()->ReleaseAll();
    RenderTexture* second = GetTempRenderTexturePool()->Acquire(4, 4, kDepthFormatNone, kRTFormatARGB32, 0,
                                                                 kRTReadWriteLinear, 1);
    s_SceneCookie = second;
    // The buffer came from the same pool and went with ReleaseAll. The pass state holds the
    // address of this member, so clearing it keeps the next draw from using the released texture.
    m_Buffer = nullptr;
    Draw(visible);
    EXPECT_EQ(second, m_Material->GetTexture(GetPropertyNameID("_LightTexture0")));

    s_SceneCookie = nullptr;
    // A scene without a cookie has to clear the material's slot; otherwise the second texture
    // would stay bound from the draw before.
    Draw(visible);
    EXPECT_EQ(nullptr, m_Material->GetTexture(GetPropertyNameID("_LightTexture0")));
    SetLightRenderSettingsQueries(LightRenderSettingsQueries());
}

TEST_F(DeferredLightDrawTest, ACachedShadowMapIsBoundAndAFreshOneKeptOnlyForLeftovers)
{
    FakeShadowMapService service;
    SetShadowMapService(&service);
    m_State.qualityShadowSetting = 2;
    Light& light = MakeLight(kLightSpot);
    light.SetShadows(kShadowsHard);
    light.SetShadowStrength(0.5f);
    VisibleLight visible = Visible(light);
    visible.intersectsNear = 1;

    // Width and height differ, so offsets computed from the wrong side would not match.
    RenderTexture* map = GetTempRenderTexturePool()->Acquire(64, 32, kDepthFormat16, kRTFormatDepth, 0,
                                                              kRTReadWriteLinear, 1);
    CachedShadowMap cached;
    cached.shadowMap = map;
    cached.shadowMatrices[0].SetTranslate(Vector3f(1, 2, 3));
    DeferredLightEntry entry;
    entry.light = &visible;
    entry.cachedShadow = &cached;
    Draw(visible, &entry);
    // Offsets are half a texel towards opposite corners: 0.5 / 64 = 0.0078125 across and 0.5 / 32
    // = 0.015625 down, negative in the first and positive in the last.
    EXPECT_EQ(Vector4f(-0.5f / 64, -0.5f / 32, 0, 0), Builtin("_ShadowOffsets0"));
    EXPECT_EQ(Vector4f(0.5f / 64, 0.5f / 32, 0, 0), Builtin("_ShadowOffsets3"));
    EXPECT_EQ(map, m_Material->GetTexture(GetPropertyNameID("_ShadowMapTexture")));
    EXPECT_EQ(0u, m_Camera->GetShadowMapCache().GetCount()) << "a cached map is not inserted again";

    // A fresh map: kept for the forward leftovers only when one receives.
    for (const bool leftoverReceives : {false, true})
    {
        service.nextMap = GetTempRenderTexturePool()->Acquire(32, 32, kDepthFormat16, kRTFormatDepth, 0,
                                                               kRTReadWriteLinear, 1);
        m_State.leftoverReceivesShadows = leftoverReceives;
        // The map can be kept only where the loop has a cache to put it in, so the loop is pointed
        // at the camera's before the draw.
        m_Camera->GetRenderLoop()->shadowMapCache = &m_Camera->GetShadowMapCache();
        DeferredLightEntry fresh;
        fresh.light = &visible;
        fresh.shadowJob = service.MakeJob();
        Draw(visible, &fresh);
        // The job is made here and handed back here, after the draw that uses it.
        m_Deferred.ReleaseAsyncCommandArg(fresh.shadowJob);
        // The case without a receiver has to run first: the map kept in the other case stays in
        // the cache and would make this count 1.
        EXPECT_EQ(leftoverReceives ? 1u : 0u, m_Camera->GetShadowMapCache().GetCount()) << leftoverReceives;
        EXPECT_EQ(1, service.renders) << "rendered once";
        service.renders = 0;
    }
    m_Camera->GetRenderLoop()->shadowMapCache = nullptr;
    // The callback does nothing because the maps belong to the temporary pool; clearing just drops
    // the cache's entries.
    m_Camera->GetShadowMapCache().Clear([](RenderTexture*) {});
}
