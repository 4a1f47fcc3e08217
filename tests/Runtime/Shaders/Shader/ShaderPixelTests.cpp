// Shaders loaded from text drawing on a headless Mesa context: a hand-written
// shader's first pass draws its colour; a shader the device cannot run draws
// with the error shader, magenta, after the console lines.
#include "ShaderPixelTestSupport.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

namespace
{
// Loads shaders from text, applies a pass and compares the centre pixel that is read back.
// DrawShader serves the tests that want pass 0 of the active subshader; the forward diffuse test
// checks render paths and pass order first and then applies its pass itself. The target is cleared
// to blue before each draw, so none of the expected colours can come from a draw that did nothing.
class ShaderPixels : public ShaderPixelTest
{
protected:
    // Pass 0 of the shader's active subshader with the shader's defaults.
    std::vector<std::uint8_t> DrawShader(Shader& shader)
    {
        Glintform::ShaderRuntime* runtime = shader.GetRuntimeShader();
        EXPECT_NE(nullptr, runtime);
        // EXPECT_NE does not leave the function, so null needs its own return; the empty vector
        // then fails the caller's comparison.
        if (runtime == nullptr)
            return {};
        Glintform::PropertySheet* sheet = shader.CreatePropertySheet(kMemShader);
        Glintform::Pass* pass = runtime->GetSubShader(runtime->GetActiveSubShaderIndex())->GetPass(0);
        // The lambda borrows the sheet and runs inside DrawCentre after the clear, so the sheet
        // may be released only once the draw has returned.
        const std::vector<std::uint8_t> pixel =
            DrawCentre([&] { return pass->Apply(0, sheet, GetGlobalShaderState(), &shader); });
        sheet->Release();
        return pixel;
    }
};
} // namespace

TEST_F(ShaderPixels, HandWrittenShaderDrawsItsColour)
{
    // Without a Mesa context there is no device to draw through, and DrawCentre would dereference
    // null.
    ASSERT_NE(nullptr, m_Mesa);
    Shader::GetErrorShader();
    Shader* shader = MakeShader(ColoredShaderText());
    ASSERT_TRUE(shader->IsSupported()) << Console();
    // The default _Color of (0,1,0,1) is read back as bytes, with 1 becoming 255.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 255, 0, 255}), DrawShader(*shader)) << Console();
}

TEST_F(ShaderPixels, UnsupportedShaderDrawsMagenta)
{
    ASSERT_NE(nullptr, m_Mesa);
    ASSERT_NE(nullptr, Shader::GetErrorShader());
    // Both programs hold only a metal block, which this device does not take, so the vertex
    // program ends up empty. The pass has no Name, hence the empty quotes in the expected message.
    Shader* shader = MakeShader("Shader \"Tests/MetalOnly\" { SubShader { Pass { Program \"vp\" { SubProgram "
                                "\"metal \" { \"metal_vs\" } } Program \"fp\" { SubProgram \"metal \" { \"metal_fs\" "
                                "} } } } }");
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_NE(std::string::npos, Console().find("WARNING: Shader Unsupported: 'Tests/MetalOnly' - Pass '' has no "
                                                "vertex shader\n"))
        << Console();
    EXPECT_NE(std::string::npos,
              Console().find("WARNING: Shader Unsupported: 'Tests/MetalOnly' - Setting to default shader.\n"));
    // An unsupported shader still has a runtime for DrawShader to apply.
    EXPECT_EQ((std::vector<std::uint8_t>{255, 0, 255, 255}), DrawShader(*shader)) << Console();
}

TEST_F(ShaderPixels, ForwardDiffuseShaderServesTheForwardPathWithBaseAddAndCasterPasses)
{
    ASSERT_NE(nullptr, m_Mesa);
    Shader::GetErrorShader();
    Shader* shader = MakeShader(GetForwardDiffuseShaderText());
    ASSERT_TRUE(shader->IsSupported()) << Console();
    const Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
    ASSERT_EQ(0, runtime.GetRenderPathSubShader(2));
    // The same subshader serves the light pre-pass.
    ASSERT_EQ(0, runtime.GetRenderPathSubShader(3));
    // Both render paths asserted above lead to index 0, so the pass checks and the draw use that
    // subshader directly.
    const Glintform::SubShader& subShader = *runtime.GetSubShader(0);
    ASSERT_EQ(5, subShader.GetPassCount());
    EXPECT_EQ(kLightModeForwardBase, subShader.GetPass(0)->GetLightMode());
    EXPECT_EQ(kLightModeForwardAdd, subShader.GetPass(1)->GetLightMode());
    EXPECT_EQ(kLightModePrePassBase, subShader.GetPass(2)->GetLightMode());
    EXPECT_EQ(kLightModePrePassFinal, subShader.GetPass(3)->GetLightMode());
    EXPECT_EQ(kLightModeShadowCaster, subShader.GetPass(4)->GetLightMode());
    EXPECT_TRUE(subShader.HasForwardAddPass());
    // Without lights, harmonics or colour set the base pass draws black.
    Glintform::PropertySheet* sheet = shader->CreatePropertySheet(kMemShader);
    const std::vector<std::uint8_t> pixel =
        DrawCentre([&] { return subShader.GetPass(0)->Apply(0, sheet, GetGlobalShaderState(), shader); });
    sheet->Release();
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 255}), pixel) << Console();
}
