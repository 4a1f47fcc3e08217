// GLSL programs over the recording GL table: what reaches the driver
// (stage texts, the ES 2.0 precision line, attribute locations), how the
// reflection registers uniforms, and that unchanged values are not sent.
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGLPrograms.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"

#include <cstring>
#include <memory>

namespace
{
// Fixture for programs built over a recorded GL table. A test makes the device, fills the fake
// driver's uniforms or geometry input, and then calls Make. That order matters because the
// constructor compiles, links and reflects at once, so a uniform added afterwards would not reach
// the parameters. The checks then read the recorded calls, the stage sources, m_Output and the
// captured log.
class GlslProgramRecordingTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // The fake driver's state outlives a single test. Without this reset, sources, uniforms
        // and the geometry input type from the previous test would leak into the next one's
        // reflection and source checks.
        FakeGLPrograms() = FakeGLProgramDriver();
    }

    // Builds a program with a fresh output. Each call destroys the output of the call before, so
    // whatever a test needs from the first program's parameters or channels must be read before
    // the second Make.
    std::unique_ptr<GlslGpuProgramGLES> Make(const char* code)
    {
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        // The name is quoted in the failure and sampler-limit messages, which the tests match as
        // 'Test/Shader'.
        m_Output->SetShaderName("Test/Shader");
        return std::make_unique<GlslGpuProgramGLES>(code, *m_Output);
    }

    std::string SourceOf(GLenum stage) const
    {
        for (const auto& [type, source] : FakeGLPrograms().sources)
            if (type == stage)
                return source;
        return "<none>";
    }

    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    ConsoleCapture m_Capture;
};

// The uniform stands after both blocks on purpose: it belongs to neither stage and so must show up
// in both. The fragment block has its own #version and #define lines, which stop being the leading
// lines once the shared text is put in front of them.
const char* const kTwoStages = "#ifdef VERTEX\n"
                               "attribute vec4 _glesVertex;\n"
                               "void main() { gl_Position = _glesVertex; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "#version 100\n"
                               "#define LOW 1\n"
                               "precision mediump float;\n"
                               "void main() { gl_FragColor = vec4(1.0); }\n"
                               "#endif\n"
                               "uniform float shared;\n";
} // namespace

// Two layouts are checked. With shared text in front, the first line is not a directive and the
// precision line goes to the very top; without shared text, it goes below #version and #define.
TEST_F(GlslProgramRecordingTest, SplitsStagesAndPutsTheES2PrecisionLineAfterTheLeadingDirectives)
{
    MakeDevice(kGLES20);
    auto program = Make(kTwoStages);
    EXPECT_TRUE(program->IsSupported()) << m_Capture.Text();
    // The text outside the blocks goes in front of each stage.
    EXPECT_EQ(SourceOf(GL_VERTEX_SHADER),
              "uniform float shared;\n\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }");
    // The expected line follows the device's highp capability, so the test holds whichever way the
    // device reports it.
    const char* line = GetDeviceCaps().gles.supportsHighpFragment ? "precision highp float;\n"
                                                                   : "precision mediump float;\n";
    // No leading directives here: the line goes first.
    EXPECT_EQ(SourceOf(GL_FRAGMENT_SHADER), line + std::string("uniform float shared;\n\n#version 100\n#define LOW 1\n") +
                                                "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }");
    EXPECT_EQ(m_GL.Count("glBindAttribLocation(" + std::to_string(program->GetGLProgram()) + ", 0, _glesVertex)"), 1);
    // Binding the attribute and assigning its channel are separate results: the driver gets
    // location 0, while the output records which mesh channel feeds target 0.
    EXPECT_EQ(m_Output->GetChannelAssigns().GetSourceForTarget(0), kShaderChannelVertex);
    // SourceOf would otherwise find the first program's fragment text again.
    FakeGLPrograms().sources.clear();
    auto leading = Make("#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\n#version 100\n#define LOW 1\n"
                        "precision mediump float;\nvoid main() {}\n#endif\n");
    // #version has to stay ahead of other statements in GLSL, so the added line cannot simply go
    // first here. The text's own precision statement follows the added one and, by GLSL's rules,
    // overrides it from there on.
    EXPECT_EQ(SourceOf(GL_FRAGMENT_SHADER),
              std::string("#version 100\n#define LOW 1\n") + line + "precision mediump float;\nvoid main() {}");
}

