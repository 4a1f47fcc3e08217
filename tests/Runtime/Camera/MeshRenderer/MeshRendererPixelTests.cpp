// A mesh renderer drawing on a headless Mesa context through a material of a
// small hand-written shader: a scaled cube lights exactly the pixels it
// covers, and an additional-streams mesh's colours replace the main mesh's.
#include "tests/Runtime/Camera/MeshRenderer/MeshRendererTestWorld.h"

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"
#include "tests/Support/MesaTestDevice.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;

// Renders cubes through a GLES device into a target of 16 by 16 pixels and judges the picture by
// counting the pixels of one colour inside and outside a square. SetUp puts the Mesa device in the
// place of the recording one; a test then builds a shader text, a material, a cube and its
// renderer, calls Draw and passes the returned bytes to CountInside. Objects made on the way are
// tracked by instance ID, because what they hold on the device must be released while that device
// exists. The expected pixel ranges depend on this size.
constexpr int kSize = 16;

// The flat shader is the shader tests' kColoredGLES3 (the material's _Color),
// the vertex-colour one their kVertexColorGLES3.

std::string ShaderText(const char* name, const char* binds, const char* glsl)
{
    // The same program text goes into both the vp and the fp block, so the GLSL passed in has to
    // serve both stages.
    const std::string program =
        std::string("SubProgram \"gles3 \" { ") + binds + " \"!!GLES3\n" + glsl + "\" }";
    // Culling is off, so the winding of the cube's triangles cannot hide a face. The default
    // _Color is green, so a red cube shows that the material's own value arrived.
    return std::string("Shader \"") + name +
           "\" { Properties { _Color (\"Color\", Color) = (0,1,0,1) } SubShader { Pass { Cull Off "
           "Program \"vp\" { " +
           program + " } Program \"fp\" { " + program + " } } } }";
}

class MeshRendererPixelTest : public MeshRendererWorld
{
protected:
    void SetUp() override
    {
        // The base makes the recording device the real one, so the switch to Mesa has to come
        // after it.
        MeshRendererWorld::SetUp();
        m_Mapper = CreateShaderServicesForTest();
        m_Mesa = CreateMesaDeviceForTests(kSize);
        // Without a Mesa device the recording one stays in place, and the tests stop at their
        // check of m_Mesa before drawing.
        if (m_Mesa != nullptr)
            SetRealGfxDevice(m_Mesa);
        Shader::GetErrorShader();
    }
    // Objects go newest first, so a game object goes before the cube it draws and a material
    // before its shader. The shader services and the device follow, and the base comes last
    // because it stops the object system.
    void TearDown() override
    {
        // Device objects (programs, buffers) go before the device.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        DestroyShaderServicesForTest(m_Mapper);
        if (m_Mesa != nullptr)
            DestroyMesaDeviceForTests();
        // The base stops the engine objects before it clears the device pointers, so the recording
        // device has to be back in place by then.
        SetGfxDevice(&TestDevice());
        MeshRendererWorld::TearDown();
    }

    // Keeps the ID and not the address, since TearDown looks each object up again. Calling it
    // right after creation keeps m_Made in the order of creation, which the reverse walk there
    // relies on.
    InstanceID Track(Object& object)
    {
        m_Made.push_back(object.GetInstanceID());
        return object.GetInstanceID();
    }
    Orvix::Material& MakeMaterial(const std::string& shaderText)
    {
        Shader& shader = *static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        Track(shader);
        shader.SetScriptText(shaderText, 0);
        // An unsupported shader is reported here and not only as a wrong pixel count later.
        EXPECT_TRUE(shader.IsSupported());
        Orvix::Material& material = *Orvix::Material::CreateMaterial(&shader, 0);
        Track(material);
        return material;
    }
    // A unit cube (eight shared corners, twelve triangles), optionally in
    // one vertex colour.
    Mesh& MakeCube(const ColorRGBA32* color)
    {
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        Track(mesh);
        mesh.Reset();
        Vector3f corners[8];
        GetBoxCorners(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f), corners);
        mesh.SetVertices(corners, 8);
        if (color != nullptr)
        {
            const std::vector<ColorRGBA32> colors(8, *color);
            mesh.SetColors32(colors.data(), 8);
        }
        // The indices rely on the corner order of GetBoxCorners. The first six close the face of
        // corners 0 to 3, the next six the opposite face of corners 4 to 7, and the other four
        // faces join the two.
        const std::int32_t triangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh.SetTriangles(triangles, 36, 0, kPrimitiveTriangles);
        mesh.RecalculateBounds();
        // Comes after the vertices, colours, triangles and bounds are set, so the finished mesh is
        // what reaches the device.
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }
    // A cube renderer scaled to half size, drawing with the material.
    MeshRenderer& MakeCubeRenderer(Mesh& mesh, Orvix::Material& material)
    {
        GameObject& gameObject = MakeGameObject("Cube", {"Transform", "MeshFilter", "MeshRenderer"});
        Track(gameObject);
        gameObject.GetTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
        ComponentOf<MeshFilter>(gameObject).SetSharedMesh(mesh.GetInstanceID());
        MeshRenderer& renderer = ComponentOf<MeshRenderer>(gameObject);
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(material.GetInstanceID(), 0);
        return renderer;
    }
    // Clears to blue, sets the material's pass, draws the renderer's first
    // material slot with its world matrix and identity view and projection;
    // the whole target (RGBA rows).
    std::vector<std::uint8_t> Draw(MeshRenderer& renderer, Orvix::Material& material)
    {
        GfxDeviceGLES& device = *m_Mesa;
        BeginBlueFrame(device, kSize);
        const ChannelAssigns* channels = material.SetPass(0, GetGlobalShaderState(), 0);
        EXPECT_NE(channels, nullptr);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSize * kSize * 4));
        // Without channels nothing is drawn and the bytes stay zero, but the frame is still ended.
        if (channels != nullptr)
        {
            // With identity view and projection, world positions are clip positions, which lets
            // the tests work out the covered pixels by hand.
            Matrix4x4f identity;
            identity.SetIdentity();
            device.SetProjectionMatrix(identity);
            device.SetViewMatrix(identity);
            AABB bounds;
            // The box is not used. Asking for it first lets the renderer settle its transform info
            // before the world matrix is read, as no update-list flush runs here.
            renderer.GetWorldAABB(bounds);
            device.SetWorldMatrix(renderer.GetTransformInfo().worldMatrix);
            renderer.Render(renderer.GetSubMeshIndex(0), *channels);
            EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        }
        device.EndFrame();
        return pixels;
    }
    // Pixels of the colour, and whether each lies in the square [first, last]
    // on both axes.
    static int CountInside(const std::vector<std::uint8_t>& pixels, const ColorRGBA32& color, int first, int last,
                           int& outside)
    {
        int inside = 0;
        // Set to zero on each call, so a test can pass the same variable again.
        outside = 0;
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kSize + x) * 4)];
                // Allows two steps of rounding per channel and leaves alpha out.
                const bool match = std::abs(p[0] - color.r) <= 2 && std::abs(p[1] - color.g) <= 2 &&
                                   std::abs(p[2] - color.b) <= 2;
                if (!match)
                    continue;
                const bool in = x >= first && x <= last && y >= first && y <= last;
                (in ? inside : outside) += 1;
            }
        }
        return inside;
    }

    GfxDeviceGLES* m_Mesa = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<InstanceID> m_Made;
};

