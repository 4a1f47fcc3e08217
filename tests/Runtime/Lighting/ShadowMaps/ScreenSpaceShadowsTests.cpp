// Screen-space collection on a recording device: the keywords the collector
// and then the receivers see, the subshader the soft filter picks, the
// full-screen quad with its corner rays, the mask texture, the map's return
// to the pool (kept in stereo), no drawing without a mask; and the cascade
// constants receivers read.
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Lighting/ShadowMaps/ScreenSpaceShadows.h"
#include "Runtime/Lighting/Shadows/ShadowReceiverConstants.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "tests/Runtime/Lighting/ShadowMaps/ShadowMapTestSupport.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <bitset>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Bit positions in ShaderKeywordSet, handed straight to IsEnabled. They have to equal the engine's
// own keyword numbers, or the checks below would read unrelated bits.
enum
{
    kTestShadowsDepth = 6,
    kTestShadowsScreen = 7,
    kTestShadowsSoft = 9,
    kTestShadowsNative = 11,
    kTestShadowsSingleCascade = 12,
};

// The keywords of each pass set-up, the channels and vertices of each
// immediate draw.
class CollectDevice : public CameraRenderDevice
{
public:
    // Whole copies rather than references: collection switches the global keywords again after its
    // draw, so the collector's set can only be checked from a copy taken while the pass is set up.
    std::vector<ShaderKeywordSet> keywordsAtSetPass;
    std::vector<int> boundChannelCounts;
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector3f> texCoords;
    // Counts finished immediate draws, so a test can tell one quad from several, or from none at
    // all.
    int immediateEnds = 0;