// Uses the same leading-directive text as the ES 2.0 test, but here the fragment source must
// arrive without an added precision line.
TEST_F(GlslProgramRecordingTest, LeavesFragmentTextsAloneAboveES2)
{
    MakeDevice(kGLES30);
    auto program = Make(kTwoStages);
    FakeGLPrograms().sources.clear();
    auto leading = Make("#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\n#version 100\n#define LOW 1\n"
                        "precision mediump float;\nvoid main() {}\n#endif\n");
    EXPECT_EQ(SourceOf(GL_FRAGMENT_SHADER), "#version 100\n#define LOW 1\nprecision mediump float;\nvoid main() {}");
}

// The refusal comes before compilation: the program name stays 0 and no vertex source is handed
// over, so the log message is the one trace of the cause.
TEST_F(GlslProgramRecordingTest, VertexTexturesWithoutSupportLogAndLeaveTheProgramUnsupported)
{
    MakeDevice(kGLES20);
    // Guards the premise. If the recorded device had vertex textures, the checks below would fail
    // for an unrelated reason.
    ASSERT_FALSE(GetDeviceCaps().gles.hasVertexTextures);
    auto program = Make("#ifdef VERTEX\nuniform sampler2D t;\nvoid main() { gl_Position = texture2D(t, vec2(0.0)); }\n"
                        "#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n");
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetGLProgram(), 0u);
    EXPECT_EQ(SourceOf(GL_VERTEX_SHADER), "<none>");
    EXPECT_NE(m_Capture.Text().find("GLES20: vprog textures are used, but not supported."), std::string::npos);
}

TEST_F(GlslProgramRecordingTest, BindsAttributeRowsAndRefusesLocationsPastTheDeviceLimit)
{
    // Set before the device is made, so that a limit read during its creation is already 8,
    // leaving locations 0 to 7.
    m_GL.driver.integers[GL_MAX_VERTEX_ATTRIBS] = 8;
    MakeDevice(kGLES30);
    auto program = Make("#ifdef VERTEX\nin vec4 in_POSITION0; in vec4 _glesColor; in vec2 in_TEXCOORD1;\n"
                        "in vec4 in_TANGENT0; // TANGENT\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n");
    // Recorded calls are compared as text, so the program name has to be spelled into each
    // expected call.
    const std::string p = std::to_string(program->GetGLProgram());
    EXPECT_EQ(m_GL.Count("glBindAttribLocation(" + p + ", 0, in_POSITION0)"), 1);
    EXPECT_EQ(m_GL.Count("glBindAttribLocation(" + p + ", 1, _glesColor)"), 1);
    EXPECT_EQ(m_GL.Count("glBindAttribLocation(" + p + ", 4, in_TEXCOORD1)"), 1);
    // The tangent takes the first free input slot from 6: slot 6, location 5.
    EXPECT_EQ(m_GL.Count("glBindAttribLocation(" + p + ", 5, in_TANGENT0)"), 1);
    // Channel targets and attribute locations are numbered differently. Position and color have 0
    // and 1 in both, but the second texture coordinate is target 5 at location 4 and the tangent
    // is target 6 at location 5.
    const ChannelAssigns& channels = m_Output->GetChannelAssigns();
    EXPECT_EQ(channels.GetSourceForTarget(0), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(1), kShaderChannelColor);
    EXPECT_EQ(channels.GetSourceForTarget(5), kShaderChannelTexCoord1);
    EXPECT_EQ(channels.GetSourceForTarget(6), kShaderChannelTangent);

    // Drops the first program's bind calls, so the empty filter below speaks for the second
    // program alone.
    m_GL.Clear();
    // This input's location falls past the limit of 8. It must be reported in the log and must not
    // reach the driver as a glBindAttribLocation call.
    auto tooMany = Make("#ifdef VERTEX\nin vec4 in_TEXCOORD7;\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n");
    EXPECT_TRUE(m_GL.Filter("glBindAttribLocation").empty());
    EXPECT_NE(m_Capture.Text().find("Shader uses too many vertex attributes for this platform"), std::string::npos);
}

