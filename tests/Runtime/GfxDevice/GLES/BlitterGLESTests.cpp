// The blitter: its fixed texts and triangle, the build checks, drawing and
// the viewport and scissor it leaves behind; its texts are also checked by
// the reference GLSL compiler (glslangValidator).
#include "Runtime/GfxDevice/GLES/Internal/BlitterGLES.h"

#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace
{
// The texts as the shell and the grabs expect them, written out by hand.
const char kExpectedVertex[] =
    "precision mediump float;attribute vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nvarying vec2 texCoord;\n"
    "void main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
    "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
const char kExpectedFragment0[] =
    "precision mediump float;varying vec2 texCoord;\nuniform sampler2D tex;\nvoid main()\n{\n"
    "    vec4 c = texture2D(tex, texCoord);\n    gl_FragColor = vec4(c.rgb, 1.0);\n}\n";
const char kExpectedFragment1[] =
    "precision mediump float;varying vec2 texCoord;\nuniform sampler2D tex;\nvoid main()\n{\n"
    "    vec4 c = texture2D(tex, texCoord);\n    gl_FragColor = c;\n}\n";
// Little-endian floats (x, y, u, v) of (-1, 3, 0, 2), (-1, -1, 0, 0), (3, -1, 2, 0); indices 0, 1, 2.
const std::uint8_t kExpectedVertexBytes[48] = {
    0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
    0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00};
const std::uint8_t kExpectedIndexBytes[6] = {0, 0, 1, 0, 2, 0};

class BlitterGLESTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        RecordedShaders() = FakeShaderCompiler();
    }
    void TearDown() override
    {
        RecordedShaders() = FakeShaderCompiler();
        RecordingDeviceTest::TearDown();
    }
    // A recording device whose shader entry points follow the scripted compiler.
    GfxDeviceGLES& MakeScriptedDevice()
    {
        GfxDeviceGLES& device = MakeDevice();
        InstallScriptedShaderEntries(device.GetApi().MutableFunctions());
        return device;
    }
    ConsoleCapture m_Capture;
    std::string& m_Console = m_Capture.Text();
};
} // namespace

TEST_F(BlitterGLESTest, TextsAndTriangleAreFixedByteForByte)
{
    EXPECT_STREQ(kBlitterVertexText, kExpectedVertex);
    EXPECT_EQ(GetBlitterFragmentText(0), kExpectedFragment0);
    EXPECT_EQ(GetBlitterFragmentText(1), kExpectedFragment1);
    ASSERT_EQ(sizeof(kBlitterVertices), sizeof(kExpectedVertexBytes));
    EXPECT_EQ(std::memcmp(kBlitterVertices, kExpectedVertexBytes, sizeof(kExpectedVertexBytes)), 0);
    ASSERT_EQ(sizeof(kBlitterIndices), sizeof(kExpectedIndexBytes));
    EXPECT_EQ(std::memcmp(kBlitterIndices, kExpectedIndexBytes, sizeof(kExpectedIndexBytes)), 0);

    GfxDeviceGLES& device = MakeScriptedDevice();
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.Init(device, 1));
    EXPECT_EQ(RecordedShaders().sources, (std::vector<std::string>{kExpectedVertex, kExpectedFragment1}));
    EXPECT_EQ(m_GL.Filter("glBindAttribLocation"),
              std::vector<std::string>{Call("glBindAttribLocation", blitter.program, 0) + " vertex"});
    // The triangle's 48 vertex bytes and 6 index bytes, static.
    const auto uploads = m_GL.Filter("glBufferData");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find(", 48, " + std::to_string(GL_STATIC_DRAW) + ")"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[1].find(", 6, " + std::to_string(GL_STATIC_DRAW) + ")"), std::string::npos) << uploads[1];
    EXPECT_EQ(blitter.texLocation, 3);
    EXPECT_EQ(blitter.uvOffsetAndScaleLocation, 4);
    m_GL.Clear();
    EXPECT_TRUE(blitter.Init(device, 1)) << "built once";
    EXPECT_TRUE(m_GL.calls.empty());
    blitter.Release();
    EXPECT_EQ(blitter.program, 0u);
}

