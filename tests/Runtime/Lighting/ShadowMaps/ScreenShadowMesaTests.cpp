// A directional light over a cube on a plane, rendered on headless Mesa by a
// forward camera with the engine's own shaders: the map drawn with the
// built-in caster pass, collected by the built-in collector through the
// installed shadow-map service, the mask copied out by the light's command
// buffer after collection, and the receivers darkened where it is dark.
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"
#include "tests/Runtime/Lighting/ShadowMaps/ShadowMapTestSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int kScreenShadowSize = 64;

class ScreenShadowMesaBase : public CameraRenderMesaTest
{
protected:
    ScreenShadowMesaBase() : CameraRenderMesaTest(kScreenShadowSize) {}
};

// A box of the half size around the centre: four vertices per face with
// the face's normal.
Mesh& MakeBoxMesh(const Vector3f& centre, const Vector3f& half)
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<std::int32_t> triangles;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (const float side : {-1.0f, 1.0f})
        {
            Vector3f normal(0, 0, 0);
            (&normal.x)[axis] = side;
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const std::int32_t first = static_cast<std::int32_t>(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                Vector3f p = centre;
                (&p.x)[axis] += side * (&half.x)[axis];
                (&p.x)[u] += corner[0] * (&half.x)[u];
                (&p.x)[v] += corner[1] * (&half.x)[v];
                positions.push_back(p);
                normals.push_back(normal);
            }
            // Counter-clockwise seen from outside.
            const std::int32_t front[6] = {0, 1, 2, 0, 2, 3};
            const std::int32_t back[6] = {0, 2, 1, 0, 3, 2};
            for (const std::int32_t index : side > 0 ? front : back)
                triangles.push_back(first + index);
        }
    }
    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
    mesh.SetNormals(normals.data(), static_cast<std::uint32_t>(normals.size()));
    mesh.SetTriangles(triangles.data(), static_cast<std::uint32_t>(triangles.size()), 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return mesh;
}

class ScreenShadowMesaTest : public ShadowMapWorld<ScreenShadowMesaBase>
{
protected:
    ScreenShadowMesaTest() { m_MakeRecordingShaders = false; }
    void SetUp() override
    {
        ShadowMapWorld<ScreenShadowMesaBase>::SetUp();
        if (m_Mesa == nullptr)
            return;
        m_Mapper = CreateShaderServicesForTest();
        InitializeAllClassesGraphics();
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
            DestroyShaderServicesForTest(m_Mapper);
        CameraRenderMesaTest::ReleaseWorld();
    }

    void AddBox(const char* name, const Vector3f& centre, const Vector3f& half, Orvix::Material& material)
    {
        Mesh& mesh = MakeBoxMesh(centre, half);
        Orvix::GameObject& box = *CreateGameObjectWithComponents(name, {"Transform", "MeshFilter", "MeshRenderer"});
        static_cast<MeshFilter*>(box.QueryComponentExactClassID(MeshFilter::kClassID))
            ->SetSharedMesh(mesh.GetInstanceID());
        auto& renderer = *static_cast<MeshRenderer*>(box.QueryComponentExactClassID(MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(material.GetInstanceID(), 0);
    }

    RenderTexture& MakeTarget()
    {
        RenderTexture& texture = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture.SetWidth(kScreenShadowSize);
        texture.SetHeight(kScreenShadowSize);
        return texture;
    }

    // The red channel of the texture's pixels in the middle row, by column.
    std::vector<int> MiddleRow(RenderTexture& texture)
    {
        EXPECT_TRUE(SetRenderTextureActive(&texture, 0, -1, 0));
        Image image(kScreenShadowSize, kScreenShadowSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kScreenShadowSize, kScreenShadowSize, 0, 0));
        std::vector<int> row;
        const std::uint8_t* pixels = image.GetRowPtr(kScreenShadowSize / 2);
        for (int x = 0; x < kScreenShadowSize; ++x)
            row.push_back(pixels[4 * x]);
        return row;
    }

    ScriptMapper* m_Mapper = nullptr;
};

// World x of the camera's view below maps to column (x + 3) / 6 x 64.
int ColumnOfX(float x)
{
    return static_cast<int>((x + 3.0f) / 6.0f * kScreenShadowSize);
}
} // namespace

