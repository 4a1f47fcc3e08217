// GLSL programs on a headless Mesa context: made from a variant text the way
// shader loading makes them, reflected at Mesa's locations, and drawing with
// values written by PrepareValues.
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// GoogleTest builds a fresh fixture object for each test, so every test starts with its own
// console capture, creation output and empty program slot. The usual path is Create, then checks
// on m_Output's reflected parameters, then DrawAndReadCenter with the same program and parameters.
class GlslProgramPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceForTests(kSize);
        // A fatal failure here skips the test body but TearDown still runs, so the bodies can use
        // m_Device without checking it.
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        // The program has to go while the device still exists. Left to the member's own
        // destructor, it would be deleted after TearDown had already destroyed the device.
        m_Program.reset();
        DestroyMesaDeviceForTests();
    }

    // Through the creation entry point shader loading uses.
    GlslGpuProgramGLES* Create(const char* text)
    {
        // Creation also fills m_Output: the tests read the reflected parameters from it, and the
        // draw takes its channel assigns from it.
        GpuProgram* program = CreateGpuProgram(text, m_Output);
        // The downcast is unchecked, so the text must be one that makes a GLSL program. The
        // fixture owns the result; a second Create in one test would delete the first program and
        // leave its returned pointer dangling.
        m_Program.reset(static_cast<GlslGpuProgramGLES*>(program));
        return m_Program.get();
    }

    // Draws a triangle over the whole target with the program and the
    // material's values; the centre pixel's RGBA.
    std::vector<std::uint8_t> DrawAndReadCenter(GlslGpuProgramGLES& program, const GpuProgramParameters& params,
                                                const Glintform::PropertySheet* material)
    {
        GfxDeviceGLES& device = *m_Device;
        BeginBlueFrame(device, kSize);
        // The three arrays are indexed alike, so program, parameters and sheet must sit in the
        // same slot. Only index 1 is filled and the rest are null; one slot is enough because the
        // GLSL program holds both stages.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
        const GpuProgramParameters* paramSets[kShaderTypeCount] = {nullptr, &params};
        const Glintform::PropertySheet* sheets[kShaderTypeCount] = {nullptr, material};
        // The value blocks are a named local so that they outlive both the shader setup and the
        // draw.
        const StageValueBlocks values(paramSets, sheets);
        device.SetShadersThreadable(programs, paramSets, values.Get());

        // With culling off, the winding of the covering triangle cannot decide whether the centre
        // pixel gets drawn.
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(noCull));
        const std::vector<std::uint8_t> pixel =
            DrawCoveringTriangleCentre(device, kSize, &m_Output.GetChannelAssigns());
        // A non-fatal check, so the pixel is still returned and the caller's colour checks add to
        // the report.
        EXPECT_EQ(device.GetApi().Functions().GetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixel;
    }

    // Device creation, frame start and the centre read all take this one size, which keeps the
    // read pixel in the middle of the target.
    static constexpr int kSize = 16;
    // Constructed with the fixture, before SetUp runs, so messages from device creation are
    // captured as well.
    ConsoleCapture m_Capture;
    GfxDeviceGLES* m_Device = nullptr;
    CreateGpuProgramOutput m_Output;
    std::unique_ptr<GlslGpuProgramGLES> m_Program;
};

// One text carries both stages, selected by VERTEX and FRAGMENT. The output is a product of two
// uniforms, so if either were left at GL's initial zero the triangle would come out black.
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
                                     "uniform float _Scale;\n"
                                     "out vec4 color;\n"
                                     "void main() { color = _Color * _Scale; }\n"
                                     "#endif\n";
} // namespace

TEST_F(GlslProgramPixelTest, DrawsATriangleColouredFromThePreparedValues)
{
    GlslGpuProgramGLES* program = Create(kColoredTriangle);
    ASSERT_NE(program, nullptr) << m_Capture.Text();
    ASSERT_TRUE(program->IsSupported()) << m_Capture.Text();
    GpuProgramParameters& params = m_Output.GetParameters();
    // GL reports -1 for a uniform that is not active, so zero or more means the matrix was found
    // and filed as a built-in.
    EXPECT_GE(params.GetBuiltinMatrixParams()[kShaderMatMVP].location, 0);

    // The colour comes from the material, the scale from the global sheet.
    Glintform::PropertySheet* material = Glintform::PropertySheet::Create(kMemShader);
    material->SetVector(Glintform::FastPropertyName{GetPropertyNameID("_Color")}, Vector4f(1.0f, 0.5f, 0.0f, 1.0f));
    Glintform::PropertySheet* global = GetGlobalShaderState().GetProperties();
    ASSERT_NE(global, nullptr);
    // A scale of 1 leaves the material's colour as it is, so the expected pixel is simply (1, 0.5,
    // 0) in bytes.
    global->SetFloat(Glintform::FastPropertyName{GetPropertyNameID("_Scale")}, 1.0f);

    const std::vector<std::uint8_t> center = DrawAndReadCenter(*program, params, material);
    EXPECT_EQ(center[0], 255);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of one.
    EXPECT_NEAR(center[1], 128, 1);
    EXPECT_EQ(center[2], 0);
    material->Release();
}

