// Which lights light one object, and what the forward and vertex-lit passes
// write for them.
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "tests/Runtime/Camera/RendererScene/FakeRenderer.h"
#include "tests/Runtime/Lighting/Light/LightTestSupport.h"

#include <cstring>
#include <vector>

namespace
{
// Runs BuildForwardLightsBlock over a hand-built list of visible lights, then checks how the
// lights are split and what reaches the shader state. A test adds lights to m_List, pairs them
// with importances and builds a block in m_Buffer. It then reads the block directly, or passes it
// to SetupForwardBaseLights and reads the keywords and built-in vectors back. Keywords live in the
// global shader state and vectors in the device, so they carry over from one call to the next
// within a test. Lights have to be added before the build, because the block points into m_List.
constexpr int kKeywordVertexLightOn = 24;

class ForwardLightsTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // The registry is a global that can still exist from an earlier test, so it is created
        // only when absent, and before the built-in names are initialised.
        if (!PropertyNameRegistry::Exists())
            PropertyNameRegistry::Create();
        InitBuiltinShaderParamNames();
        ShaderKeywordMap::Initialize();
        GlobalShaderState::Create();
        // The keywords are global, so a test would otherwise start with whatever the one before it
        // had enabled.
        GetGlobalShaderState().m_Keywords.Reset();
        m_Node.renderer = &m_Renderer;
        m_Node.worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        m_Context.pixelLightLimit = 2;
    }

    // A visible light for a new light of the type and render mode.
    void AddVisible(int type, int renderMode, const Vector3f& position = Vector3f(0, 0, 3))
    {
        m_List.lights.push_back(MakeVisibleLight(type, renderMode, position));
    }
    // Entries for every visible light with the importances, in order.
    std::vector<RendererLightEntry> Entries(std::initializer_list<float> importances)
    {
        // An entry's index is its position in m_List.lights: {10, 9} becomes {0, 10} and {1, 9}.
        // Give no more importances than there are visible lights, or an entry points past the
        // list.
        std::vector<RendererLightEntry> entries;
        int index = 0;
        for (float importance : importances)
            entries.push_back({index++, importance});
        return entries;
    }
    const ForwardLightsBlock& Build(const std::vector<RendererLightEntry>& entries)
    {
        // The block is read from the start of the buffer, so old bytes must go first. The returned
        // reference points into m_Buffer, and the next Build ends its use.
        m_Buffer.clear();
        BuildForwardLightsBlock(m_Buffer, entries.data(), static_cast<int>(entries.size()), m_List,
                                m_Node, m_Context);
        return *reinterpret_cast<const ForwardLightsBlock*>(m_Buffer.data());
    }
    std::vector<const Light*> PixelLights(const ForwardLightsBlock& block)
    {
        std::vector<const Light*> lights;
        for (int i = 0; i < block.pixelLightCount; ++i)
            lights.push_back(block.GetLights()[i]->light);
        return lights;
    }
    std::vector<const Light*> VertexLights(const ForwardLightsBlock& block)
    {
        std::vector<const Light*> lights;
        // Vertex lights follow the pixel lights in one array, so vertex light i sits at
        // pixelLightCount + i.
        for (int i = 0; i < block.vertexLightCount; ++i)
            lights.push_back(block.GetLights()[block.pixelLightCount + i]->light);
        return lights;
    }
    const Light* L(int i) const { return m_List.lights[i].light; }
    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
        return m_Device.GetBuiltinParamValues().GetVectorParam(index);
    }
    static bool KeywordOn(int index) { return GetGlobalShaderState().m_Keywords.IsEnabled(index); }

    // Declared before m_Renderer, which keeps its address: members are constructed in this order
    // and destroyed in reverse.
    std::vector<std::string> m_Log;
    FakeSceneRenderer m_Renderer{"object", &m_Log};
    ForwardLightsNode m_Node;
    ObjectLightingContext m_Context;
    VisibleLightList m_List;
    dynamic_array<std::uint8_t> m_Buffer{kMemTempAlloc};
};

bool IsZero(const SphericalHarmonicsL2& sh)
{
    for (float c : sh.sh)
        if (c != 0.0f)
            return false;
    return true;
}
} // namespace

