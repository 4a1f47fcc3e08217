// Shaders loaded from text drawing on a headless Mesa context: a hand-written
// shader's first pass draws its colour; a shader the device cannot run draws
// with the error shader, magenta, after the console lines.
#include "ShaderTestSupport.h"

#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/Shaders/Properties/GlobalShaderState.h"
#include "Runtime/Shaders/Properties/PropertySheet.h"
#include "tests/Runtime/GfxDevice/GLES/MesaDeviceForTests.h"

namespace
{
constexpr int kSize = 16;

const char* const kGreenGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

std::string ColoredShaderText()
{
    const std::string program = std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") +
                                kGreenGLES3 + "\" }";
    return "Shader \"Tests/Colored\" { Properties { _Color (\"Color\", Color) = (0,1,0,1) } SubShader { Pass { "
           "Program \"vp\" { " +
           program + " } Program \"fp\" { " + program + " } } } }";
}

class ShaderPixels : public ShaderTest
{
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        m_Mesa = CreateMesaDeviceForTests(kSize);
        if (m_Mesa != nullptr)
            SetRealGfxDevice(m_Mesa);
    }
    void TearDown() override
    {
        // Programs go before the device that made them.
        for (auto it = m_Shaders.rbegin(); it != m_Shaders.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        m_Shaders.clear();
        GetBuiltinResources().UnloadAllResources();
        Shader::CleanupShaderSystem();
        if (m_Mesa != nullptr)
            DestroyGfxDevice();
        ShaderTest::TearDown();
    }

    // Clears to blue, draws a full-target triangle with pass 0 of the
    // shader's active subshader; the centre pixel.
    std::vector<std::uint8_t> DrawCentre(Shader& shader)
    {
        GfxDeviceGLES& device = *m_Mesa;
        Glintform::ShaderRuntime* runtime = shader.GetRuntimeShader();
        EXPECT_NE(nullptr, runtime);
        if (runtime == nullptr)
            return {};
        Glintform::PropertySheet* sheet = shader.CreatePropertySheet(kMemShader);
        device.BeginFrame();
        device.SetViewport(GfxRectInt{0, 0, kSize, kSize});
        device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        Glintform::Pass* pass = runtime->GetSubShader(runtime->GetActiveSubShaderIndex())->GetPass(0);
        const ChannelAssigns* channels = pass->Apply(0, sheet, GetGlobalShaderState(), &shader);
        EXPECT_NE(channels, nullptr);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);

        const float vertices[3][3] = {{-1.0f, -1.0f, 0.0f}, {3.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}};
        // Wound so that the shaders' default back-face cull keeps it with
        // these matrices.
        const std::uint16_t indices[3] = {0, 2, 1};
        VertexBuffer* vertexBuffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
        IndexBuffer* indexBuffer = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
        VertexChannelLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        VertexStreamSource stream{vertexBuffer, sizeof(vertices[0])};
        DrawBuffersRange range;
        range.indexCount = 3;
        range.vertexCount = 3;
        if (channels != nullptr)
            device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), *channels);

        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        device.EndFrame();
        device.DeleteVertexBuffer(vertexBuffer);
        device.DeleteIndexBuffer(indexBuffer);
        sheet->Release();
        const std::size_t centre = (kSize / 2 * kSize + kSize / 2) * 4;
        return std::vector<std::uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4);
    }

    GfxDeviceGLES* m_Mesa = nullptr;
};
} // namespace

TEST_F(ShaderPixels, HandWrittenShaderDrawsItsColour)
{
    ASSERT_NE(nullptr, m_Mesa);
    Shader::GetErrorShader();
    Shader* shader = MakeShader(ColoredShaderText());
    ASSERT_TRUE(shader->IsSupported()) << Console();
    EXPECT_EQ((std::vector<std::uint8_t>{0, 255, 0, 255}), DrawCentre(*shader)) << Console();
}

TEST_F(ShaderPixels, UnsupportedShaderDrawsMagenta)
{
    ASSERT_NE(nullptr, m_Mesa);
    ASSERT_NE(nullptr, Shader::GetErrorShader());
    Shader* shader = MakeShader("Shader \"Tests/MetalOnly\" { SubShader { Pass { Program \"vp\" { SubProgram "
                                "\"metal \" { \"metal_vs\" } } Program \"fp\" { SubProgram \"metal \" { \"metal_fs\" "
                                "} } } } }");
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_NE(std::string::npos, Console().find("WARNING: Shader Unsupported: 'Tests/MetalOnly' - Pass '' has no "
                                                "vertex shader\n"))
        << Console();
    EXPECT_NE(std::string::npos,
              Console().find("WARNING: Shader Unsupported: 'Tests/MetalOnly' - Setting to default shader.\n"));
    EXPECT_EQ((std::vector<std::uint8_t>{255, 0, 255, 255}), DrawCentre(*shader)) << Console();
}