TEST_F(GlslProgramRecordingTest, ReflectsUniformsArraysMatricesAndSamplers)
{
    MakeDevice(kGLES30);
    // Each row gives name, array size, type and location. Together they cover a plain vector, an
    // oversized array, a per-object matrix, a gl_ name, a renamed built-in, a 3x3 matrix, an
    // integer vector, two samplers and a 2x2 matrix. Some locations overlap, such as element 1 of
    // _Colors and the ambient color at 11, which does no harm because lookups go by name.
    FakeGLPrograms().uniforms = {
        {"_Color", 1, GL_FLOAT_VEC4, 3},
        {"_Colors[0]", 120, GL_FLOAT_VEC4, 10},
        {"glstate_matrix_mvp", 1, GL_FLOAT_MAT4, 1},
        {"gl_DepthRange.near", 1, GL_FLOAT, 2},
        {"_glesLightModel.ambient", 1, GL_FLOAT_VEC4, 11},
        {"_Rotation", 1, GL_FLOAT_MAT3, 5},
        {"_Steps", 1, GL_INT_VEC2, 6},
        {"hlslcc_zcmp_ShadowMap", 1, GL_SAMPLER_2D_SHADOW, 7},
        {"_Cube", 1, GL_SAMPLER_CUBE, 8},
        {"_Pair", 1, GL_FLOAT_MAT2, 9},
    };
    auto program = Make(kTwoStages);
    ASSERT_TRUE(program->IsSupported()) << m_Capture.Text();
    // The oversized array is cut short and logged, yet the program stays supported, as the
    // assertion above requires.
    EXPECT_NE(m_Capture.Text().find("GLSL: array sizes larger than 99 not supported"), std::string::npos);

    const GpuProgramParameters& params = m_Output->GetParameters();
    // A name that was not registered gives null, so the checks below assert the pointer before
    // they read through it.
    const auto find = [&](const char* name) { return params.FindParam(GetPropertyNameID(name), nullptr); };
    ASSERT_NE(find("_Color"), nullptr);
    EXPECT_EQ(find("_Color")->location, 3);
    EXPECT_EQ(find("_Color")->columnCount, 4);
    // The array is registered under its bare name without "[0]" and also once per element, so
    // _Colors and _Colors0 both have location 10.
    ASSERT_NE(find("_Colors"), nullptr);
    EXPECT_EQ(find("_Colors")->location, 10);
    // Samples both ends and the middle. Element i sits at the array's location plus i, so 98 is at
    // 10 + 98 = 108.
    for (int i : {0, 1, 57, 98})
    {
        const GpuProgramValueParameter* element = find(("_Colors" + std::to_string(i)).c_str());
        ASSERT_NE(element, nullptr) << i;
        EXPECT_EQ(element->location, 10 + i);
    }
    // 120 elements are cut to 99, numbered 0 to 98, so 99 is the first index without a parameter.
    EXPECT_EQ(find("_Colors99"), nullptr);
    // A per-object matrix records its slot, not a value.
    EXPECT_EQ(params.GetBuiltinMatrixParams()[kShaderMatMVP].location, 1);
    EXPECT_EQ(find("glstate_matrix_mvp"), nullptr);
    ASSERT_NE(find("glstate_lightmodel_ambient"), nullptr);
    EXPECT_EQ(find("glstate_lightmodel_ambient")->location, 11);
    // A uniform with the gl_ prefix is skipped, although the driver lists it as active.
    EXPECT_EQ(find("gl_DepthRange.near"), nullptr);
    ASSERT_NE(find("_Rotation"), nullptr);
    EXPECT_EQ(find("_Rotation")->rowCount, 3);
    EXPECT_EQ(find("_Rotation")->isMatrix, 1);
    ASSERT_NE(find("_Steps"), nullptr);
    EXPECT_EQ(find("_Steps")->valueType, kGpuValueInt);
    // A 2x2 matrix gets no parameter and does not make the program unsupported.
    EXPECT_EQ(find("_Pair"), nullptr);

    // The depth-compare sampler is found under its name without the prefix and as an ordinary 2D
    // texture.
    const GpuProgramTextureParameter* shadow =
        params.FindTextureParam(GetPropertyNameID("_ShadowMap"), Glintform::kTexDim2D);
    ASSERT_NE(shadow, nullptr);
    // For a texture parameter, location is the texture unit, not the GL uniform location. Units
    // are given out in the order the samplers are listed: the shadow map at uniform 7 gets unit 0,
    // the cube at uniform 8 gets unit 1.
    EXPECT_EQ(shadow->location, 0);
    const GpuProgramTextureParameter* cube = params.FindTextureParam(GetPropertyNameID("_Cube"), Glintform::kTexDimCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->location, 1);
    // The units are sent to the sampler uniforms once, while the program is being created.
    EXPECT_EQ(m_GL.Count(Call("glUniform1i", 7, 0)), 1);
    EXPECT_EQ(m_GL.Count(Call("glUniform1i", 8, 1)), 1);
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusReady);
}