TEST_F(ForwardLightsTest, TheLimitCutFadesTheLastPixelLightIntoTheVertexLights)
{
    for (int i = 0; i < 5; ++i)
        AddVisible(kLightPoint, kLightRenderModeAuto);
    // With a limit of 2, lights 0 and 1 are pixel lights. Light 1 is also the first vertex light,
    // so the part faded out of its pixel lighting is made up per vertex.
    const ForwardLightsBlock& block = Build(Entries({10, 9, 8, 7, 6}));
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ((std::vector<const Light*>{L(0), L(1)}), PixelLights(block));
    EXPECT_EQ((std::vector<const Light*>{L(1), L(2), L(3), L(4)}), VertexLights(block));
    EXPECT_NEAR(0.49975f, block.lastPixelLightFade, 1e-5f);
    EXPECT_EQ(1.0f, block.lastVertexLightFade);

    SetupForwardBaseLights(block);
    const ColorRGBAf color = L(1)->GetFinalColor();
    const Vector4f first = BuiltinVector("orvix_LightColor0");
    // The vertex share is what the pixel fade leaves: 1 - 0.49975 = 0.50025 of the final colour.
    EXPECT_NEAR(color.r * 0.50025f, first.x, 1e-5f);
    EXPECT_TRUE(KeywordOn(kKeywordVertexLightOn));
    // Light 1 fills the first vertex slot, and AddVisible puts lights at z = 3 by default.
    EXPECT_EQ(3.0f, BuiltinVector("orvix_4LightPosZ0").x);
}

TEST_F(ForwardLightsTest, ImportantLightsIgnoreTheLimitButNotNoPixelLights)
{
    AddVisible(kLightPoint, kLightRenderModeAuto);
    AddVisible(kLightPoint, kLightRenderModeAuto);
    AddVisible(kLightPoint, kLightRenderModeImportant);
    m_Context.pixelLightLimit = 1;
    const ForwardLightsBlock& block = Build(Entries({30, 20, 10}));
    // The limit of 1 is used up by light 0. Light 2 is important and still becomes a pixel light,
    // although light 1 has the higher importance, 20 against 10.
    EXPECT_EQ((std::vector<const Light*>{L(0), L(2)}), PixelLights(block));
    EXPECT_EQ((std::vector<const Light*>{L(1)}), VertexLights(block));

    m_Context.flags = kObjectNoPixelLights;
    // This reuses m_Buffer, so the first block must not be read from here on. The flag also
    // overrides the important mode: all three lights become vertex lights.
    const ForwardLightsBlock& none = Build(Entries({30, 20, 10}));
    EXPECT_EQ(0, none.pixelLightCount);
    EXPECT_EQ(3, none.vertexLightCount);
}

TEST_F(ForwardLightsTest, DirectionalLightsBelowTheCutGoIntoTheHarmonics)
{
    AddVisible(kLightDirectional, kLightRenderModeAuto);
    AddVisible(kLightDirectional, kLightRenderModeAuto);
    m_Context.pixelLightLimit = 0;
    const ForwardLightsBlock& block = Build(Entries({5, 4}));
    // The main light is chosen even with a limit of 0 and is not counted in pixelLightCount. The
    // second directional light is in neither list, which leaves the harmonics to carry it.
    EXPECT_EQ(&m_List.lights[0], block.mainLight) << "the first directional light is the main one";
    EXPECT_EQ(0, block.pixelLightCount);
    EXPECT_EQ(0, block.vertexLightCount);
    EXPECT_FALSE(IsZero(block.sh));
}

TEST_F(ForwardLightsTest, LightmappedObjectsGetNoRealtimeVertexOrHarmonicLight)
{
    for (int i = 0; i < 3; ++i)
        AddVisible(kLightPoint, kLightRenderModeAuto);
    m_Context.pixelLightLimit = 1;
    m_Context.flags = kObjectLightmapped;
    // Of three point lights the first fits the limit of 1. The other two are dropped rather than
    // moved to the vertex lights.
    const ForwardLightsBlock& block = Build(Entries({3, 2, 1}));
    EXPECT_EQ(1, block.pixelLightCount);
    EXPECT_EQ(0, block.vertexLightCount);
    EXPECT_TRUE(IsZero(block.sh)) << "the ambient harmonics (zero here) alone";
}

