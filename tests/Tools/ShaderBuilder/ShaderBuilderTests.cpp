/*
 * Checks the shader builder on small sources held in the tests, a fixture on disk and the game's
 * own shaders. A build gives back two things that the tests look at: the Glintform text of the
 * whole shader, and a list of programs with one entry for each keyword combination of a PROGRAM
 * block. The small sources pin exact texts and error messages. The game's shaders go further:
 * their Glintform text is parsed, and CompileAndLink runs both stages of each program through
 * glslang inside the test process.
 */
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/TestFiles.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kFixtureIncludes = TestSourcePath("Fixtures/Include");
const std::string kGameShaders = TestSourcePath("../../../Data/Game/Shaders");

std::vector<std::string> GameShaderSources()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kGameShaders))
    {
        if (entry.is_regular_file() && entry.path().extension() == ".shader")
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The program text as the device compiles one stage of it: the stage's
// define after the #version line.
std::string StageText(const std::string& text, const char* stage)
{
    const std::size_t version = text.find("#version");
    const std::size_t lineEnd = text.find('\n', version);
    // With no #version line the search for its end starts at npos and finds nothing, so both can
    // be tested together and the text is returned unchanged. Otherwise "#version 300 es\nX" with
    // VERTEX becomes "#version 300 es\n#define VERTEX\nX"; GLSL wants #version ahead of the
    // define.
    if (version == std::string::npos || lineEnd == std::string::npos)
        return text;
    return text.substr(0, lineEnd + 1) + "#define " + stage + "\n" + text.substr(lineEnd + 1);
}

// glslang's verdict on both stages of a program, compiled and linked
// together as `glslangValidator -l` checks them (empty when it accepts them).
// In this process: the validator program took some 50 ms to start for each
// of the game's several hundred programs.
std::string CompileAndLink(const std::string& text)
{
    static const bool s_GlslangReady = glslang::InitializeProcess();
    if (!s_GlslangReady)
        return "glslang could not be initialised";
    const std::string vertexText = StageText(text, "VERTEX");
    const std::string fragmentText = StageText(text, "FRAGMENT");
    // setStrings keeps the pointers and does not copy the text, so the strings and these pointers
    // to them have to live until parse is done.
    const char* vertexSource = vertexText.c_str();
    const char* fragmentSource = fragmentText.c_str();
    glslang::TShader vertex(EShLangVertex);
    glslang::TShader fragment(EShLangFragment);
    vertex.setStrings(&vertexSource, 1);
    fragment.setStrings(&fragmentSource, 1);
    // The validator's defaults: version 100 where a text names none, no
    // target environment, no forward compatibility.
    const int defaultVersion = 100;
    std::string output;
    if (!vertex.parse(GetDefaultResources(), defaultVersion, false, EShMsgDefault))
        output += std::string("vertex stage:\n") + vertex.getInfoLog();
    if (!fragment.parse(GetDefaultResources(), defaultVersion, false, EShMsgDefault))
        output += std::string("fragment stage:\n") + fragment.getInfoLog();
    // Both stages are parsed before this return, so one run shows the errors of both. Only stages
    // that parsed go on to the link.
    if (!output.empty())
        return output;
    // Declared after the two shaders so that it is destroyed before them: glslang wants a linked
    // program gone before the shaders in it.
    glslang::TProgram program;
    program.addShader(&vertex);
    program.addShader(&fragment);
    if (!program.link(EShMsgDefault))
        return std::string("link:\n") + program.getInfoLog();
    return std::string();
}
} // namespace

TEST(ShaderBuilder, FixtureMatchesByteForByte)
{
    ShaderBuildResult result;
    std::string error;
    ASSERT_TRUE(
        BuildShaderFile(TestSourcePath("Fixtures/TwoPass.shader"), kFixtureIncludes, result, error))
        << error;
    EXPECT_EQ(result.glintform, ReadTestFile("Fixtures/TwoPass.expected"));
    // Two combinations of the first pass, one of the second.
    ASSERT_EQ(result.programs.size(), 3u);
    // The programs form one flat list. Entries 0 and 1 are combinations of the first pass, entry 2
    // is the second pass, and programIndex counts the blocks from 0, not the entries.
    EXPECT_EQ(result.programs[1].keywords, std::vector<std::string>{"TINT_ON"});
    EXPECT_EQ(result.programs[2].programIndex, 1);
}

