// A spot light's shadow map rendered for real on headless Mesa through the
// installed shadow-map service, its one caster drawn by the caster-drawing
// path with its material's caster pass, then compared against reference
// depths by a minimal shader into a colour target.
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"
#include "tests/Runtime/Lighting/ShadowMaps/ShadowMapTestSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kTargetSize = 16;

// Lit (1) where the map's depth is at least _Ref, shadowed (0) where the
// stored depth is nearer.
const char* const kCompareGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_TEXCOORD0 = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2DShadow _MainTex;
uniform highp float _Ref;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() { float lit = texture(_MainTex, vec3(xlv_TEXCOORD0, _Ref)); fragColor = vec4(lit, lit, lit, 1.0); }
#endif
)";

// The program of both stages (the caster pass uses it too: only its depth
// matters there).
std::string ComparePrograms()
{
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 \"!!GLES3\n") +
        kCompareGLES3 + "\" }";
    return "Program \"vp\" { " + program + " } Program \"fp\" { " + program + " }";
}

std::string CompareShaderText()
{
    return "Shader \"Tests/ShadowCompare\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} _Ref (\"Ref\", "
           "Float) = 0.5 } SubShader { Pass { ZTest Always Cull Off ZWrite Off " +
           ComparePrograms() + " } } }";
}

// A caster whose one sub-mesh is the square y = 0, |x|, |z| <= 1 at the
// origin, drawn with the channels of whatever pass the caster-drawing path
// set up and the world matrix it set from the renderer's transform.
class SquareCasterRenderer : public ShadowCasterTestRenderer
{
public:
    SquareCasterRenderer()
    {
        m_TransformInfo.worldMatrix.SetIdentity();
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 0.01f, 1));
        m_TransformInfo.worldAABB = m_TransformInfo.localAABB;
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        ++draws;
        GfxDevice& device = GetGfxDevice();
        // Position and texture coordinate, as the caster pass binds them.
        const float vertices[4][5] = {
            {-1, 0, -1, 0, 0}, {1, 0, -1, 1, 0}, {1, 0, 1, 1, 1}, {-1, 0, 1, 0, 1}};
        const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        VertexBuffer* vertexBuffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices),
                                  vertices, 0);
        IndexBuffer* indexBuffer = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices,
                                 0);
        VertexChannelLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
        VertexStreamSource stream{vertexBuffer, sizeof(vertices[0])};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, device.GetVertexDeclaration(layout),
                           channels);
        device.DeleteVertexBuffer(vertexBuffer);
        device.DeleteIndexBuffer(indexBuffer);
    }

    int draws = 0;
};

class ShadowMapMesaBase : public CameraRenderMesaTest
{
protected:
    ShadowMapMesaBase() : CameraRenderMesaTest(kTargetSize) {}
};

class ShadowMapMesaTest : public ShadowMapWorld<ShadowMapMesaBase>
{
protected:
    ShadowMapMesaTest() { m_MakeRecordingShaders = false; }
    void SetUp() override
    {
        ShadowMapWorld<ShadowMapMesaBase>::SetUp();
        if (m_Mesa == nullptr)
            return;
        m_Mapper = CreateShaderServicesForTest();
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
            DestroyShaderServicesForTest(m_Mapper);
        CameraRenderMesaTest::ReleaseWorld();
    }

    // Centre and corner pixels of the map compared at the reference depth.
    std::vector<int> Compare(RenderTexture* map, Orvix::Material& material, float reference)
    {
        material.SetFloat(PropertyNameID("_Ref"), reference);
        BlitMaterialPass(map, m_Target, &material, -1, true, 0);
        EXPECT_TRUE(SetRenderTextureActive(m_Target, 0, -1, 0));
        Image image(kTargetSize, kTargetSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kTargetSize, kTargetSize, 0, 0));
        return {image.GetRowPtr(kTargetSize / 2)[4 * (kTargetSize / 2)], image.GetRowPtr(0)[0]};
    }

    static int PropertyNameID(const char* name)
    {
        Glintform::FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    ScriptMapper* m_Mapper = nullptr;
    RenderTexture* m_Target = nullptr;
};
} // namespace

TEST_F(ShadowMapMesaTest, ASpotMapHoldsTheCasterNearerThanTheClearedDepth)
{
    ASSERT_NE(m_Mesa, nullptr);
    // The service the render loops ask is the one this library installs.
    ShadowMapService* service = GetShadowMapService();
    ASSERT_EQ(&GetShadowMapMaker(), service);

    Shader* casterShader =
        MakeShader("Tests/Caster", "Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Cull Off " +
                                       ComparePrograms() + " }");
    ASSERT_TRUE(casterShader->IsSupported());
    Orvix::Material* caster = MakeMaterial(casterShader);
    Shader* compareShader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    m_Objects.push_back(compareShader->GetInstanceID());
    compareShader->SetScriptText(CompareShaderText(), 0);
    ASSERT_TRUE(compareShader->IsSupported());
    Orvix::Material& compare = *MakeMaterial(compareShader);

    auto& square = static_cast<SquareCasterRenderer&>(
        AddCaster(AABB(Vector3f(0, 0, 0), Vector3f(1, 0.01f, 1)), {caster}, true,
                  std::make_unique<SquareCasterRenderer>()));
    const Quaternionf down(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    MakeShadowLight(kLightSpot, Vector3f(0, 5, 0), down);

    ThreadSharedObject* job = service->StartShadowMapJob(*m_Camera, &m_Output, m_Visible, Vector3f(-5, -5, -5),
                                                         Vector3f(5, 5, 5));
    ASSERT_NE(nullptr, job);
    m_Job.job = dynamic_cast<ShadowMapJobHeader*>(job);
    m_Target = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    m_Target->SetWidth(kTargetSize);
    m_Target->SetHeight(kTargetSize);

    m_Mesa->BeginFrame();
    CachedShadowMap map;
    ASSERT_TRUE(service->RenderShadowMap(job, m_Visible, map));
    ASSERT_NE(nullptr, map.shadowMap);
    EXPECT_EQ(1, square.draws) << "drawn once, by the caster-drawing path";
    EXPECT_EQ(kRTFormatShadowMap, map.shadowMap->GetColorFormat());
    EXPECT_EQ(1, map.cascadeCount);

    // Where the matrix puts the caster's centre in the map, and how deep.
    const Matrix4x4f& worldToShadow = map.shadowMatrices[0];
    const Vector4f centre(worldToShadow.Get(0, 3), worldToShadow.Get(1, 3), worldToShadow.Get(2, 3),
                          worldToShadow.Get(3, 3));
    EXPECT_NEAR(0.5f, centre.x / centre.w, 1e-4f);
    EXPECT_NEAR(0.5f, centre.y / centre.w, 1e-4f);
    const float depth = centre.z / centre.w;
    ASSERT_LT(depth, 0.99f);

    // Nearer than the far plane under the caster, the cleared depth beside it.
    EXPECT_EQ((std::vector<int>{0, 255}), Compare(map.shadowMap, compare, 0.999f)) << "shadowed, lit";
    // The stored depth is the projected one.
    EXPECT_EQ((std::vector<int>{255, 255}), Compare(map.shadowMap, compare, depth - 0.01f));
    EXPECT_EQ((std::vector<int>{0, 255}), Compare(map.shadowMap, compare, depth + 0.01f));
    m_Mesa->EndFrame();
    GetTempRenderTexturePool()->Release(map.shadowMap);
}