    // Serves as the hook for a pass being set up; the global keywords at this moment are the ones
    // the pass is drawn with.
    void IncrementSetPassCalls() override { keywordsAtSetPass.push_back(GetGlobalShaderState().m_Keywords); }
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns* channels) override
    {
        // Counts the bits of the source map: a vertex-only bind gives 1, vertex plus normal gives
        // 2. A draw without channels is stored as -1, so it cannot pass for either subshader.
        boundChannelCounts.push_back(
            channels != nullptr ? static_cast<int>(std::bitset<32>(channels->GetSourceMap()).count()) : -1);
    }
    // Vertices, normals and texture coordinates go to separate lists. The quad test reads index i
    // of all three as corner i, which holds while a corner sends one of each.
    void ImmediateVertex(float x, float y, float z) override { vertices.emplace_back(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { normals.emplace_back(x, y, z); }
    void ImmediateTexCoord(int, float x, float y, float z) override { texCoords.emplace_back(x, y, z); }
    void ImmediateEnd() override { ++immediateEnds; }
};

// A pass whose vertex program reads the vertex, and the normal too when
// asked.
std::string CollectorTestPass(const char* binds, int channelCount)
{
    // The declared attributes have to agree with the channels in binds, so callers pass 1 with a
    // vertex bind and 2 with vertex and normal.
    const std::string attributes = channelCount > 1
                                       ? "attribute highp vec4 _glesVertex;\nattribute highp vec3 _glesNormal;\n"
                                       : "attribute highp vec4 _glesVertex;\n";
    // The trailing space in "gles " matters: SetUp puts the same five characters into the device's
    // renderer tags so that this subprogram is kept.
    const std::string program =
        std::string("SubProgram \"gles \" { ") + binds + " \"!!GLES\n" + attributes + "void main() {}\" }";
    return "Pass { Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } }";
}

// Subshader i tagged "ShadowmapFilter" = tags[i] (none when empty); the
// first binds one channel, the second two.
std::string CollectorTestShaderText(const char* tag0, const char* tag1)
{
    const auto subShader = [](const char* tag, const char* binds, int channelCount) {
        const std::string tags =
            *tag != '\0' ? std::string("Tags { \"ShadowmapFilter\"=\"") + tag + "\" } " : std::string();
        return "SubShader { " + tags + CollectorTestPass(binds, channelCount) + " } ";
    };
    // The differing channel counts are what make the chosen subshader visible: a recorded 1 means
    // the first, 2 the second. The shader name has to match the one MapCollector registers.
    return "Shader \"Hidden/Internal-PrePassCollectShadows\" { " +
           subShader(tag0, "Bind \"vertex\" Vertex", 1) +
           subShader(tag1, "Bind \"vertex\" Vertex Bind \"normal\" Normal", 2) + "}";
}

// Runs the collection against CollectDevice with a stand-alone collector shader. SetUp installs
// the device and shader services, a test then calls MapCollector before Collect, and ReleaseWorld
// removes the collector and services before the base fixture's device is put back.
class ScreenSpaceShadowsTest : public ShadowMapJobTest
{
protected:
    // Set in the constructor so that the value is in place before the base SetUp runs.
    ScreenSpaceShadowsTest() { m_MakeRecordingShaders = false; }
    void SetUp() override
    {
        ShadowMapJobTest::SetUp();
        // The recording device takes over the fixture's back buffer surfaces before it becomes
        // current, so it is complete when the shader services are created on it.
        m_Device.SetBackBuffer(&m_BackBufferColor, &m_BackBufferDepth);
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        m_Mapper = CreateShaderServicesForTest();
        m_Light = &MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0));
        // The mask is the size of the rendering camera's view.
        GetCameraRegistry().SetCurrentCamera(m_Camera);
        // Without native shadow maps the collector has to sample plain depth, which is why the
        // hard-shadow test expects the depth keyword and not the native one.
        GetDeviceCaps().hasNativeShadowMap = false;
        GetDeviceCaps().shaderCapsLevel = 30;
        // The collector's programs are kept (and read) as on a GLES device.
        GetDeviceCaps().gles.rendererTags[0] = "gles ";
        GetDeviceCaps().gles.rendererTagCount = 1;
    }
    void ReleaseWorld() override
    {
        // The shader goes before the mapper it was registered with, and both go while m_Device is
        // still current. A test that maps no collector arrives here with m_Collector null.
        DestroyObjectNow(m_Collector);
        DestroyShaderServicesForTest(m_Mapper);
        SetGfxDevice(&m_RenderDevice);
        SetRealGfxDevice(&m_RenderDevice);
    }

    // Replaces the mapped collector of an earlier call.
    void MapCollector(const char* tag0, const char* tag1)
    {
        // Null on a test's first call. The filter test calls this once per table row, so the
        // shader of the previous row is dropped here.
        DestroyObjectNow(m_Collector);
        m_Collector = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        m_Collector->SetScriptText(CollectorTestShaderText(tag0, tag1), 0);
        // Programs that set up on this device, before any material reads them.
        const Glintform::ShaderRuntime& runtime = *m_Collector->GetRuntimeShader();
        // Only pass 0 is visited because the test text gives each subshader a single pass. A stage
        // without a program is skipped by the null check in the loop condition.
        for (int sub = 0; sub < runtime.GetSubShaderCount(); ++sub)
            for (int stage : {1, 2})
            {
                Glintform::Program* program = runtime.GetSubShader(sub)->GetPass(0)->GetState().GetProgram(stage);
                for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                    program->GetSubProgram(i)->SetGpuProgram(new FakeGpuProgram(true));
            }
        // Registered last, so a lookup by name finds a shader whose subprograms already hold the
        // fake GPU programs.
        m_Mapper->AddShader(m_Collector, "Hidden/Internal-PrePassCollectShadows");
    }

    // Taken from the pool rather than created, so that the in-use count shows whether collection
    // gave the map back.
    RenderTexture* AcquireMap()
    {
        return GetTempRenderTexturePool()->Acquire(256, 256, kDepthFormat16, kRTFormatDepth, 0, kRTReadWriteLinear,
                                                   1);
    }

    // Returns the mask, which the test must release to the pool, or null when there is none. The
    // map is handed over as well: in mono it must not be released again afterwards.
    RenderTexture* Collect(RenderTexture* map, int shadowType)
    {
        return ResolveScreenShadowMask(*m_Camera, *m_Light, map, shadowType, GetGlobalShaderState());
    }

    static bool Has(const ShaderKeywordSet& keywords, int keyword) { return keywords.IsEnabled(keyword); }

    CollectDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Collector = nullptr;
    Light* m_Light = nullptr;
};
} // namespace

