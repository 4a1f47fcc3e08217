/*
 * Tests the path from shader text to GpuProgram: cutting out stage blocks, judging by the leading
 * tag whether the current device can run a text, and handing the rest to the registered creator.
 * The fixture swaps in a fake creator that records the code it receives and a console hook that
 * collects messages, so a test sees both what was created and what was reported. Device, caps,
 * creators and hook are global; SetUp and UseDevice set them and TearDown clears them.
 */
#include "Runtime/GfxDevice/Core/GpuProgram.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

TEST(ExtractDefineBlock, SplitsStageBlocks)
{
    struct Case
    {
        const char* keyword;
        const char* source;
        const char* block;
        const char* remainder;
    };
    // A block starts right after its keyword, so it keeps that newline, while the remainder loses
    // everything from "#ifdef" through the newline after "#endif". In the first row "\nv();\n" is
    // taken and "common\n" runs straight on to the FRAGMENT block.
    const Case cases[] = {
        {"VERTEX", "common\n#ifdef VERTEX\nv();\n#endif\n#ifdef FRAGMENT\nf();\n#endif\ntail",
         "\nv();\n", "common\n#ifdef FRAGMENT\nf();\n#endif\ntail"},
        {"FRAGMENT", "common\n#ifdef VERTEX\nv();\n#endif\n#ifdef FRAGMENT\nf();\n#endif\ntail",
         "\nf();\n", "common\n#ifdef VERTEX\nv();\n#endif\ntail"},
        // A longer keyword is not the block.
        {"VERTEX", "#ifdef VERTEXLIT\nx\n#endif\n", "", "#ifdef VERTEXLIT\nx\n#endif\n"},
        // Nested pairs stay inside.
        {"VERTEX", "#ifdef VERTEX\n#if A\na\n#endif\n#ifndef B\nb\n#endif\n#endif\nrest",
         "\n#if A\na\n#endif\n#ifndef B\nb\n#endif\n", "rest"},
        // Two blocks are concatenated.
        {"VERTEX", "a\n#ifdef VERTEX\n1\n#endif\nb\n#ifdef VERTEX\n2\n#endif\n", "\n1\n\n2\n", "a\nb\n"},
        // Unterminated block is left out.
        {"VERTEX", "x\n#ifdef VERTEX\nv\n", "", "x\n#ifdef VERTEX\nv\n"},
        {"VERTEX", "no blocks here", "", "no blocks here"},
        {"VERTEX", "#ifdef VERTEX", "", "#ifdef VERTEX"},
    };
    for (const Case& c : cases)
    {
        // The old content shows that the remainder is replaced even when no block is found and the
        // source comes back whole.
        std::string remainder = "stale";
        EXPECT_EQ(ExtractDefineBlock(c.keyword, c.source, &remainder), c.block) << c.source;
        EXPECT_EQ(remainder, c.remainder) << c.source;
        EXPECT_EQ(ExtractDefineBlock(c.keyword, c.source, nullptr), c.block);
    }
}

namespace
{
// A device of any renderer number.
class RendererDevice : public CountingDevice
{
public:
    // Assigned in the body because a constructor cannot initialise a base class member in its own
    // initialiser list.
    explicit RendererDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

// The static inside the function is built on first use, so the hook can append to it at any time.
std::string& CapturedConsole()
{
    static std::string text;
    return text;
}

bool CaptureConsole(int, const char* format, va_list args)
{
    char line[1024];
    // The text is cut at 1023 characters if longer, and always ends with a null.
    std::vsnprintf(line, sizeof(line), format, args);
    CapturedConsole() += line;
    return false;
}

std::vector<std::string>& CreatedFrom()
{
    static std::vector<std::string> codes;
    return codes;
}

// Adds nothing to the base; it merely gives the creator an object to return.
class FakeProgram : public GpuProgram
{
};

GpuProgram* FakeCreator(const char* code, CreateGpuProgramOutput&)
{
    // Records the text as it arrives, which shows whether the tag was stripped first.
    CreatedFrom().push_back(code);
    return new FakeProgram();
}

class GpuProgramCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Startup comes before the clearing and the hook, so its own messages do not end up in the
        // captured text.
        StartEngineBaseForTests();
        CapturedConsole().clear();
        CreatedFrom().clear();
        SetConsolePrintHook(CaptureConsole);
        RegisterGpuProgramCreator(kGpuProgramCreatorGLSL, FakeCreator);
        RegisterGpuProgramCreator(kGpuProgramCreatorMetal, FakeCreator);
    }
    void TearDown() override
    {
        // The hook goes first, so nothing printed during the rest of the teardown is captured.
        // Null creators then take the fake ones out of the global table.
        SetConsolePrintHook(nullptr);
        RegisterGpuProgramCreator(kGpuProgramCreatorGLSL, nullptr);
        RegisterGpuProgramCreator(kGpuProgramCreatorMetal, nullptr);
        DestroyGfxDevice();
        ResetDeviceCaps();
    }