TEST_F(ForwardLightsTest, TheVertexLitFallbackTakesTheFirstEightLights)
{
    for (int i = 0; i < 10; ++i)
        AddVisible(i == 0 ? kLightDirectional : kLightPoint, kLightRenderModeAuto);
    m_Context.flags = kObjectVertexLitFallback;
    // A non-zero ambient term makes the later zero check meaningful: the fallback block must not
    // take the ambient harmonics over.
    m_Context.ambientSH.sh[0] = 1.0f;
    const ForwardLightsBlock& block = Build(Entries({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ(0, block.pixelLightCount);
    ASSERT_EQ(8, block.vertexLightCount);
    // In the fallback the directional light takes an ordinary vertex slot instead of becoming the
    // main light. Lights 8 and 9 are dropped.
    EXPECT_EQ(L(0), VertexLights(block)[0]);
    EXPECT_EQ(L(7), VertexLights(block)[7]);
    EXPECT_TRUE(IsZero(block.sh));

    dynamic_array<std::uint8_t> buffer(kMemTempAlloc);
    const std::vector<RendererLightEntry> entries = Entries({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    AppendVertexLitLights(buffer, entries.data(), 10, m_List);
    std::int32_t count = 0;
    std::memcpy(&count, buffer.data(), sizeof(count));
    EXPECT_EQ(8, count);
    // The count is followed directly by the pointers with no padding: 4 + 8 * 8 = 68 bytes where
    // pointers have 8 bytes.
    EXPECT_EQ(sizeof(count) + 8 * sizeof(VisibleLight*), buffer.size());
}

TEST_F(ForwardLightsTest, VertexLightingSetsThePointOrSpotKeyword)
{
    struct Case
    {
        std::vector<int> types;
        int keyword; // -1: none
    };
    // A spot light decides the keyword even when a point light is also present, and directional
    // lights alone select none. No keyword has the index -1, so that case expects the whole
    // checked range to be off.
    const Case cases[] = {
        {{kLightDirectional, kLightPoint}, kLightKeywordPoint},
        {{kLightDirectional, kLightSpot, kLightPoint}, kLightKeywordSpot},
        {{kLightDirectional}, -1},
    };
    for (const Case& c : cases)
    {
        std::vector<VertexLightData> records;
        for (int type : c.types)
        {
            VertexLightData record;
            record.type = type;
            record.range = 10.0f;
            record.spotAngle = type == kLightSpot ? 60.0f : -1.0f;
            records.push_back(record);
        }
        // Starts each case with a keyword already on, as an earlier pass could leave it. What the
        // previous case enabled is still set too.
        GetGlobalShaderState().m_Keywords.Enable(kLightKeywordDirectional);
        SetVertexLightParams(static_cast<int>(records.size()), records.data());
        for (int keyword = kLightKeywordSpot; keyword <= kLightKeywordPointCookie; ++keyword)
            EXPECT_EQ(keyword == c.keyword, KeywordOn(keyword)) << keyword;
        EXPECT_EQ(float(records.size()), BuiltinVector("orvix_VertexLightParams").x);
    }
    // A directional record has no quadratic term; unused slots face +Z.
    EXPECT_EQ(0.0f, BuiltinVector("orvix_LightAtten0").z);
    // The last case passed a single record, so slot 5 is unused here.
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 1.0f, 0.0f), BuiltinVector("orvix_LightPosition5"));
}

TEST_F(ForwardLightsTest, NoVertexLightsLeaveTheFourLightVectorsAlone)
{
    AddVisible(kLightPoint, kLightRenderModeAuto);
    const ForwardLightsBlock& block = Build(Entries({1}));
    ASSERT_EQ(0, block.vertexLightCount);
    int index = -1;
    ASSERT_TRUE(IsBuiltinVector("orvix_4LightPosX0", &index));
    // The sevens and the enabled keyword are markers: they show that the call turns the keyword
    // off but does not write the vectors.
    m_Device.GetBuiltinParamValues().SetVectorParam(index, Vector4f(7, 7, 7, 7));
    GetGlobalShaderState().m_Keywords.Enable(kKeywordVertexLightOn);
    SetupForwardBaseLights(block);
    EXPECT_FALSE(KeywordOn(kKeywordVertexLightOn));
    EXPECT_EQ(Vector4f(7, 7, 7, 7), BuiltinVector("orvix_4LightPosX0"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), BuiltinVector("_LightColor0")) << "no main light";
}
