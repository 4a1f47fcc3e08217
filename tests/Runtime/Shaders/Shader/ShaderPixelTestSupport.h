// Drawing with loaded shaders on a headless Mesa context, for the shader and
// material pixel tests: a GLES3 shader with a colour property, and a fixture
// that draws a full-target triangle and reads the centre pixel.
#pragma once

#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/Shaders/Properties/GlobalShaderState.h"
#include "Runtime/Shaders/Properties/PropertySheet.h"
#include "tests/Runtime/GfxDevice/GLES/MesaDeviceForTests.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <functional>

inline constexpr int kPixelTestSize = 16;

inline const char* const kColoredGLES3 = R"(#ifdef VERTEX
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

inline std::string ColoredShaderText()
{
    const std::string program = std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") +
                                kColoredGLES3 + "\" }";
    return "Shader \"Tests/Colored\" { Properties { _Color (\"Color\", Color) = (0,1,0,1) } SubShader { Pass { "
           "Program \"vp\" { " +
           program + " } Program \"fp\" { " + program + " } } } }";
}

class ShaderPixelTest : public ShaderTest
{
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        m_Mesa = CreateMesaDeviceForTests(kPixelTestSize);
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

    // Clears to blue, sets up the pass with setPass, draws a full-target
    // triangle; the centre pixel.
    std::vector<std::uint8_t> DrawCentre(const std::function<const ChannelAssigns*()>& setPass)
    {
        GfxDeviceGLES& device = *m_Mesa;
        device.BeginFrame();
        device.SetViewport(GfxRectInt{0, 0, kPixelTestSize, kPixelTestSize});
        device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        const ChannelAssigns* channels = setPass();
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

        std::vector<std::uint8_t> pixels(kPixelTestSize * kPixelTestSize * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, kPixelTestSize, kPixelTestSize, pixels.data()));
        device.EndFrame();
        device.DeleteVertexBuffer(vertexBuffer);
        device.DeleteIndexBuffer(indexBuffer);
        const std::size_t centre = (kPixelTestSize / 2 * kPixelTestSize + kPixelTestSize / 2) * 4;
        return std::vector<std::uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4);
    }

    GfxDeviceGLES* m_Mesa = nullptr;
};
