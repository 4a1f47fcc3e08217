// Command buffers drawn for real on a headless Mesa context during a camera
// render: a temporary cleared and blitted to the camera's target, and a mesh
// drawn with a colour from the record's property block.
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace
{
// Side of the square back buffer in pixels. The red temporary uses it too, so that blit copies
// between surfaces of equal size.
constexpr int kSize = 16;

int PropertyID(const char* name)
{
    Glintform::FastPropertyName property;
    property.Init(name);
    return property.index;
}

class CommandBufferPixelTest : public CameraRenderMesaTest
{
protected:
    CommandBufferPixelTest() : CameraRenderMesaTest(kSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        // Shader services are made only when the base class has a Mesa context; ReleaseWorld tests
        // the same pointer, so setup and release stay paired.
        if (m_Mesa != nullptr)
            m_Mapper = CreateShaderServicesForTest();
    }
    // Order matters: the made objects go first, then the shader services that the shaders among
    // them rely on, and the base world last.
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            for (Object* object : m_Made)
                DestroyObjectNow(object);
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // Blue appears in neither test's drawing, so a blue pixel means that the command buffer left
    // no mark there.
    Camera& MakeBlueCamera()
    {
        Camera& camera = MakeCamera("Main");
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        return camera;
    }

    void RenderFrame()
    {
        m_Mesa->BeginFrame();
        GetCameraRegistry().RenderOnscreenCameras();
        m_Mesa->EndFrame();
    }

    // Makes the back buffer active, reads all of it and returns a copy of one pixel, because the
    // image dies with this call. A pixel takes four bytes in R, G, B, A order: x = 8 starts at
    // byte 32 of its row.
    std::vector<std::uint8_t> BackBufferPixel(int x, int y)
    {
        EXPECT_TRUE(SetBackBufferActive(0, -1, 0));
        Image image(kSize, kSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        const std::uint8_t* pixel = image.GetRowPtr(y) + 4 * x;
        return std::vector<std::uint8_t>(pixel, pixel + 4);
    }

    Orvix::Material& MakeColorMaterial()
    {
        Shader* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // Listed as soon as it exists, so it is destroyed with the world even if a later check
        // fails.
        m_Made.push_back(shader);
        const std::string program =
            std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") + kColoredGLES3 + "\" }";
        // _Color defaults to red, so a draw that ignored its property block would be told apart
        // from a green one. Cull Off and ZTest Always keep the quad's winding and the depth buffer
        // from hiding it.
        shader->SetScriptText("Shader \"Tests/Tint\" { Properties { _Color (\"Color\", Color) = (1,0,0,1) } "
                              "SubShader { Pass { Cull Off ZTest Always Program \"vp\" { " +
                                  program + " } Program \"fp\" { " + program + " } } } }",
                              0);
        EXPECT_TRUE(shader->IsSupported());
        Orvix::Material* material = Orvix::Material::CreateMaterial(shader, 0);
        m_Made.push_back(material);
        return *material;
    }

    // Two triangles over x, y in -10..10 at depth z.
    Mesh& MakeQuad(float z)
    {
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(&mesh);
        mesh.Reset();
        const Vector3f corners[4] = {{-10, -10, z}, {10, -10, z}, {10, 10, z}, {-10, 10, z}};
        mesh.SetVertices(corners, 4);
        // The triangles share the diagonal from corner 0 to corner 2 and together fill the square.
        const std::int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetSubMeshCount(1, false);
        mesh.SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
        // Bounds are computed from the vertices, so this has to follow SetVertices.
        mesh.RecalculateBounds();
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }

    ScriptMapper* m_Mapper = nullptr;
    // Objects to destroy in ReleaseWorld, in the order they were made. A test must not destroy one
    // of these itself, or it would be destroyed twice.
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(CommandBufferPixelTest, ATemporaryClearedRedAndBlittedToTheCameraTargetShowsRed)
{
    // Without a Mesa context the test fails here; it is not skipped.
    ASSERT_NE(m_Mesa, nullptr);
    Camera& camera = MakeBlueCamera();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Red");
    const int temporary = PropertyID("_RedTemporary");
    // The stream never releases it, so the pool count at the end shows that the camera render gave
    // it back.
    buffer->GetTemporaryRT(temporary, kSize, kSize, 0, 0, 0, 0, 1);
    buffer->SetRenderTarget(RenderTargetIdentifier::Temporary(temporary));
    buffer->ClearRenderTarget(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    buffer->Blit(RenderTargetIdentifier::Temporary(temporary), RenderTargetIdentifier::Builtin(2));
    camera.GetRenderEvents().Add(kCameraEventAfterEverything, buffer);
    // The camera's event list has its own reference, so the buffer stays alive for the render.
    buffer->Release();

    RenderFrame();
    EXPECT_EQ(BackBufferPixel(kSize / 2, kSize / 2), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // A corner as well as the centre, so a blit covering just part of the target would be noticed.
    EXPECT_EQ(BackBufferPixel(0, kSize - 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
    // The streamed text is evaluated only when the check fails, and then the list isn't empty, so
    // front() has an element to read.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(CommandBufferPixelTest, ADrawnMeshTakesTheColourOfItsPropertyBlock)
{
    ASSERT_NE(m_Mesa, nullptr);
    Camera& camera = MakeBlueCamera();
    Orvix::Material& material = MakeColorMaterial();
    Mesh& quad = MakeQuad(5.0f);

    Matrix4x4f identity;
    identity.SetIdentity();
    // One entry for _Color: four floats, starting at data word 0.
    const ShaderPropertyBlockDesc color{PropertyID("_Color"), 1, 4, 0, 0, 1, 0};
    // The block stores raw 32-bit words, so each float goes in by its bits; converting 1.0f to an
    // integer would store 1 instead.
    const std::uint32_t green[4] = {std::bit_cast<std::uint32_t>(0.0f), std::bit_cast<std::uint32_t>(1.0f),
                                    std::bit_cast<std::uint32_t>(0.0f), std::bit_cast<std::uint32_t>(1.0f)};
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Green");
    buffer->DrawMesh(identity, quad.GetInstanceID(), material.GetInstanceID(), 0, 0, {&color, 1, green, 4});
    // A pass the material lacks draws nothing and says so once.
    buffer->DrawMesh(identity, quad.GetInstanceID(), material.GetInstanceID(), 0, 5);
    camera.GetRenderEvents().Add(kCameraEventAfterForwardOpaque, buffer);
    buffer->Release();

    RenderFrame();
    // Green proves that the block was used: red would be the material's default and blue the bare
    // background.
    EXPECT_EQ(BackBufferPixel(kSize / 2, kSize / 2), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    // The second frame repeats the draw with pass 5, yet the list below holds one line, so the
    // message isn't said again for each frame.
    RenderFrame();
    EXPECT_EQ(Errors(), std::vector<std::string>{"RenderingCommandBuffer: invalid pass index 5 in DrawMesh"});
}