TEST_F(GlslProgramRecordingTest, SendsAFloat4OnlyWhenItChanges)
{
    GfxDeviceGLES& device = MakeDevice(kGLES30);
    FakeGLPrograms().uniforms = {{"_Color", 1, GL_FLOAT_VEC4, 3}, {"_Count", 1, GL_INT, 4}};
    auto program = Make(kTwoStages);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = m_Output->GetParameters();
    // Two slots of 16 bytes: the single integer takes a full four-float slot too, and it is stored
    // as a float.
    ASSERT_EQ(params.GetValueSize(), 32);

    // _Color then _Count, in the parameters' (sorted) order.
    float values[8] = {};
    // The slot order is not the order of the uniform list, so the test finds out which slot is the
    // color by its location, 3, and places both values to match.
    const bool colorFirst = params.GetValueParams()[0].location == 3;
    float* color = colorFirst ? values : values + 4;
    float* count = colorFirst ? values + 4 : values;
    color[0] = 1.0f, color[1] = 2.0f, color[2] = 3.0f, color[3] = 4.0f;
    // 7.9 must go out as 7. Rounding would give 8.
    count[0] = 7.9f;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
    m_GL.Clear();
    // Applied twice with the same bytes: the first call sends both values, the second must send
    // neither.
    program->ApplyGpuProgramGLES(device, params, bytes);
    program->ApplyGpuProgramGLES(device, params, bytes);
    EXPECT_EQ(m_GL.Count(Call("glUniform4fv", 3, 1, 2, 3, 4)), 1);
    // Integers are truncated toward zero.
    EXPECT_EQ(m_GL.Count(Call("glUniform1iv", 4, 7)), 1);
    // Creation left the program bound.
    EXPECT_TRUE(m_GL.Filter("glUseProgram").empty());

    // Changes one component. The whole vector is sent again, which brings the count since the
    // clear to 2, while the unchanged integer stays at 1.
    color[3] = 5.0f;
    program->ApplyGpuProgramGLES(device, params, bytes);
    EXPECT_EQ(m_GL.Filter("glUniform4fv").size(), 2u);
    EXPECT_EQ(m_GL.Filter("glUniform1iv").size(), 1u);
}