TEST(ShaderBuilder, CombinationsAreTheProductOfTheMultiCompileLines)
{
    const std::string source =
        "Shader \"T\" {\nSubShader {\nPass {\nPROGRAM\n#version 300 es\n"
        "#pragma multi_compile A B\n#pragma multi_compile __ C\n"
        "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n"
        "ENDPROGRAM\n}\n}\n}\n";
    ShaderBuildResult result;
    std::string error;
    ASSERT_TRUE(BuildShaderText(source, "T.shader", kFixtureIncludes, result, error)) << error;
    // Two lines of two choices make 2 x 2 = 4 programs, and the last line changes fastest. The
    // choice "__" adds no keyword, which leaves {"A"} and {"B"} with one each.
    const std::vector<std::vector<std::string>> expected = {{"A"}, {"A", "C"}, {"B"}, {"B", "C"}};
    ASSERT_EQ(result.programs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(result.programs[i].keywords, expected[i]) << i;
    EXPECT_EQ(
        result.programs[3].text.rfind("#version 300 es\n#define B\n#define C\n#ifdef VERTEX\n", 0),
        0u);
    EXPECT_NE(result.glintform.find("Keywords { \"B\" \"C\" }\n"), std::string::npos);
}

TEST(ShaderBuilder, ABlockOfVersion310IsTaggedForGles31AndOthersStayGles3)
{
    const std::string source =
        "Shader \"T\" {\nSubShader {\nPass {\nPROGRAM\n#version 310 es\n"
        "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n"
        "ENDPROGRAM\n}\nPass {\nPROGRAM\n#version 300 es\n"
        "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n"
        "ENDPROGRAM\n}\n}\n}\n";
    ShaderBuildResult result;
    std::string error;
    ASSERT_TRUE(BuildShaderText(source, "T.shader", kFixtureIncludes, result, error)) << error;
    const std::string& text = result.glintform;
    // The first block is version 310, so the first "#version 300 es" in the output lies in the
    // second pass and parts the two.
    const std::size_t secondPass = text.find("#version 300 es");
    ASSERT_NE(secondPass, std::string::npos);
    // Both stages of the first block, none of the second.
    const std::size_t first = text.find("\"!!GLES31\n");
    ASSERT_NE(first, std::string::npos);
    // npos is the largest size_t, so a missing second tag fails here too.
    EXPECT_LT(text.find("\"!!GLES31\n", first + 1), secondPass);
    EXPECT_EQ(text.find("\"!!GLES31\n", secondPass), std::string::npos);
    // The tag stands before the #version line, so the search starts 40 characters ahead of it. The
    // newline in the pattern keeps it from matching "!!GLES31".
    EXPECT_NE(text.find("\"!!GLES3\n", secondPass - 40), std::string::npos);
}

TEST(ShaderBuilder, BrokenSourcesAreRefusedWithFileAndLine)
{
    const std::string head = "Shader \"T\" {\nSubShader {\nPass {\nPROGRAM\n#version 300 es\n";
    const std::string stages =
        "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n";
    const std::string tail = "ENDPROGRAM\n}\n}\n}\n";
    struct Case
    {
        std::string source;
        std::string error;
    };
    // A faulty block is reported at its PROGRAM line, a faulty line at its own. TwoPass.shader
    // exists beside the include folder, so that row is refused for leaving the folder, not for a
    // missing file. The quote is refused even inside a comment, because Glintform holds program
    // text between double quotes.
    const Case cases[] = {
        {head + "#include \"Missing.glsl\"\n" + stages + tail,
         "Broken.shader:6: unknown include \"Missing.glsl\""},
        {head + "#include \"../TwoPass.shader\"\n" + stages + tail,
         "Broken.shader:6: include \"../TwoPass.shader\" is not a file of the include folder"},
        {head + stages + "}\n}\n}\n", "Broken.shader:4: PROGRAM block without ENDPROGRAM"},
        {head + stages + "PROGRAM\n" + stages + tail,
         "Broken.shader:4: PROGRAM block without ENDPROGRAM"},
        {head + "#pragma multi_compile\n" + stages + tail,
         "Broken.shader:6: multi_compile line without keywords"},
        {"Shader \"T\" {\nENDPROGRAM\n}\n", "Broken.shader:2: ENDPROGRAM without PROGRAM"},
        {head + "// a \"quoted\" word\n" + stages + tail,
         "Broken.shader:6: a double quote cannot stand in program text"},
        {"Shader \"T\" {\nSubShader {\nPass {\nPROGRAM\n" + stages + tail,
         "Broken.shader:4: PROGRAM block without a #version line"},
        {head + "void main() {}\n" + tail,
         "Broken.shader:4: PROGRAM block needs #ifdef VERTEX and #ifdef FRAGMENT sections"},
    };
    for (const Case& c : cases)
    {
        ShaderBuildResult result;
        // The leftover text proves that a refused build clears the result; starting from an empty
        // one, a builder that never touched it would pass.
        result.glintform = "left over";
        std::string error;
        EXPECT_FALSE(BuildShaderText(c.source, "Broken.shader", kFixtureIncludes, result, error))
            << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(result.glintform.empty() && result.programs.empty()) << c.error;
    }
}

TEST(ShaderBuilder, AnErrorInsideAnIncludeNamesTheIncludedFile)
{
    const std::string folder = std::filesystem::temp_directory_path().string() +
                               "/shader-builder-include-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Outer.glsl")
        << "float One() { return 1.0; }\n#include \"Gone.glsl\"\n";
    const std::string source =
        "Shader \"T\" {\nPass {\nPROGRAM\n#version 300 es\n#include \"Outer.glsl\"\n"
        "#ifdef VERTEX\n#endif\n#ifdef FRAGMENT\n#endif\nENDPROGRAM\n}\n}\n";
    ShaderBuildResult result;
    std::string error;
    // EXPECT and not ASSERT, so that a failure still reaches the remove_all below.
    EXPECT_FALSE(BuildShaderText(source, "T.shader", folder, result, error));
    EXPECT_EQ(error, "Outer.glsl:2: unknown include \"Gone.glsl\"");
    std::filesystem::remove_all(folder);
}

