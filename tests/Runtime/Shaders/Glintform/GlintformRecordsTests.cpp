/*
 * Checks the building blocks that the Glintform parser fills its records with, without parsing any
 * text: the message set, the default state and its stack, channel bindings, the platform filter
 * and the adders for sub-program parameters. The tests call the helpers in the order a parse
 * would, since some results depend on it, such as parameters going to the latest constant buffer.
 * The state stack and device caps are shared by the process, so the tests that change them leave
 * them empty again.
 */
#include "Runtime/Shaders/Glintform/GlintformRecords.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
class GlintformRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineBaseForTests(); }
};

TEST_F(GlintformRecordsTest, MessageSetOrdersMergesAndDropsTransient)
{
    ShaderMessageSet set;
    set.Add("b", 5, true, false);
    set.Add("a", 7, false, false);
    set.Add("a", 7, false, false);
    set.Add("a", 3, false, true);
    set.Add("a", 7, true, false);
    std::vector<std::string> order;
    for (const ShaderMessage& m : set.GetEntries())
        order.push_back(m.text + std::to_string(m.line) + (m.warning ? "w" : "e"));
    // Errors first, then by line; a repeat on the same line is one entry.
    EXPECT_EQ((std::vector<std::string>{"a3e", "a7e", "b5w", "a7w"}), order);
    EXPECT_TRUE(set.HasErrors());
    set.RemoveTransient();
    ASSERT_EQ(1u, set.Size());
    EXPECT_EQ(3, set.GetEntries().begin()->line);
    // No number was given to Add, and -1 stands for that.
    EXPECT_EQ(-1, set.GetEntries().begin()->number);
}

TEST_F(GlintformRecordsTest, DefaultStateAndStack)
{
    Glintform::ParserState s = Glintform::ParserState::MakeDefault();
    EXPECT_FLOAT_EQ(1.1f, s.color.v[3].value);
    EXPECT_FLOAT_EQ(1.0f, s.matEmission.v[3].value);
    // The fog slots start out bound to built-in properties rather than to literals, so a shader
    // that sets no fog follows those properties.
    EXPECT_EQ(GetPropertyNameID("orvix_FogStart"), s.fogStart.id);
    EXPECT_EQ(GetPropertyNameID("orvix_FogDensity"), s.fogDensity.id);
    EXPECT_EQ(GetPropertyNameID("orvix_FogColor"), s.fogColor.id);
    // A color has one id for the whole and one for each component. Binding the whole leaves the
    // component ids at -1.
    EXPECT_EQ(-1, s.fogColor.v[0].id);
    EXPECT_EQ(-1, s.fogMode);
    EXPECT_EQ(-1, s.gpuProgramID);
    EXPECT_FLOAT_EQ(4.0f, s.zTest.value);
    EXPECT_FLOAT_EQ(8.0f, s.stencilOp[2][3].value);
    EXPECT_FLOAT_EQ(255.0f, s.stencilWriteMask.value);
    // Target 27 is the highest one that the binding check accepts, and -1 means nothing is bound
    // to it.
    EXPECT_EQ(-1, s.channels.source[27]);

    // Pushes a heap copy, so the local state stays untouched by the edits through Top.
    ParserStateStack::Push(new Glintform::ParserState(s));
    ParserStateStack::Top().name = "A";
    ParserStateStack::Top().tags[1] = 2;
    // The copy starts with the tags of the level below but is independent of it: renaming it to
    // "B" must not show once it is popped. The expected size of 2 relies on the stack being empty
    // when the test begins.
    ParserStateStack::PushCopy();
    ParserStateStack::Top().name = "B";
    EXPECT_EQ(2, ParserStateStack::Size());
    EXPECT_EQ(2, ParserStateStack::Top().tags[1]);
    ParserStateStack::Pop();
    EXPECT_EQ("A", ParserStateStack::Top().name);
    ParserStateStack::Clear();
    EXPECT_EQ(0, ParserStateStack::Size());
}