TEST_F(GlslProgramRecordingTest, UnsignedUniformsGoOutThroughTheUnsignedEntryPoint)
{
    GfxDeviceGLES& device = MakeDevice(kGLES30);
    FakeGLPrograms().uniforms = {{"_Cells", 1, GL_UNSIGNED_INT_VEC2, 4}};
    auto program = Make(kTwoStages);
    ASSERT_TRUE(program->IsSupported());
    // Values arrive as floats even for unsigned uniforms: 3.7 is truncated to 3 and 9.0 becomes 9.
    // The last two floats fill up the 16-byte slot and are not sent.
    const float values[4] = {3.7f, 9.0f, 0.0f, 0.0f};
    m_GL.Clear();
    program->ApplyGpuProgramGLES(device, m_Output->GetParameters(), reinterpret_cast<const std::uint8_t*>(values));
    // GL refuses the signed entry points for unsigned uniforms.
    EXPECT_EQ(m_GL.Filter("glUniform2uiv"), std::vector<std::string>{Call("glUniform2uiv", 4, 3, 9)});
}

TEST_F(GlslProgramRecordingTest, BindProgramSkipsTheCurrentProgramAndMarksMatricesDirty)
{
    GfxDeviceGLES& device = MakeDevice(kGLES30);
    // Cleared first, so that the three low bits checked below can only come from binding.
    device.GetState().dirtyMatrices = 0;
    BindProgram(42, false, 0);
    // Binding the current program again must not reach the driver, so glUseProgram is counted once
    // for two calls.
    BindProgram(42, false, 0);
    EXPECT_EQ(m_GL.Count(Call("glUseProgram", 42)), 1);
    EXPECT_EQ(device.GetState().dirtyMatrices, 7u);
    // With the flag set, the last argument goes out as the number of vertices per patch.
    BindProgram(43, true, 3);
    EXPECT_EQ(m_GL.Count(Call("glPatchParameteri", static_cast<long long>(GL_PATCH_VERTICES), 3)), 1);
}

TEST_F(GlslProgramRecordingTest, GeometryStageWithAdjacencyInputFailsWithTheTopologyMessage)
{
    MakeDevice(kGLES30);
    // Geometry shaders are not part of core ES 3.0, so the capability is switched on by hand
    // before the program is built.
    GetDeviceCaps().gles.hasGeometryShaders = true;
    // The fake driver reports this input type for the linked program. It is kept in step with the
    // layout line in the shader text.
    FakeGLPrograms().geometryInputType = GL_LINES_ADJACENCY;
    auto program = Make("#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n"
                        "#ifdef GEOMETRY\nlayout(lines_adjacency) in;\nvoid main() {}\n#endif\n");
    // An input type without a matching topology makes creation fail as a whole: the program is
    // unsupported, its name is 0, and the log has both the reason and the shader's name.
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetGLProgram(), 0u);
    EXPECT_NE(m_Capture.Text().find("GLSL shader program has a geometry shader with unsupported primitive input type"),
              std::string::npos);
    EXPECT_NE(m_Capture.Text().find("Note: Creation of internal variant of shader 'Test/Shader' failed."),
              std::string::npos);

    // Changes just the input type and the layout line, which shows that the failure above came
    // from the adjacency input and not from having a geometry stage.
    FakeGLPrograms().geometryInputType = GL_TRIANGLES;
    auto fine = Make("#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n"
                     "#ifdef GEOMETRY\nlayout(triangles) in;\nvoid main() {}\n#endif\n");
    EXPECT_TRUE(fine->IsSupported());
    EXPECT_EQ(fine->GetGeometryInputTopology(), kPrimitiveTriangles);
    EXPECT_TRUE(fine->HasStage(kShaderGeometry));
}

