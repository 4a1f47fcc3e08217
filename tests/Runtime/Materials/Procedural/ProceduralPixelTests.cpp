// On a headless Mesa context: a procedural material drawn through SetPass
// shows its output's placeholder before generation and the engine's image
// after it, read back from the target.
#include "ProceduralTestSupport.h"

#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

namespace
{
// Samples _MainTex at the centre.
const char* const kSampleCentreGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, vec2(0.5, 0.5)); }
#endif
)";

std::string SampleCentreShaderText()
{
    const std::string program = std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") +
                                kSampleCentreGLES3 + "\" }";
    return "Shader \"Tests/SampleCentre\" { Properties { _MainTex (\"Tex\", 2D) = \"white\" {} } SubShader { Pass { "
           "Program \"vp\" { " +
           program + " } Program \"fp\" { " + program + " } } } }";
}

class ProceduralPixels : public ProceduralTest::World<ShaderPixelTest>
{
protected:
    void TearDown() override
    {
        // Device textures go before the device.
        SubstanceSystem::Destroy();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(FindObjectInInstanceIDMap(*it));
        m_Objects.clear();
        ProceduralTest::World<ShaderPixelTest>::TearDown();
    }
    // Cleared to green (neither the placeholder nor the output's colour),
    // then the covering triangle through the material's pass.
    std::vector<std::uint8_t> Draw(ProceduralMaterial& material)
    {
        GfxDeviceGLES& device = *m_Mesa;
        device.BeginFrame();
        device.SetViewport(GfxRectInt{0, 0, kPixelTestSize, kPixelTestSize});
        device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        return DrawCoveringTriangleCentre(device, kPixelTestSize, material.SetPass(0, GetGlobalShaderState(), 0));
    }
};
} // namespace

TEST_F(ProceduralPixels, TheOutputShowsThePlaceholderThenTheGeneratedImage)
{
    ASSERT_NE(nullptr, m_Mesa);
    Shader* shader = MakeShader(SampleCentreShaderText());
    ASSERT_TRUE(shader->IsSupported());
    ProceduralMaterial* material = MakeMaterial(MakePackage(), 0);
    material->SetShader(shader);
    ProceduralTexture* output = material->m_Textures[0];
    Load(*output);
    Load(*material);
    material->SetTexture(GetPropertyNameID("_MainTex"), output);

    // The placeholder's bytes FF 00 00 FF as ARGB: opaque blue.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 255, 255}), Draw(*material));

    SubstanceSystem::Create(0);
    material->RequestRegeneration();
    FramesUntilIdle();
    ASSERT_EQ(kProceduralUploadGenerated, output->GetUploadState());
    const std::vector<std::uint8_t> pixel = Draw(*material);
    ASSERT_EQ(4u, pixel.size());
    const int expected[4] = {51, 102, 153, 255};
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(expected[channel], pixel[channel], 1) << "channel " << channel;
}

