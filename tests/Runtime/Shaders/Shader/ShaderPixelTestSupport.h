// Drawing with loaded shaders on a headless Mesa context, for the shader and
// material pixel tests: a GLES3 shader with a colour property, and a fixture
// that draws a full-target triangle and reads the centre pixel.
#pragma once

#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/ColoredShaderText.h"
#include "tests/Support/MesaTestDevice.h"

#include <functional>

inline constexpr int kPixelTestSize = 16;

// The vertex colours, unlit.
inline const char* const kVertexColorGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out mediump vec4 xlv_COLOR;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_COLOR = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec4 xlv_COLOR;
out mediump vec4 fragColor;
void main() { fragColor = xlv_COLOR; }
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
    // The device drawn through: here the GLES device; a test may draw
    // through a client instead.
    virtual GfxDevice* CreateDrawingDevice()
    {
        GfxDeviceGLES* mesa = CreateMesaDeviceForTests(kPixelTestSize);
        if (mesa != nullptr)
            SetRealGfxDevice(mesa);
        return mesa;
    }

    void SetUp() override
    {
        ShaderTest::SetUp();
        m_Drawing = CreateDrawingDevice();
        if (m_Drawing != nullptr)
            m_Mesa = static_cast<GfxDeviceGLES*>(&GetRealGfxDevice());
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
        m_Mesa = nullptr;
        m_Drawing = nullptr;
        ShaderTest::TearDown();
    }

    // Clears to blue, sets up the pass with setPass, draws a full-target
    // triangle; the centre pixel.
    std::vector<std::uint8_t> DrawCentre(const std::function<const ChannelAssigns*()>& setPass)
    {
        GfxDevice& device = *m_Drawing;
        BeginBlueFrame(device, kPixelTestSize);
        return DrawCoveringTriangleCentre(device, kPixelTestSize, setPass());
    }

    // The GLES device; through the client, the worker's.
    GfxDeviceGLES* m_Mesa = nullptr;
    // The device drawn through: the GLES device or the client.
    GfxDevice* m_Drawing = nullptr;
};
