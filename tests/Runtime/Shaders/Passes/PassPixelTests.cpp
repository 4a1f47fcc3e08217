// A pass drawing on a headless Mesa context: blend factors read from the
// material's properties reach GL through the pass's device state objects.
#include "Runtime/Shaders/Passes/GlintformPass.h"

#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Runtime/GfxDevice/ShaderProperties/PropertyNameTestSupport.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One source text holds both stages, split by the VERTEX and FRAGMENT defines, so the test fills
// program slot 1 only. The fragment colour is _Color unchanged, which leaves it to the blend state
// how the colour mixes with the target.
const char* const kColoredTriangle = "!!GLES3\n"
                                     "#ifdef VERTEX\n"
                                     "#version 300 es\n"
                                     "in vec4 in_POSITION0;\n"
                                     "uniform mat4 glstate_matrix_mvp;\n"
                                     "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "#version 300 es\n"
                                     "precision mediump float;\n"
                                     "uniform vec4 _Color;\n"
                                     "out vec4 color;\n"
                                     "void main() { color = _Color; }\n"
                                     "#endif\n";

constexpr int kSize = 16;

// Clears to blue, applies the pass with the material and key, draws a
// triangle over the target; the centre pixel.
std::vector<std::uint8_t> DrawWithPass(GfxDeviceGLES& device, Glintform::Pass& pass, std::uint32_t key,
                                       const Glintform::PropertySheet* material)
{
    // The frame has to begin before Apply, which sets the device up for the draw that follows. The
    // channel assignments Apply returns go straight to that draw.
    BeginBlueFrame(device, kSize);
    return DrawCoveringTriangleCentre(device, kSize, pass.Apply(key, material, GetGlobalShaderState(), nullptr));
}
} // namespace

TEST(PassPixels, BlendFactorsFromSheetPropertiesBlendTheDrawnPixels)
{
    // Starts before the device is created, so the text printed with the first pixel check can help
    // explain a failure.
    ConsoleCapture capture;
    GfxDeviceGLES* device = CreateMesaDeviceForTests(kSize);
    ASSERT_NE(device, nullptr);
    {
        const GlobalShaderState& global = GetGlobalShaderState();
        Glintform::PropertySheet* defaults = Glintform::PropertySheet::Create(kMemShader);
        defaults->SetFloat(Name("_SrcBlend"), 1.0f);
        defaults->SetFloat(Name("_DstBlend"), 0.0f);
        // The copy starts with the default factors 1 and 0, so the material agrees with the
        // defaults on blending until its own values change below.
        Glintform::PropertySheet* material = Glintform::PropertySheet::CreateCopy(kMemShader, *defaults);
        material->SetVector(Name("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 0.5f));

        auto* pass = new Glintform::Pass(Glintform::kPassNormal);
        Glintform::PassState& state = pass->GetState();
        Glintform::Program* program = Glintform::Program::Create(1, 1);
        program->AddSubProgram(new Glintform::SubProgram(kColoredTriangle, &pass->GetReferencedProperties()));
        state.SetProgram(1, program);
        // The pass state keeps its own reference to the program, so the local one can be dropped
        // here.
        program->Release();
        using PS = Glintform::PassState;
        // Colour and alpha read the same two properties, so their factors stay equal and separate
        // alpha blending is not asked for.
        for (int factor : {PS::kSrcColor, PS::kSrcAlpha})
            state.m_Blend[factor] = ShaderPropertyValue::Property(GetPropertyNameID("_SrcBlend"));
        for (int factor : {PS::kDstColor, PS::kDstAlpha})
            state.m_Blend[factor] = ShaderPropertyValue::Property(GetPropertyNameID("_DstBlend"));
        state.m_Blend[PS::kColorMask] = ShaderPropertyValue::Literal(15.0f);
        state.m_DepthFunc = ShaderPropertyValue::Literal(8.0f);
        std::vector<std::int32_t> stateProperties;
        // Gathers the properties the state reads. Their values are hashed into the material's key
        // further down.
        state.CollectStateProperties(defaults, stateProperties);
        // Key 0 holds the states built from the defaults, and it is the entry Apply falls back to
        // for a key it does not know.
        state.EnsureDeviceStates(0, defaults, global);

        // Opaque with the defaults: the material's colour replaces the blue.
        const std::vector<std::uint8_t> opaque = DrawWithPass(*device, *pass, 0, material);
        // Factors 1 and 0 give 1 * red + 0 * blue, so the material's alpha of 0.5 has no effect
        // yet.
        EXPECT_EQ(opaque[0], 255) << capture.Text();
        EXPECT_EQ(opaque[2], 0);

        // SrcAlpha / OneMinusSrcAlpha from the material: half red over blue.
        material->SetFloat(Name("_SrcBlend"), 5.0f);
        material->SetFloat(Name("_DstBlend"), 10.0f);
        // The key is computed after both values have changed, and its states are made before the
        // draw. Without that entry Apply would use the opaque key-0 states and the pixel would
        // stay pure red.
        const std::uint32_t key = StatePropertyHash(stateProperties, material, global);
        state.EnsureDeviceStates(key, material, global);
        const std::vector<std::uint8_t> blended = DrawWithPass(*device, *pass, key, material);
        // Red is 1.0 * 0.5 and blue is 1.0 * (1 - 0.5), each 127.5 out of 255. The tolerance of 2
        // leaves room for rounding.
        EXPECT_NEAR(blended[0], 128, 2);
        EXPECT_EQ(blended[1], 0);
        EXPECT_NEAR(blended[2], 128, 2);

        pass->Release();
        material->Release();
        defaults->Release();
    }
    // Comes after the releases above, so the pass and its program are gone before the device they
    // were used with.
    DestroyMesaDeviceForTests();
}