TEST_F(GlslProgramRecordingTest, MoreSamplersThanUnitsMarkTheProgramUnsupported)
{
    MakeDevice(kGLES30);
    const int units = GetDeviceCaps().maxTextureUnits;
    // The loop includes the limit itself and so adds one sampler too many: with 16 units it would
    // list 17, _Tex0 to _Tex16.
    for (int i = 0; i <= units; ++i)
        FakeGLPrograms().uniforms.push_back({"_Tex" + std::to_string(i), 1, GL_SAMPLER_2D, 20 + i});
    auto program = Make(kTwoStages);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(m_Capture.Text().find("Warning: Shader 'Test/Shader' exceeds the number of texture image units, "
                                    "marking as unsupported."),
              std::string::npos);
}

TEST_F(GlslProgramRecordingTest, ProgramsOfOneTextShareOneLinkedProgramAndTheValuesSentToIt)
{
    // A pass carries one GLSL text in its vertex and fragment slots.
    GfxDeviceGLES& device = MakeDevice(kGLES30);
    FakeGLPrograms().uniforms = {{"_Color", 1, GL_FLOAT_VEC4, 3}};
    // Make keeps a single output and would destroy the first, so this test holds two of its own
    // side by side.
    CreateGpuProgramOutput vertexOutput;
    CreateGpuProgramOutput fragmentOutput;
    auto vertexSlot = std::make_unique<GlslGpuProgramGLES>(kTwoStages, vertexOutput);
    auto fragmentSlot = std::make_unique<GlslGpuProgramGLES>(kTwoStages, fragmentOutput);
    ASSERT_TRUE(vertexSlot->IsSupported());
    ASSERT_TRUE(fragmentSlot->IsSupported());
    // Two compiles are one vertex and one fragment stage. The second program adds neither a
    // compile nor a link, because it finds the first one's result by its text.
    EXPECT_EQ(m_GL.Filter("glCompileShader").size(), 2u);
    EXPECT_EQ(m_GL.Filter("glLinkProgram").size(), 1u);
    EXPECT_EQ(vertexSlot->GetGLProgram(), fragmentSlot->GetGLProgram());
    // Each owner still gets its own reflection and bindings.
    EXPECT_EQ(fragmentOutput.GetParameters().GetValueSize(), 16);
    EXPECT_EQ(fragmentOutput.GetChannelAssigns().GetSourceForTarget(0), kShaderChannelVertex);

    // The GL program holds what either sent last.
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    const auto apply =
        [&device](GlslGpuProgramGLES& program, CreateGpuProgramOutput& output, const float* color)
    {
        program.ApplyGpuProgramGLES(device, output.GetParameters(),
                                    reinterpret_cast<const std::uint8_t*>(color));
    };
    m_GL.Clear();
    // The second program has never been applied, yet it sends nothing, because the record of sent
    // values belongs to the shared GL program.
    apply(*vertexSlot, vertexOutput, red);
    apply(*fragmentSlot, fragmentOutput, red);
    EXPECT_EQ(m_GL.Count(Call("glUniform4fv", 3, 1, 0, 0, 1)), 1);
    // Blue from one owner overwrites red in the GL program. The other owner last sent red itself,
    // so a record kept per owner would wrongly skip the next call and leave blue in place; the
    // count must therefore rise to 2.
    apply(*fragmentSlot, fragmentOutput, blue);
    apply(*vertexSlot, vertexOutput, red);
    EXPECT_EQ(m_GL.Count(Call("glUniform4fv", 3, 1, 0, 0, 1)), 2);

    // The last owner deletes it; another text links its own.
    m_GL.Clear();
    // The name is kept here because it is still needed after both owners are gone.
    const GLuint shared = vertexSlot->GetGLProgram();
    CreateGpuProgramOutput otherOutput;
    // A different text must get its own program. Its link is the single one counted further down,
    // since the record was cleared just before.
    GlslGpuProgramGLES other(
        "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n",
        otherOutput);
    EXPECT_NE(other.GetGLProgram(), fragmentSlot->GetGLProgram());
    // Dropping the first owner must not delete the GL program while the second still uses it.
    vertexSlot.reset();
    EXPECT_EQ(m_GL.Count(Call("glDeleteProgram", shared)), 0);
    fragmentSlot.reset();
    EXPECT_EQ(m_GL.Count(Call("glDeleteProgram", shared)), 1);
    EXPECT_EQ(m_GL.Filter("glLinkProgram").size(), 1u);
    CreateGpuProgramOutput againOutput;
    // With the last owner gone, the same text is no longer shared and has to be linked again, the
    // second link since the clear.
    GlslGpuProgramGLES again(kTwoStages, againOutput);
    EXPECT_EQ(m_GL.Filter("glLinkProgram").size(), 2u);

    // A lost context took the programs with it: reloaded shaders link anew.
    device.ReleaseDeviceResources();
    // One program of this text is still alive here, but its GL program went with the context.
    // Sharing it would hand out a dead name, so a third link is required.
    CreateGpuProgramOutput reloadedOutput;
    GlslGpuProgramGLES reloaded(kTwoStages, reloadedOutput);
    EXPECT_TRUE(reloaded.IsSupported());
    EXPECT_EQ(m_GL.Filter("glLinkProgram").size(), 3u);
}