    // Replaces the current device and then writes the caps directly. The level is a plain int
    // because the desktop GL rows pass bare numbers such as 11 and 8.
    void UseDevice(GfxDeviceRenderer renderer, int level, bool es2 = false, bool es3 = false, bool es31 = false)
    {
        DestroyGfxDevice();
        SetGfxDevice(new RendererDevice(renderer));
        DeviceCaps& caps = GetDeviceCaps();
        caps.gles.level = static_cast<GLESLevel>(level);
        caps.gles.hasES2Compatibility = es2;
        caps.gles.hasES3Compatibility = es3;
        caps.gles.hasES31Compatibility = es31;
    }

    // The code the creator received, "<none>" when it was not called.
    std::string Create(const std::string& text)
    {
        // Emptied first, so the front entry can only come from this call.
        CreatedFrom().clear();
        CreateGpuProgramOutput output;
        // The caller owns the returned program, so it is freed here when the function ends.
        std::unique_ptr<GpuProgram> program(CreateGpuProgram(text, output));
        // A program must exist exactly when the creator ran, for rejected texts as well.
        EXPECT_EQ(program != nullptr, !CreatedFrom().empty()) << text;
        return CreatedFrom().empty() ? "<none>" : CreatedFrom().front();
    }
};
} // namespace

TEST_F(GpuProgramCreation, TagsDecideWhichVariantsRunByRendererAndLevel)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int level;
        bool es3Compatible;
        const char* text;
        bool unsupported;
        const char* createdFrom;
    };
    // Support and creation are checked separately because they can differ: the "agal_ps" text is
    // not unsupported, yet nothing is made from it. "!!" tags are stripped before creation, while
    // Metal texts arrive whole. Taking "!!GLES31AEPcode" for "!!GLES31" would hand over "AEPcode".
    const Case cases[] = {
        // The extension-pack tag is not taken for "!!GLES31" or "!!GLES3".
        {kGfxRendererOpenGLES3x, kGLES31AEP, false, "!!GLES31AEPcode", false, "code"},
        {kGfxRendererOpenGLES3x, kGLES31, false, "!!GLES31AEPcode", true, "<none>"},
        {kGfxRendererOpenGLES3x, kGLES31, false, "!!GLES31code", false, "code"},
        {kGfxRendererOpenGLES3x, kGLES30, false, "!!GLES31code", true, "<none>"},
        {kGfxRendererOpenGLES3x, kGLES30, false, "!!GLES3code", false, "code"},
        {kGfxRendererOpenGLES20, kGLES20, false, "!!GLES3code", true, "<none>"},
        {kGfxRendererOpenGLES20, kGLES20, false, "!!GLEScode", false, "code"},
        // Desktop GL runs ES texts only through its compatibility extensions.
        {kGfxRendererOpenGLCore, 11, false, "!!GLES3code", true, "<none>"},
        {kGfxRendererOpenGLCore, 11, true, "!!GLES3code", false, "code"},
        {kGfxRendererOpenGLCore, 11, false, "!!GL4xcode", false, "code"},
        {kGfxRendererOpenGLCore, 8, false, "!!GL4xcode", true, "<none>"},
        {kGfxRendererOpenGLCore, 8, false, "!!GL3xcode", false, "code"},
        {kGfxRendererMetal, 0, false, "!!GLES3code", true, "<none>"},
        {kGfxRendererMetal, 0, false, "metal_vs code", false, "metal_vs code"},
        {kGfxRendererOpenGLES3x, kGLES30, false, "metal_fs code", true, "<none>"},
        {kGfxRendererOpenGLES3x, kGLES30, false, "!!GLSLcode", true, "<none>"},
        {kGfxRendererOpenGLES3x, kGLES30, false, "vs_4_0_level_9 code", true, "<none>"},
        {kGfxRendererOpenGLES3x, kGLES30, false, "agal_ps code", false, "<none>"},
        {kGfxRendererOpenGLES3x, kGLES30, false, "3.0-!!ARBfp1.0 code", true, "<none>"},
        // The null renderer runs everything and creates nothing.
        {kGfxRendererNull, 0, false, "!!GLSLcode", false, "<none>"},
        {kGfxRendererNull, 0, false, "vs_2_0", false, "<none>"},
    };
    for (const Case& c : cases)
    {
        // Each row gets a new device, since the renderer is fixed when the device is constructed.
        UseDevice(c.renderer, c.level, false, c.es3Compatible);
        EXPECT_EQ(IsGpuProgramUnsupported(c.text), c.unsupported) << c.text << " on " << c.renderer;
        EXPECT_EQ(Create(c.text), c.createdFrom) << c.text << " on " << c.renderer;
    }
    // Direct3D and the other never-made tags are silent; the assembly tags
    // only count for the support test, so creation calls them unknown.
    const std::string& console = CapturedConsole();
    // The console is not cleared between rows, so this search covers them all: one failure message
    // is expected, quoting the first ten characters of the ARB text.
    const std::size_t first = console.find("Failed to create");
    EXPECT_NE(console.find("(starts with '3.0-!!ARBf')"), std::string::npos) << console;
    EXPECT_EQ(console.find("Failed to create", first + 1), std::string::npos) << console;
}