TEST_F(ScreenSpaceShadowsTest, HardShadowsCollectTheDepthMapIntoAMaskReceiversReadOnScreen)
{
    // Only the second subshader carries the filter tag, so a hard light that wrongly looked for a
    // filter would bind two channels instead of one.
    MapCollector("", "PCF_5x5");
    RenderTexture* map = AcquireMap();
    ASSERT_NE(nullptr, map);
    // Counted with the map already taken. Collection adds the mask and returns the map, so the
    // same number is expected at the end.
    const std::size_t inUse = GetTempRenderTexturePool()->GetInUseCount();

    RenderTexture* mask = Collect(map, kShadowsHard);
    ASSERT_NE(nullptr, mask);
    EXPECT_STREQ("Screenspace ShadowMap", mask->GetName());
    EXPECT_EQ(kRTFormatColor8888, mask->GetColorFormat());
    EXPECT_EQ(0, mask->GetDepthBits());
    // Colour only, to (1, 0, 1, 0).
    EXPECT_EQ(std::vector<int>{kGfxClearColor}, m_Device.clearFlags);

    // The collector read the depth map with the first subshader.
    ASSERT_EQ(1u, m_Device.keywordsAtSetPass.size());
    const ShaderKeywordSet& collector = m_Device.keywordsAtSetPass[0];
    EXPECT_TRUE(Has(collector, kTestShadowsDepth));
    EXPECT_FALSE(Has(collector, kTestShadowsScreen));
    EXPECT_FALSE(Has(collector, kTestShadowsNative));
    EXPECT_EQ(std::vector<int>{1}, m_Device.boundChannelCounts);

    // Receivers read the mask: no native compare, no soft filter.
    const ShaderKeywordSet& receivers = GetGlobalShaderState().m_Keywords;
    EXPECT_TRUE(Has(receivers, kTestShadowsScreen));
    EXPECT_FALSE(Has(receivers, kTestShadowsDepth));
    EXPECT_FALSE(Has(receivers, kTestShadowsNative));
    EXPECT_FALSE(Has(receivers, kTestShadowsSoft));

    // One quad over the unit square; per corner the view-space ray (z
    // forward) to the far plane.
    EXPECT_EQ(1, m_Device.immediateEnds);
    // Has to stop the test on failure, since the loop below indexes the recorded corners.
    ASSERT_EQ(4u, m_Device.vertices.size());
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float farPlane = m_Camera->GetProjectionFar();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Vector3f(corners[i][0], corners[i][1], 0.1f), m_Device.vertices[static_cast<std::size_t>(i)]);
        EXPECT_EQ(Vector3f(corners[i][0], corners[i][1], 0.0f), m_Device.texCoords[static_cast<std::size_t>(i)]);
        const Vector3f& ray = m_Device.normals[static_cast<std::size_t>(i)];
        // The tolerance scales with the far plane: a distance of 1000 would allow an error of 0.1.
        EXPECT_NEAR(farPlane, ray.z, farPlane * 1e-4f);
        // The view axis passes through the middle of the quad, so corners at 0 need a negative
        // component and corners at 1 a positive one. Swapped or mirrored corners fail here.
        EXPECT_EQ(corners[i][0] > 0.5f, ray.x > 0.0f);
        EXPECT_EQ(corners[i][1] > 0.5f, ray.y > 0.0f);
    }

    // The map went back to the pool, the mask is the caller's.
    EXPECT_EQ(inUse, GetTempRenderTexturePool()->GetInUseCount());
    GetTempRenderTexturePool()->Release(mask);
}

TEST_F(ScreenSpaceShadowsTest, SoftShadowsTakeAFilterSubshaderPastTheFirst)
{
    // Row one finds the tag on the second subshader and binds 2 channels. In row two the tag sits
    // on the first, which the search passes over, so the fallback is that same first subshader
    // with 1. Hard shadows ignore the tag, and soft ones without any tag fall back to the first.
    const struct
    {
        const char* tag0;
        const char* tag1;
        int shadowType;
        int boundChannels;
    } cases[] = {
        {"", "PCF_5x5", kShadowsSoft, 2},
        {"PCF_5x5", "", kShadowsSoft, 1},
        {"", "PCF_5x5", kShadowsHard, 1},
        {"", "", kShadowsSoft, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.tag0 << "' '" << c.tag1 << "' type " << c.shadowType);
        MapCollector(c.tag0, c.tag1);
        // The device outlives the rows, so the earlier row's draw has to go before the whole list
        // is compared with a single count.
        m_Device.boundChannelCounts.clear();
        RenderTexture* mask = Collect(AcquireMap(), c.shadowType);
        ASSERT_NE(nullptr, mask);
        EXPECT_EQ(std::vector<int>{c.boundChannels}, m_Device.boundChannelCounts);
        GetTempRenderTexturePool()->Release(mask);
    }
}

TEST_F(ScreenSpaceShadowsTest, StereoKeepsTheMapForTheSecondEye)
{
    MapCollector("", "");
    // Has to be set before collecting, because that is when the map is either released or kept.
    m_Camera->SetRendersInStereo(true);
    RenderTexture* map = AcquireMap();
    const std::size_t inUse = GetTempRenderTexturePool()->GetInUseCount();
    RenderTexture* mask = Collect(map, kShadowsHard);
    ASSERT_NE(nullptr, mask);
    // The mask joined the map, which stays in use.
    EXPECT_EQ(inUse + 1, GetTempRenderTexturePool()->GetInUseCount());
    // Stereo is switched off again, and the test releases both textures itself because collection
    // left the map in use.
    m_Camera->SetRendersInStereo(false);
    GetTempRenderTexturePool()->Release(mask);
    GetTempRenderTexturePool()->Release(map);
}