TEST_F(BlitterGLESTest, AProgramThatFailsToBuildIsReportedAndBlitsDrawNothing)
{
    struct Case
    {
        bool compiles;
        bool links;
        const char* diagnostic;
    };
    for (const Case& c : {Case{false, true, "did not compile"}, Case{true, false, "did not link"}})
    {
        GfxDeviceGLES& device = MakeScriptedDevice();
        RecordedShaders().compiles = c.compiles;
        RecordedShaders().links = c.links;
        device.SetTextureParams(70, 2, 1, 1, 1, 0.0f, false, 0);
        m_Console.clear();
        BlitterGLES blitter;
        EXPECT_FALSE(blitter.Init(device, 0));
        EXPECT_NE(m_Console.find(c.diagnostic), std::string::npos) << m_Console;
        EXPECT_NE(m_Console.find("scripted failure"), std::string::npos) << "the driver's log is shown";
        EXPECT_FALSE(blitter.Init(device, 0)) << "no second attempt";
        m_GL.Clear();
        EXPECT_FALSE(blitter.Blit(device, 70));
        EXPECT_TRUE(m_GL.Filter("glDraw").empty());
        EXPECT_NE(m_Console.find("BlitterGLES: no blit program; nothing drawn"), std::string::npos);
    }
}

TEST_F(BlitterGLESTest, BlitRectDrawsTheSourceRectangleAndRestoresViewportAndScissor)
{
    GfxDeviceGLES& device = MakeScriptedDevice();
    device.SetTextureParams(71, 2, 1, 1, 1, 0.0f, false, 0);
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.Init(device, 1));
    const GfxRectInt viewport{0, 0, 64, 64};
    device.SetViewport(viewport);
    device.BeforeDrawCall();

    m_GL.Clear();
    EXPECT_TRUE(blitter.BlitRect(device, 64, 32, 71, 16, 8, 32, 16, 2, 4, 32, 16));
    EXPECT_EQ(m_GL.Filter("glUniform"), (std::vector<std::string>{Call("glUniform1i", 3, 0),
                                                                   Call("glUniform4fv", 4, 250, 250, 500, 500)}));
    EXPECT_EQ(m_GL.Filter("glDrawElements"),
              std::vector<std::string>{Call("glDrawElements", E(GL_TRIANGLES), 3, E(GL_UNSIGNED_SHORT), 0)});
    EXPECT_EQ(m_GL.Filter("glViewport"),
              (std::vector<std::string>{Call("glViewport", 2, 4, 32, 16), Call("glViewport", 0, 0, 64, 64)}));
    EXPECT_FALSE(device.IsScissorEnabled());
    EXPECT_TRUE(viewport == device.GetViewport());

    const GfxRectInt scissor{1, 2, 3, 4};
    device.SetScissorRect(scissor);
    EXPECT_TRUE(blitter.BlitRect(device, 64, 32, 71, 0, 0, 64, 32, 0, 0, 64, 64));
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_TRUE(scissor == device.GetScissorRect());

    // An ID without a GL texture draws nothing.
    m_GL.Clear();
    EXPECT_FALSE(blitter.Blit(device, 999));
    EXPECT_TRUE(m_GL.Filter("glDraw").empty());
    blitter.Release();
}

TEST(BlitterGLESTexts, TheReferenceCompilerAcceptsBothVariants)
{
    char directory[] = "/tmp/orvix-blitter-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string base = directory;
    const std::pair<std::string, std::string> stages[] = {{base + "/blit.vert", kBlitterVertexText},
                                                          {base + "/blit0.frag", GetBlitterFragmentText(0)},
                                                          {base + "/blit1.frag", GetBlitterFragmentText(1)}};
    for (const auto& stage : stages)
    {
        std::ofstream(stage.first) << stage.second;
        const std::string command = "glslangValidator " + stage.first + " > " + base + "/out.txt 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream output(base + "/out.txt");
        const std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
        EXPECT_EQ(status, 0) << stage.first << ": " << text;
        std::remove(stage.first.c_str());
    }
    std::remove((base + "/out.txt").c_str());
    rmdir(directory);
}