TEST_F(GpuProgramCreation, ErrorMarkerEmptyAndUnknownTextsGetTheirMessages)
{
    UseDevice(kGfxRendererOpenGLES3x, kGLES30);
    // The bare marker stands for a shader that already failed, so it gets the subshader message
    // and no creator call.
    EXPECT_EQ(Create("!!error"), "<none>");
    EXPECT_NE(CapturedConsole().find("Shader had programs with errors, disabling subshader\n"), std::string::npos);

    CapturedConsole().clear();
    EXPECT_EQ(Create(""), "<none>");
    EXPECT_NE(CapturedConsole().find("GpuProgram creation error: empty shader string"), std::string::npos);

    // More characters after the marker make it an unknown text.
    CapturedConsole().clear();
    EXPECT_EQ(Create("!!errorMore text here"), "<none>");
    EXPECT_NE(CapturedConsole().find("Failed to create a shader variant (starts with '!!errorMor'). You probably "
                                     "have precompiled shader asset from an old Orvix version."),
              std::string::npos)
        << CapturedConsole();
    EXPECT_EQ(CapturedConsole().find("disabling subshader"), std::string::npos);

    CapturedConsole().clear();
    EXPECT_EQ(Create("abc"), "<none>");
    // A text shorter than ten characters is quoted whole.
    EXPECT_NE(CapturedConsole().find("(starts with 'abc')"), std::string::npos);
}

TEST_F(GpuProgramCreation, OutputRecordMakesItsObjectsOnFirstRequest)
{
    UseDevice(kGfxRendererOpenGLES3x, kGLES30);
    CreateGpuProgramOutput output;
    // These checks must come before the Get calls, because asking for an object creates it.
    EXPECT_FALSE(output.HasParameters());
    EXPECT_FALSE(output.HasChannelAssigns());
    GpuProgramParameters& params = output.GetParameters();
    // A second request returns the same object rather than a new one.
    EXPECT_EQ(&output.GetParameters(), &params);
    EXPECT_EQ(output.GetChannelAssigns().GetTargetMap(), 0u);
    EXPECT_STREQ(output.GetShaderName(), "<unknown>");
    // The GL renderers index buffer parameters by slot.
    params.AddBufferParam(1, "_Buf", 7, nullptr, -1, -1);
    // Slot 1 gives two entries, which shows that the record built its parameters for the current
    // GL renderer. The device therefore has to be set before the first GetParameters call.
    EXPECT_EQ(params.GetBufferParams().size(), 2u);
}