TEST_F(MeshRendererPixelTest, AHalfSizeCubeLightsTheCentralPixels)
{
    ASSERT_NE(m_Mesa, nullptr);
    Orvix::Material& material = MakeMaterial(ShaderText("Tests/Flat", "Bind \"vertex\" Vertex", kColoredGLES3));
    material.SetColor(GetPropertyNameID("_Color"), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    MeshRenderer& renderer = MakeCubeRenderer(MakeCube(nullptr), material);
    const std::vector<std::uint8_t> pixels = Draw(renderer, material);
    // The cube spans -0.25 .. 0.25 in clip space: pixel centres 6 to 9.
    int outside = 0;
    // The centre of pixel x lies at (x + 0.5) / 8 - 1: pixel 6 at -0.1875 is inside and pixel 5 at
    // -0.3125 is outside. The cube's edges fall between pixels, so rounding cannot tip the count
    // of 4 * 4.
    EXPECT_EQ(CountInside(pixels, ColorRGBA32(255, 0, 0, 255), 6, 9, outside), 16);
    EXPECT_EQ(outside, 0);
    int blueOutside = 0;
    // The other 240 pixels must still have the clear colour, which rules out stray drawing in a
    // third colour.
    EXPECT_EQ(CountInside(pixels, ColorRGBA32(0, 0, 255, 255), 0, kSize - 1, blueOutside), kSize * kSize - 16);
}

TEST_F(MeshRendererPixelTest, AdditionalStreamColoursReplaceTheMainMeshColours)
{
    ASSERT_NE(m_Mesa, nullptr);
    Orvix::Material& material = MakeMaterial(
        ShaderText("Tests/VertexColor", "Bind \"vertex\" Vertex Bind \"color\" Color", kVertexColorGLES3));
    const ColorRGBA32 red(255, 0, 0, 255);
    const ColorRGBA32 green(0, 255, 0, 255);
    Mesh& cube = MakeCube(&red);
    MeshRenderer& renderer = MakeCubeRenderer(cube, material);
    int outside = 0;
    // The main mesh's red is seen first, so the green further down can only come from the
    // additional streams.
    EXPECT_EQ(CountInside(Draw(renderer, material), red, 6, 9, outside), 16);

    // Colours only, one per cube corner.
    Mesh& colours = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    Track(colours);
    colours.Reset();
    // The mask asks for the colour channel alone, and the eight vertices match the cube's corners
    // one to one.
    colours.ResizeVertices(8, 1u << kShaderChannelColor);
    const std::vector<ColorRGBA32> greens(8, green);
    colours.SetColors32(greens.data(), 8);
    colours.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    renderer.SetAdditionalVertexStreams(&colours);
    const std::vector<std::uint8_t> pixels = Draw(renderer, material);
    EXPECT_EQ(CountInside(pixels, green, 6, 9, outside), 16);
    EXPECT_EQ(outside, 0);
    // The square covers the whole target, so this finds red at any pixel.
    EXPECT_EQ(CountInside(pixels, red, 0, kSize - 1, outside), 0);
}
} // namespace