// Needs no device, since the lookup works on the name alone. An array index moves to the end of
// the new name, so light 2 gives orvix_SpotDirection2. Null means that the name has no
// replacement, and reflection then registers it as it is.
TEST(LookupBuiltinUniform, MapsOldBuiltinsAndDepthCompareSamplers)
{
    EXPECT_STREQ(LookupBuiltinUniform("gl_ModelViewProjectionMatrix"), "glstate_matrix_mvp");
    EXPECT_STREQ(LookupBuiltinUniform("_glesLightSource[2].spotDirection"), "orvix_SpotDirection2");
    EXPECT_STREQ(LookupBuiltinUniform("_glesLightModel.ambient"), "glstate_lightmodel_ambient");
    EXPECT_STREQ(LookupBuiltinUniform("hlslcc_zcmp_ShadowMap"), "_ShadowMap");
    EXPECT_EQ(LookupBuiltinUniform("_MainTex"), nullptr);
}

TEST_F(GlslProgramRecordingTest, PropertyBlocksSetValuesAndTexturesOnTheBoundProgram)
{
    GfxDeviceGLES& device = MakeDevice(kGLES30);
    // The order of the samplers matters: _Other is listed first and takes unit 0, which pushes
    // _MainTex to unit 1.
    FakeGLPrograms().uniforms = {
        {"_Color", 1, GL_FLOAT_VEC4, 3}, {"_Matrix", 1, GL_FLOAT_MAT4, 5}, {"_Other", 1, GL_SAMPLER_2D, 6},
        {"_MainTex", 1, GL_SAMPLER_2D, 7}};
    // The texture is made on unit 0, where the cache already has it; _MainTex
    // samples unit 1.
    auto program = Make(kTwoStages);
    ASSERT_TRUE(program->IsSupported());
    device.SetTextureParams(77, Glintform::kTexDim2D, 1, 0, 1, 0.0f, false, 0);
    const GLuint textureName = device.FindTextureRecord(77)->name;

    const std::int32_t color = GetPropertyNameID("_Color");
    const std::int32_t matrix = GetPropertyNameID("_Matrix");
    const std::int32_t mainTex = GetPropertyNameID("_MainTex");
    // In each entry the name comes first, then the rows and columns, the texture dimension for
    // textures, and last the offset into the words. The color fills words 0 to 3, the matrix 4 to
    // 19, and the texture ID is word 20.
    const ShaderPropertyBlockDesc entries[] = {
        {color, 1, 4, 0, 0, 1, 0},
        {matrix, 4, 4, 0, 0, 1, 4},
        {mainTex, 1, 1, Glintform::kTexDim2D, 0, 1, 20},
        // Wrong shape, unknown name, texture of another dimension: nothing.
        {color, 4, 4, 0, 0, 1, 4},
        {GetPropertyNameID("_NotInProgram"), 1, 4, 0, 0, 1, 0},
        {mainTex, 1, 1, Glintform::kTexDimCube, 0, 1, 20},
    };
    // Floats and integer IDs share this one array, so the floats are copied in bit for bit;
    // assigning them would convert 1.0 to the integer 1.
    std::uint32_t words[21] = {};
    const float colorValue[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::memcpy(words, colorValue, sizeof(colorValue));
    // For a texture entry the stored word is the device's texture ID, not the GL name that the
    // bind call shows.
    words[20] = 77;

    ShaderPropertyBlock block;
    block.InitFromArrays(entries, 6, words, 21);

    m_GL.Clear();
    // Works on the program that is currently bound, which is this one because creation leaves it
    // bound.
    program->ApplyPropertyBlockToProgram(block, m_Output->GetParameters(), device);
    EXPECT_EQ(m_GL.Filter("glUniform4fv"), std::vector<std::string>{Call("glUniform4fv", 3, 1, 2, 3, 4)});
    EXPECT_EQ(m_GL.Filter("glUniformMatrix4fv"), std::vector<std::string>{Call("glUniformMatrix4fv", 5)});
    EXPECT_EQ(m_GL.Count(Call("glBindTexture", static_cast<long long>(GL_TEXTURE_2D), textureName)), 1);
    // Counts binds to every target, so a bind from the cube entry would show up here.
    EXPECT_EQ(m_GL.Filter("glBindTexture").size(), 1u);
}

TEST_F(GlslProgramRecordingTest, ValueBufferTexturesGoToTheDeviceAndBuiltinsFeedParametersWithoutABuffer)
{
    GfxDeviceGLES& device = MakeDevice(kGLES30);
    // The sampler is listed first on purpose. In the value buffer the vector still comes first, at
    // byte 0, and the texture record follows at byte 16.
    FakeGLPrograms().uniforms = {{"_MainTex", 1, GL_SAMPLER_2D, 7}, {"_Time", 1, GL_FLOAT_VEC4, 2}};
    // Made on unit 0 and left there: bound again only after another one.
    auto program = Make(kTwoStages);
    ASSERT_TRUE(program->IsSupported());
    device.SetTextureParams(78, Glintform::kTexDim2D, 1, 0, 1, 0.0f, false, 0);
    const GLuint textureName = device.FindTextureRecord(78)->name;
    const GpuProgramParameters& params = m_Output->GetParameters();
    ASSERT_EQ(params.GetValueSize(), 16 + 12);

    // One vector (16 bytes), then the texture record (unit 0, no sampler, 78).
    std::uint8_t values[28] = {};
    const std::int32_t texture[3] = {0, -1, 78};
    std::memcpy(values + 16, texture, sizeof(texture));
    // Making another texture displaces 78 from unit 0. Without this step the bind would be skipped
    // as already current and the check below would find nothing.
    device.SetTextureParams(79, Glintform::kTexDim2D, 1, 0, 1, 0.0f, false, 0);
    m_GL.Clear();
    program->ApplyGpuProgramGLES(device, params, values);
    EXPECT_EQ(m_GL.Count(Call("glBindTexture", static_cast<long long>(GL_TEXTURE_2D), textureName)), 1);

    // "_Time" is a built-in vector: without a buffer the device's value goes out.
    ASSERT_TRUE(Glintform::FastPropertyName{GetPropertyNameID("_Time")}.IsBuiltinVector());
    // The values differ from the zeros sent for this vector by the apply above, so the new ones
    // are not held back as unchanged.
    device.GetBuiltinParamValues().SetVectorParam(70, Vector4f(5.0f, 6.0f, 7.0f, 8.0f));
    program->ApplyGpuProgramGLES(device, params, nullptr);
    EXPECT_EQ(m_GL.Count(Call("glUniform4fv", 2, 5, 6, 7, 8)), 1);
}
