// Real shader inputs: the vertex and fragment shader pairs of Debian's
// glmark2-data, completed the way glmark2 completes them at run time (its
// scene constants in the shared part, a default precision line in the
// fragment block) and wrapped as one "!!GLES" variant text. Each pair must
// compile, link and reflect on Mesa with every uniform at Mesa's location.
// Templates with "$...$" placeholders are left out. Test-only data: without
// the package the test is skipped with a message.
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef ORVIX_GLMARK2_SHADERS
#define ORVIX_GLMARK2_SHADERS "/usr/share/glmark2/shaders"
#endif

namespace
{
// What glmark2 defines before compiling a pair: its precision macro and the
// scene constants the texts use without declaring them.
// They come before any default precision, so they carry their own.
const char* const kSharedCompletion = "#define HIGHP_OR_DEFAULT highp\n"
                                      "const mediump vec4 LightSourcePosition = vec4(20.0, 20.0, 10.0, 1.0);\n"
                                      "const mediump vec3 LightSourceHalfVector = vec3(0.0, 0.0, 1.0);\n"
                                      "const mediump vec4 MaterialDiffuse = vec4(0.7, 0.7, 0.7, 1.0);\n"
                                      "const mediump float RefractiveIndex = 1.2;\n"
                                      "const mediump float TextureStepX = 1.0 / 512.0;\n"
                                      "const mediump float TextureStepY = 1.0 / 512.0;\n";

// Pairs that need more: a uniform both stages read must have one precision,
// so the vertex stage takes the fragment stage's default too.
const std::map<std::string, std::string> kPairCompletion = {
    {"jellyfish", "precision mediump float;\n"},
};

std::string ReadShaderText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Base names with both a ".vert" and a ".frag" and no placeholder in either.
std::vector<std::string> CompletePairs(const std::filesystem::path& folder)
{
    std::vector<std::string> pairs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().extension() != ".vert")
            continue;
        std::filesystem::path fragment = entry.path();
        fragment.replace_extension(".frag");
        if (!std::filesystem::exists(fragment))
            continue;
        if (ReadShaderText(entry.path()).find('$') != std::string::npos ||
            ReadShaderText(fragment).find('$') != std::string::npos)
            continue;
        pairs.push_back(entry.path().stem().string());
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

class GlmarkProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceForTests(16);
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        DestroyMesaDeviceForTests();
    }

    ConsoleCapture m_Capture;
    GfxDeviceGLES* m_Device = nullptr;
};
} // namespace

TEST_F(GlmarkProgramsTest, CompletedPairsCompileLinkAndReflectAtMesasLocations)
{
    const std::filesystem::path folder = ORVIX_GLMARK2_SHADERS;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "glmark2-data is not installed (no " << folder << "); install the Debian package glmark2-data";
    const std::vector<std::string> pairs = CompletePairs(folder);
    ASSERT_GE(pairs.size(), 20u) << "fewer shader pairs than glmark2-data ships";

    const GLFunctions& f = m_Device->GetApi().Functions();
    for (const std::string& name : pairs)
    {
        SCOPED_TRACE(name);
        m_Capture.Text().clear();
        const auto extra = kPairCompletion.find(name);
        std::string text = "!!GLES\n";
        text += extra != kPairCompletion.end() ? extra->second : "";
        text += kSharedCompletion;
        text += "\n#ifdef VERTEX\n" + ReadShaderText(folder / (name + ".vert")) + "\n#endif\n";
        text += "#ifdef FRAGMENT\nprecision mediump float;\n" +
                ReadShaderText(folder / (name + ".frag")) + "\n#endif\n";

        CreateGpuProgramOutput output;
        std::unique_ptr<GpuProgram> program(CreateGpuProgram(text, output));
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported()) << m_Capture.Text();
        if (!program->IsSupported())
            continue;
        const GLuint glProgram = static_cast<GlslGpuProgramGLES&>(*program).GetGLProgram();
        const GpuProgramParameters& params = output.GetParameters();

        GLint uniformCount = 0;
        f.GetProgramiv(glProgram, GL_ACTIVE_UNIFORMS, &uniformCount);
        EXPECT_GT(uniformCount, 0);
        for (GLint i = 0; i < uniformCount; ++i)
        {
            char uniform[256] = {};
            GLint size = 0;
            GLenum type = 0;
            f.GetActiveUniform(glProgram, static_cast<GLuint>(i), sizeof(uniform) - 1, nullptr, &size, &type, uniform);
            std::string base = uniform;
            if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
                base.resize(base.size() - 3);
            const std::int32_t id = GetPropertyNameID(base.c_str());
            const GLint location = f.GetUniformLocation(glProgram, uniform);
            if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE)
            {
                const bool found = params.FindTextureParam(id, 2) != nullptr || params.FindTextureParam(id, 4) != nullptr;
                EXPECT_TRUE(found) << uniform;
                continue;
            }
            const GpuProgramValueParameter* param = params.FindParam(id, nullptr);
            ASSERT_NE(param, nullptr) << uniform;
            EXPECT_EQ(param->location, location) << uniform;
            for (GLint element = 1; element < size; ++element)
            {
                const GpuProgramValueParameter* item =
                    params.FindParam(GetPropertyNameID((base + std::to_string(element)).c_str()), nullptr);
                ASSERT_NE(item, nullptr) << uniform << " element " << element;
                EXPECT_EQ(item->location,
                          f.GetUniformLocation(glProgram, (base + "[" + std::to_string(element) + "]").c_str()));
            }
        }
    }
    EXPECT_EQ(f.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}