TEST_F(GlslProgramPixelTest, RegistersLongArraysUpTo99AndDepthCompareSamplersByTheirName)
{
    // Indexing by a uniform keeps the whole array in use; with a constant index the linker could
    // trim the unused tail and the limit might not be reached.
    GlslGpuProgramGLES* program = Create("!!GLES3\n"
                                         "#ifdef VERTEX\n#version 300 es\nin vec4 in_POSITION0;\n"
                                         "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                         "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                         "uniform vec4 _Colors[120];\nuniform int _Index;\n"
                                         "uniform lowp sampler2DShadow hlslcc_zcmp_ShadowMap;\nout vec4 color;\n"
                                         "void main() { color = _Colors[_Index] * "
                                         "texture(hlslcc_zcmp_ShadowMap, vec3(0.5)); }\n#endif\n");
    ASSERT_NE(program, nullptr) << m_Capture.Text();
    ASSERT_TRUE(program->IsSupported()) << m_Capture.Text();
    EXPECT_NE(m_Capture.Text().find("GLSL: array sizes larger than 99 not supported"), std::string::npos);

    const GpuProgramParameters& params = m_Output.GetParameters();
    const GLFunctions& f = m_Device->GetApi().Functions();
    const GLuint glProgram = program->GetGLProgram();
    for (int i = 0; i < 99; ++i)
    {
        // Elements are registered without brackets: _Colors[7] is looked up as _Colors7, and its
        // location must equal the one the driver itself gives for _Colors[7].
        const GpuProgramValueParameter* element =
            params.FindParam(GetPropertyNameID(("_Colors" + std::to_string(i)).c_str()), nullptr);
        ASSERT_NE(element, nullptr) << i;
        EXPECT_EQ(element->location, f.GetUniformLocation(glProgram, ("_Colors[" + std::to_string(i) + "]").c_str()));
    }
    // The 99 registered elements are numbered 0 to 98, so _Colors99 is the first one left out. The
    // bare array name is registered too.
    EXPECT_EQ(params.FindParam(GetPropertyNameID("_Colors99"), nullptr), nullptr);
    ASSERT_NE(params.FindParam(GetPropertyNameID("_Colors"), nullptr), nullptr);
    const GpuProgramValueParameter* index = params.FindParam(GetPropertyNameID("_Index"), nullptr);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->valueType, kGpuValueInt);

    // The depth-compare prefix is stripped on registration: the texture is found as _ShadowMap and
    // not under its full GLSL name.
    const GpuProgramTextureParameter* shadow =
        params.FindTextureParam(GetPropertyNameID("_ShadowMap"), Glintform::kTexDim2D);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->location, 0);
    EXPECT_EQ(params.FindTextureParam(GetPropertyNameID("hlslcc_zcmp_ShadowMap"), Glintform::kTexDim2D), nullptr);
    EXPECT_EQ(f.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlslProgramPixelTest, AFailingCompileLogsTheDriverDiagnosticsAndMakesNoProgram)
{
    // Only the vertex stage is broken, by an undeclared identifier; the fragment stage is valid.
    GlslGpuProgramGLES* program =
        Create("!!GLES3\n#ifdef VERTEX\n#version 300 es\nvoid main() { gl_Position = undefinedThing; }\n#endif\n"
               "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"
               "#endif\n");
    // A failed compile still returns an object. The failure shows in IsSupported and in the zero
    // GL program name, so a null check alone does not detect it.
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetGLProgram(), 0u);
    EXPECT_NE(m_Capture.Text().find("-------- GLSL error:"), std::string::npos) << m_Capture.Text();
    EXPECT_NE(m_Capture.Text().find("undefinedThing"), std::string::npos);
    EXPECT_NE(m_Capture.Text().find("Note: Creation of internal variant of shader '<unknown>' failed."),
              std::string::npos);
}

TEST_F(GlslProgramPixelTest, UniformBlockMembersReachTheirBufferAtTheirOffsets)
{
    // std140 fixes the layout whatever the driver: _Pad at byte 0, _Tints[0] at 16, _Tints[1] at
    // 32, 48 bytes in total.
    GlslGpuProgramGLES* program = Create("!!GLES3\n"
                                         "#ifdef VERTEX\n#version 300 es\nin vec4 in_POSITION0;\n"
                                         "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                         "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                         "layout(std140) uniform TintBlock { vec4 _Pad; vec4 _Tints[2]; };\n"
                                         "out vec4 color;\nvoid main() { color = _Tints[1] + _Pad * 0.0; }\n#endif\n");
    ASSERT_NE(program, nullptr) << m_Capture.Text();
    ASSERT_TRUE(program->IsSupported()) << m_Capture.Text();
    const GpuProgramParameters& params = m_Output.GetParameters();
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    const ConstantBufferDesc& block = params.GetConstantBuffers()[0];
    EXPECT_EQ(block.name, GetPropertyNameID("TintBlock"));
    EXPECT_EQ(block.sizeBytes, 48);
    EXPECT_EQ(block.bindIndex, 0);
    // Starting at -1 makes the later check for 0 meaningful, since only FindParam can have written
    // that value.
    std::int32_t bufferIndex = -1;
    const GpuProgramValueParameter* second = params.FindParam(GetPropertyNameID("_Tints1"), &bufferIndex);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(bufferIndex, 0);
    // For a block member the location is its byte offset in the buffer, not a GL uniform location.
    EXPECT_EQ(second->location, 32);
    EXPECT_EQ(params.FindParam(GetPropertyNameID("_Pad"), nullptr)->location, 0);

    Glintform::PropertySheet* material = Glintform::PropertySheet::Create(kMemShader);
    // Only the second tint is set. The shader multiplies _Pad by zero, so pure green at the centre
    // means the value landed at byte 32.
    material->SetVector(Glintform::FastPropertyName{GetPropertyNameID("_Tints1")}, Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    const std::vector<std::uint8_t> center = DrawAndReadCenter(*program, params, material);
    EXPECT_EQ(center[0], 0);
    EXPECT_EQ(center[1], 255);
    EXPECT_EQ(center[2], 0);
    material->Release();
}