TEST_F(ScreenSpaceShadowsTest, WithoutAMaskTextureNothingIsDrawnAndTheMapGoesBack)
{
    MapCollector("", "");
    RenderTexture* map = AcquireMap();
    const std::size_t inUse = GetTempRenderTexturePool()->GetInUseCount();
    // Without a rendering camera the pool has no size for the mask.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    // The failure must leave no trace: no clear, no pass and no quad, which would otherwise land
    // in whatever target is bound.
    EXPECT_EQ(nullptr, Collect(map, kShadowsHard));
    EXPECT_TRUE(m_Device.clearFlags.empty()) << "the back buffer is left alone";
    EXPECT_EQ(0, m_Device.immediateEnds);
    EXPECT_TRUE(m_Device.keywordsAtSetPass.empty());
    // The earlier count included the map, so one less proves that it is returned on the failure
    // path too.
    EXPECT_EQ(inUse - 1, GetTempRenderTexturePool()->GetInUseCount());
}

TEST_F(ScreenSpaceShadowsTest, CascadeConstantsAndTheSingleCascadeKeyword)
{
    // Looks the constant up by its shader name and reads back what the device holds, so the test
    // does not depend on parameter numbers.
    const auto builtin = [](const char* name) {
        int index = -1;
        IsBuiltinVector(name, &index);
        return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
    };
    // Five borders enclose four cascades: entries 0 to 3 are the near distances and 1 to 4 the far
    // ones, so cascade 1 runs from 5 to 10.
    const float distances[5] = {0.3f, 5.0f, 10.0f, 20.0f, 40.0f};
    // The w components 4, 16, 36 and 64 are expected again, in cascade order, as the squared
    // radii.
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 16), Vector4f(0, 0, 0, 36),
                                 Vector4f(0, 0, 0, 64)};
    Matrix4x4f fine;
    fine.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    Matrix4x4f coarse;
    coarse.SetScale(Vector3f(0.125f, 0.125f, 0.125f));

    // One cascade: the fit repeats its matrix, so every scale is 1.
    const Matrix4x4f single[4] = {fine, fine, fine, fine};
    WriteCascadeReceiverConstants(single, 1, distances, spheres, GetGlobalShaderState());
    EXPECT_TRUE(GetGlobalShaderState().m_Keywords.IsEnabled(kTestShadowsSingleCascade));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), builtin("orvix_ShadowCascadeScales"));
    EXPECT_EQ(Vector4f(0.3f, 5, 10, 20), builtin("_LightSplitsNear"));
    EXPECT_EQ(Vector4f(5, 10, 20, 40), builtin("_LightSplitsFar"));
    EXPECT_EQ(Vector4f(5, 6, 7, 16), builtin("orvix_ShadowSplitSpheres1"));
    EXPECT_EQ(Vector4f(4, 16, 36, 64), builtin("orvix_ShadowSplitSqRadii"));

    // Cascade k's texels against cascade 0's.
    const Matrix4x4f two[4] = {fine, coarse, coarse, coarse};
    WriteCascadeReceiverConstants(two, 2, distances, spheres, GetGlobalShaderState());
    // The call before switched this keyword on, so the writer has to clear it actively when there
    // is more than one cascade.
    EXPECT_FALSE(GetGlobalShaderState().m_Keywords.IsEnabled(kTestShadowsSingleCascade));
    const Vector4f scales = builtin("orvix_ShadowCascadeScales");
    EXPECT_EQ(1.0f, scales.x);
    // The scale is cascade 0's over this cascade's: 0.5 / 0.125 = 4. The last slot repeats the
    // coarse matrix and so gives 4 as well.
    EXPECT_NEAR(4.0f, scales.y, 1e-4f);
    EXPECT_NEAR(4.0f, scales.w, 1e-4f);
    int matrixIndex = -1;
    ASSERT_TRUE(IsBuiltinMatrix("_World2Shadow1", &matrixIndex));
    // A byte comparison, so the matrix must reach the device unchanged, neither transposed nor
    // rescaled.
    EXPECT_EQ(0, std::memcmp(coarse.m_Data, GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(matrixIndex).m_Data,
                             sizeof(coarse.m_Data)));
}