TEST_F(ScreenShadowMesaTest, TheCubesShadowIsCollectedIntoTheMaskAndDarkensTheGround)
{
    ASSERT_NE(m_Mesa, nullptr);
    ASSERT_TRUE(GetDeviceCaps().hasScreenSpaceShadows) << "GLES 3 collects in screen space";
    Level().shadows = 1;
    Shader* diffuse =
        dynamic_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kForwardDiffuseShaderResource));
    ASSERT_NE(nullptr, diffuse);
    ASSERT_TRUE(diffuse->IsSupported());
    Orvix::Material& grey = *MakeMaterial(diffuse);
    grey.SetColor(GetPropertyNameID("_Color"), ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f));

    // A plane at y = 0 and a unit cube above it, from 0.5 to 1.5.
    AddBox("Ground", Vector3f(0, -0.05f, 0), Vector3f(5, 0.05f, 5), grey);
    AddBox("Cube", Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f), grey);

    // Down and towards +x at 45 degrees: the shadow falls on x 0..2 of the
    // ground, x 0.5..2 of it beside the cube.
    const float k = std::sqrt(0.5f);
    const float c = std::cos(3.14159265f / 8.0f);
    const float s = std::sin(3.14159265f / 8.0f);
    Light& light = MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), Quaternionf(c * k, s * k, s * k, c * k));
    const Vector3f forward = light.GetWorldDirection();
    ASSERT_NEAR(k, forward.x, 1e-4f);
    ASSERT_NEAR(-k, forward.y, 1e-4f);

    // The mask as it stands after collection, copied out.
    RenderTexture& maskCopy = MakeTarget();
    RenderingCommandBuffer* copy = RenderingCommandBuffer::Create("copy mask");
    copy->Blit(RenderTargetIdentifier::Builtin(kBuiltinRenderTextureCurrentActive),
               RenderTargetIdentifier::Texture(maskCopy.GetInstanceID()));
    light.GetRenderEvents().Add(3, copy);
    copy->Release();

    // Straight down from above, orthographic over x and z -3..3.
    RenderTexture& target = MakeTarget();
    Camera& camera = *m_Camera;
    camera.GetTransformPtr()->SetPosition(Vector3f(0, 10, 0));
    camera.GetTransformPtr()->SetRotation(Quaternionf(k, 0, 0, k));
    camera.SetTargetTexture(&target);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    camera.SetNear(1.0f);
    camera.SetFar(20.0f);

    CullingOutput output;
    output.Init();
    camera.CullForFrame(output);
    ASSERT_TRUE(output.isCulled);
    m_Mesa->BeginFrame();
    camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
    // Both boxes went into the map.
    EXPECT_EQ(2, m_Mesa->GetFrameStats().GetCounters().shadowCasters);
    const std::vector<int> mask = MiddleRow(maskCopy);
    const std::vector<int> image = MiddleRow(target);
    m_Mesa->EndFrame();
    output.WaitForJobs();
    output.Release();

    const int shaded = ColumnOfX(1.25f);
    const int open = ColumnOfX(-1.25f);
    EXPECT_LT(mask[static_cast<std::size_t>(shaded)], 64) << ::testing::PrintToString(mask);
    EXPECT_GT(mask[static_cast<std::size_t>(open)], 200) << ::testing::PrintToString(mask);
    // Lit from above the cube's top sees no shadow either.
    EXPECT_GT(mask[static_cast<std::size_t>(ColumnOfX(0.0f))], 200);
    EXPECT_LT(image[static_cast<std::size_t>(shaded)] + 40, image[static_cast<std::size_t>(open)])
        << ::testing::PrintToString(image) << ::testing::PrintToString(Errors());
}