TEST_F(GlintformRecordsTest, ChannelBindingCheck)
{
    const struct
    {
        // Sources up to 7 and inputs up to 27 are in range, so 8 and 28 are refused. A value of -1
        // on either side is accepted. Being in range is not enough: 0 to 1, 1 to 1 and 2 to 3 are
        // refused as pairs.
        int source, input;
        bool valid;
    } cases[] = {
        {0, 0, true}, {5, -1, true}, {0, 12, true}, {7, 27, true}, {1, 2, true}, {2, 1, true},
        {3, 3, true}, {7, 11, true}, {0, 1, false}, {1, 1, false}, {2, 3, false}, {8, 3, false},
        {3, 28, false}, {-1, 12, true},
    };
    for (const auto& c : cases)
    {
        ParsedChannelBindings record;
        ShaderMessageSet messages;
        EXPECT_EQ(c.valid, BindParsedChannel(record, c.source, c.input, true, &messages))
            << c.source << " to " << c.input;
        EXPECT_EQ(c.valid ? 0u : 1u, messages.Size());
        if (!c.valid)
        {
            EXPECT_EQ("Invalid channel binding (" + std::to_string(c.source) + " to " + std::to_string(c.input) + ")",
                      messages.GetEntries().begin()->text);
            EXPECT_EQ(0, messages.GetEntries().begin()->line);
            // A refused binding must leave the record as it was, so that the caller can go on with
            // it.
            EXPECT_EQ(0u, record.sourceMask | record.targetMask);
        }
    }
    ParsedChannelBindings a, b;
    // No message set is needed when the pairs are valid, hence the null.
    BindParsedChannel(a, 3, 4, true, nullptr);
    BindParsedChannel(b, 1, 2, false, nullptr);
    BindParsedChannel(b, 0, 0, false, nullptr);
    // Merging adds the bindings of b to those of a. Targets 0, 2 and 4 give 1 + 4 + 16 = 0x15, and
    // sources 0, 1 and 3 give 1 + 2 + 8 = 0xB. Target 3 was bound in neither and stays -1.
    MergeParsedChannels(a, b);
    EXPECT_EQ(0, a.source[0]);
    EXPECT_EQ(1, a.source[2]);
    EXPECT_EQ(3, a.source[4]);
    EXPECT_EQ(-1, a.source[3]);
    EXPECT_EQ(0x15u, a.targetMask);
    EXPECT_EQ(0xBu, a.sourceMask);
}

TEST_F(GlintformRecordsTest, PlatformFilter)
{
    DeviceCaps& caps = GetDeviceCaps();
    caps.gles.rendererTags[0] = "gles ";
    caps.gles.rendererTagCount = 1;
    // A missing platform is kept for renderer 11. With a tag, 11 compares against the caps, so
    // "gles3 " is skipped while "gles " is listed. Renderer 16 keeps even an unknown name.
    const struct
    {
        int renderer;
        const char* platform;
        bool skip;
    } cases[] = {
        {11, nullptr, false}, {11, "gles ", false}, {11, "gles3 ", true}, {11, "metal ", true},
        {8, "opengl gles ", false}, {0, "opengl", false}, {0, "gles ", true}, {2, "d3d11", false},
        {14, "xbox360", true}, {16, "anything", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.skip, ShouldSkipSubProgramBlock(c.renderer, c.platform)) << c.renderer << " " << c.platform;
    caps.gles.rendererTagCount = 0;
    // With no tags listed, renderer 11 skips the very block it kept before, so the caps must be
    // filled in before anything is parsed.
    EXPECT_TRUE(ShouldSkipSubProgramBlock(11, "gles "));
    caps.gles.rendererTags[0] = nullptr;
}

TEST_F(GlintformRecordsTest, ParameterAddersFollowTheLastConstantBuffer)
{
    Glintform::ParserSubProgram variant;
    // Added before any buffer exists, so it goes to the variant itself. The same call after
    // AddParsedConstantBuffer goes to the buffer.
    AddParsedVectorParam(variant, 0, 1, 4, "_A");
    AddParsedConstantBuffer(variant, "CB", 64);
    AddParsedVectorParam(variant, 1, 2, 3, "_B");
    AddParsedMatrixParam(variant, 4, 4, "_M", 4);
    AddParsedConstantBufferBinding(variant, "CB", 2);
    AddParsedTextureParam(variant, 0, "_T", 1, 2);
    ASSERT_EQ(1u, variant.vectorParams.size());
    EXPECT_EQ("_A", variant.vectorParams[0].name);
    ASSERT_EQ(1u, variant.constantBuffers[0].vectorParams.size());
    EXPECT_EQ(3, variant.constantBuffers[0].vectorParams[0].dimension);
    EXPECT_EQ(1u, variant.constantBuffers[0].matrixParams.size());
    EXPECT_TRUE(variant.matrixParams.empty());
    EXPECT_EQ(2, variant.constantBufferBindings[0].index);
    EXPECT_EQ(1, variant.textureParams[0].samplerIndex);

    SetParsedVariantKeywords(variant, {"GLINT_A", "GLINT_B"});
    EXPECT_TRUE(variant.keywords.IsEnabled(ShaderKeywordMap::GetOrCreate("GLINT_B")));
    // Setting keywords replaces the old set; adding to it would give a count of 3.
    SetParsedVariantKeywords(variant, {"GLINT_C"});
    EXPECT_EQ(1, variant.keywords.Count());
}
} // namespace