TEST(ShaderBuilder, NameIsThePathBelowTheShadersFolder)
{
    EXPECT_EQ(ShaderNameFromSourcePath("/a/Data/Game/Shaders/ImageEffects/Colour/Grayscale.shader"),
              "ImageEffects/Colour/Grayscale");
    // Without a Shaders folder in the path, the file's name alone is used. In the next path the
    // dot of "dir.v2" must not be taken for the start of an extension.
    EXPECT_EQ(ShaderNameFromSourcePath("Loose.shader"), "Loose");
    EXPECT_EQ(ShaderNameFromSourcePath("dir.v2/Loose"), "Loose");
}

// Every game shader source builds, its Glintform text parses without a
// message, it is named after its path, and glslang compiles both stages of
// every program it makes.
TEST(ShaderBuilder, EveryGameShaderBuildsParsesAndCompiles)
{
    StartEngineBaseForTests();
    const std::vector<std::string> sources = GameShaderSources();
    // A folder without shaders would skip the loop and pass with nothing checked.
    ASSERT_FALSE(sources.empty());
    for (const std::string& path : sources)
    {
        SCOPED_TRACE(path);
        ShaderBuildResult result;
        std::string error;
        ASSERT_TRUE(BuildShaderFile(path, kGameShaders + "/Include", result, error)) << error;
        const std::string name = ShaderNameFromSourcePath(path);
        EXPECT_EQ(result.glintform.rfind("Shader \"" + name + "\"", 0), 0u)
            << "named after its path: " << name;
        ShaderMessageSet messages;
        std::unique_ptr<Glintform::ParserShader> parsed(
            ParseGlintform(result.glintform.data(), result.glintform.size(), 11, messages));
        EXPECT_TRUE(parsed != nullptr);
        EXPECT_EQ(messages.Size(), 0u);
        ASSERT_FALSE(result.programs.empty());
        for (const ShaderBuildProgram& program : result.programs)
        {
            EXPECT_EQ(CompileAndLink(program.text), "") << "program " << program.programIndex;
        }
    }
}

// The check above refuses what the device's compiler or linker would: an
// error in one stage, and a stage without its entry point.
TEST(ShaderBuilder, TheProgramCheckRefusesAStageErrorAndAStageWithoutMain)
{
    const std::string accepted =
        "#version 300 es\n#ifdef VERTEX\nout vec2 uv;\n"
        "void main() { uv = vec2(0.0); gl_Position = vec4(0.0); }\n#endif\n"
        "#ifdef FRAGMENT\nprecision mediump float;\nin vec2 uv;\nout vec4 colour;\n"
        "void main() { colour = vec4(uv, 0.0, 1.0); }\n#endif\n";
    EXPECT_EQ(CompileAndLink(accepted), "");

    std::string stageError = accepted;
    // The pattern and its replacement are both 16 characters long. A vec3 cannot be assigned to
    // the vec4 colour, so the fragment stage fails while the vertex stage still parses.
    stageError.replace(stageError.find("colour = vec4(uv"), 16, "colour = vec3(uv");
    EXPECT_NE(CompileAndLink(stageError).find("fragment stage"), std::string::npos);

    std::string noMain = accepted;
    // The "uv" in the pattern picks the vertex stage's main, since the fragment one begins with
    // "colour". Both stages then parse, and the missing main is found only by the link.
    noMain.replace(noMain.find("void main() { uv"), 16, "void setUv() { uv");
    EXPECT_NE(CompileAndLink(noMain).find("Missing entry point"), std::string::npos);
}
