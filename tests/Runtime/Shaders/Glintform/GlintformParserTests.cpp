/*
 * Feeds small Glintform shader texts to the parser and checks the records, messages and leftover
 * state that come out. The fixture starts the engine base, then its parse helper empties the
 * message set, runs the text and hands back an owned shader, or null when the parse gave up. Tests
 * read passes through a cast helper and compare the first message as text plus line. Property, tag
 * and keyword ids come from process-wide registries, so expected ids are looked up by name instead
 * of being written as numbers. One test also changes the shared device caps and puts them back at
 * its end.
 */
#include "Runtime/Shaders/Glintform/GlintformRecords.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Glintform;

namespace
{
class GlintformParserTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineBaseForTests(); }

    // Takes ownership of the raw shader that the parser returns. The text goes in as pointer and
    // length, so it is not read as a null-terminated string here. The default renderer 11 is the
    // number for which the sub-program test sets up its "gles " tag.
    std::unique_ptr<ParserShader> Parse(const std::string& text, int renderer = 11)
    {
        // Starts from an empty set so that messages of an earlier parse in the same test can't
        // satisfy a later check. Anything a test wants from the first parse must therefore be read
        // before the second one.
        messages = ShaderMessageSet();
        return std::unique_ptr<ParserShader>(ParseGlintform(text.data(), text.size(), renderer, messages));
    }
    std::string FirstMessage() const
    {
        if (messages.Size() == 0)
            return "";
        // The set keeps its own order, errors before warnings and then by line, so this is the
        // foremost entry and not necessarily the one reported first. The empty set is handled
        // above because begin() must not be dereferenced then.
        const ShaderMessage& m = *messages.GetEntries().begin();
        return m.text + "@" + std::to_string(m.line);
    }
    // Both lookups use at(), so a wrong index throws instead of reading past the end. The cast is
    // unchecked: call this only for ordinary passes, since a subshader's list also holds use and
    // grab passes of other record types.
    ParserPass& PassAt(ParserShader& s, int sub, int pass)
    {
        return static_cast<ParserPass&>(*s.subShaders.at(sub)->passes.at(pass));
    }

    ShaderMessageSet messages;
};

TEST_F(GlintformParserTest, EmptyShaderAndHeaderItems)
{
    // The text opens with a UTF-8 byte order mark, which the parser has to skip before it sees the
    // Shader keyword. The header items follow one another without separators, and Fallback takes
    // an optional number after a comma.
    auto s = Parse("\xEF\xBB\xBFShader \"Empty\" { Fallback \"Other\", 1 Dependency \"A\" = \"B\" CustomEditor \"Ed\" }");
    ASSERT_TRUE(s) << FirstMessage();
    EXPECT_EQ("Empty", s->name);
    // The parser leaves the name in its globals after the parse, so it can still be read once the
    // call has returned.
    EXPECT_EQ("Empty", GetGlintformParserGlobals().currentShaderName);
    EXPECT_TRUE(s->properties.empty());
    EXPECT_TRUE(s->subShaders.empty());
    EXPECT_EQ("Other", s->fallbackName);
    ASSERT_EQ(1u, s->dependencies.size());
    EXPECT_EQ("B", s->dependencies[0].second);
    EXPECT_EQ("Ed", s->customEditorName);
    EXPECT_FALSE(s->fallbackOff);
    EXPECT_TRUE(Parse("Shader \"x\" { Fallback Off }")->fallbackOff);
    // Whatever the parse pushed on the state stack must be popped again, or the next parse would
    // start on top of old state.
    EXPECT_EQ(0, ParserStateStack::Size());
}

TEST_F(GlintformParserTest, FailuresGiveMessageAndLine)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        // State after the last pass of a subshader.
        {"Shader \"x\" {\nSubShader { Pass { }\nZWrite Off\n} }", "Parse error: syntax error@4"},
        {"Shader \"x\" { Properties {\n_A (\"a\", 2D) = \"white\"\n_C (\"c\", Color) = (1,1,1,1) } }",
         "Parse error: syntax error@3"},
        {"Shader \"x\" { SubShader { Pass { SetTexture [_T] ZWrite Off } } }", "Parse error: syntax error@1"},
        {"Shader \"x\" { } junk", "Parse error: syntax error@1"},
        {"Shader \"x\" { ; }", "Parse error: syntax error@1"},
        {"Shader \"x\"", "Parse error: syntax error@1"},
        {"", "Parse error: syntax error@1"},
        {"Shader \"x\" {\n/* open", "Parse error: Block comment not closed (EOF in comment)@2"},
        {"Shader \"x\" { SubShader { Pass { Program \"xp\" { } } } }", "Shader program had errors@1"},
        {"Shader \"x\" { SubShader { Pass {\nProgram \"vp\" { }\nProgram \"vp\" { } } } }",
         "Shader program of type 'vp' already exists@3"},
    };
    for (const auto& c : cases)
    {
        auto s = Parse(c.text);
        EXPECT_TRUE(messages.HasErrors()) << c.text;
        EXPECT_EQ(c.message, FirstMessage()) << c.text;
        // A parse that stops in the middle of nested blocks never reaches their closing braces, so
        // the stack has to be emptied on the failure path as well.
        EXPECT_EQ(0, ParserStateStack::Size());
    }
    // A program-type error keeps parsing: the shader is built but has errors.
    EXPECT_TRUE(Parse(cases[8].text));
    // A syntax error gives null, unlike the program error above. Both checks pick their row by
    // position, 8 for the unknown type "xp" and 0 for the late ZWrite, so a row inserted before
    // them changes what is tested.
    EXPECT_FALSE(Parse(cases[0].text));
}

TEST_F(GlintformParserTest, DeepNestingFailsCleanly)
{
    // Opens 3000 blocks and closes none. The parser must run into its nesting limit and report it
    // before the missing braces matter.
    std::string text = "Shader \"x\" {";
    for (int i = 0; i < 3000; ++i)
        text += " Category {";
    auto s = Parse(text);
    EXPECT_FALSE(s);
    EXPECT_EQ("Parse error: memory exhausted@1", FirstMessage());
    // The counterpart shows that the limit leaves room for real use: 100 levels with one pass
    // inside must parse. The second loop closes the 100 categories, and the brace added in the
    // call closes the shader.
    std::string fine = "Shader \"x\" {";
    for (int i = 0; i < 100; ++i)
        fine += " Category {";
    fine += " SubShader { Pass { } }";
    for (int i = 0; i < 100; ++i)
        fine += " }";
    EXPECT_TRUE(Parse(fine + " }"));
}

TEST_F(GlintformParserTest, StateInheritanceAndTags)
{
    // Tags and render state inherit in opposite ways here. For tags the outer block wins, while
    // for state the innermost value counts, and a state line affects just the passes that come
    // after it in its block. The text also mixes quoted and bare tag values, which must give the
    // same ids.
    auto s = Parse(R"(Shader "x" {
Category { Tags { "Queue" = "Transparent" } ZWrite Off
  SubShader { Tags { "Queue" = "Geometry" "RenderType" = "Opaque" } Name "base" LOD 200
    Pass { Tags { Queue = Background LightMode = Always } ZTest Off Cull Front }
    Cull [_CullMode] Blend SrcAlpha OneMinusSrcAlpha
    Pass { Name "second" ZTest Equal }
    UsePass "Other/Pass"
    GrabPass { Name "grab" "_Grab" Tags { "A" = "B" } }
  }
}
SubShader { Pass { } }
})");
    ASSERT_TRUE(s) << FirstMessage();
    ASSERT_EQ(2u, s->subShaders.size());
    ParserSubShader& first = *s->subShaders[0];
    int queue = ShaderTagRegistry::GetOrCreate("Queue");
    // The category's Transparent beats the subshader's own Geometry. RenderType has no outer
    // value, so the subshader's Opaque stands.
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("Transparent"), first.tags.at(queue));
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("Opaque"), first.tags.at(ShaderTagRegistry::GetOrCreate("RenderType")));
    EXPECT_EQ(200, first.lod);
    ASSERT_EQ(4u, first.passes.size());
    ParserPass& p0 = PassAt(*s, 0, 0);
    ParserPass& p1 = PassAt(*s, 0, 1);
    // The first pass has no Name and takes "base" from the subshader, while the second replaces it
    // with its own. Names are stored in upper case, so lookups must use that form.
    EXPECT_EQ("BASE", p0.name);
    EXPECT_EQ("SECOND", p1.name);
    // The pass asks for Background, but the category's value still wins two levels further in.
    // LightMode is set nowhere outside and is kept.
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("Transparent"), p0.tags.at(queue));
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("Always"), p0.tags.at(ShaderTagRegistry::GetOrCreate("LightMode")));
    EXPECT_FLOAT_EQ(0.0f, p0.state.zTest.value);
    EXPECT_FLOAT_EQ(1.0f, p0.state.cull.value);
    // Comes from the category, since neither the subshader nor the pass sets ZWrite.
    EXPECT_FLOAT_EQ(0.0f, p0.state.zWrite.value);
    // Still the default: the Blend line stands after this pass, and taking it up would give 5 for
    // SrcAlpha.
    EXPECT_FLOAT_EQ(1.0f, p0.state.srcBlend.value);
    // Subshader state between passes reaches the later pass only.
    EXPECT_EQ(GetPropertyNameID("_CullMode"), p1.state.cull.id);
    // A Blend line with one pair of factors fills the alpha factors too, here 5 for SrcAlpha and
    // 10 for OneMinusSrcAlpha.
    EXPECT_FLOAT_EQ(5.0f, p1.state.srcBlendAlpha.value);
    EXPECT_FLOAT_EQ(10.0f, p1.state.dstBlendAlpha.value);
    EXPECT_FLOAT_EQ(3.0f, p1.state.zTest.value);
    // The kind is checked first because the following casts to the use and grab records are
    // unchecked. The used name keeps its spelling, unlike pass names.
    EXPECT_EQ(ParserBasePass::kUse, first.passes[2]->kind);
    EXPECT_EQ("Other/Pass", static_cast<ParserUsePass*>(first.passes[2])->name);
    auto* grab = static_cast<ParserGrabPass*>(first.passes[3]);
    EXPECT_EQ("GRAB", grab->name);
    // Of the two strings in a grab pass, the one after Name is put in upper case and the bare one,
    // a texture property name, is left as written.
    EXPECT_EQ("_Grab", grab->textureName);
    // A grab pass holds just the tag from its own block. Inherited Queue and RenderType would make
    // this 3.
    EXPECT_EQ(1u, grab->tags.size());
    // Category state ends with the category.
    ParserPass& later = PassAt(*s, 1, 0);
    // ZWrite Off was set inside the category, so this subshader sees the default 1 again.
    EXPECT_FLOAT_EQ(1.0f, later.state.zWrite.value);
    EXPECT_TRUE(s->subShaders[1]->tags.empty());
}

TEST_F(GlintformParserTest, BlocksCopyBackOnlyTheirValues)
{
    // Sets several blocks in one pass and mixes literals with bracketed property names. Each block
    // must bring its own values back into the pass state without disturbing those of the others.
    auto s = Parse(R"(Shader "x" { SubShader { Pass {
  Fog { Mode Linear Range 1, [_End] Density 0.5 Color (1,0,0) }
  Material { Diffuse [_D] Shininess 0.25 }
  Stencil { Ref 3 ReadMask [_RM] Comp Less Pass Replace ZFailBack IncrWrap CompFront [_CF] }
  Lighting On SeparateSpecular Off Color (0.5, 0.5, 0.5, 0.5) ColorMaterial AmbientAndDiffuse
  AlphaTest Greater 0.3 AlphaToMask On Offset -1, [_U] BlendOp Sub, Max ColorMask RB GpuProgramID 7
  BindChannels { Bind "Vertex", Vertex Bind "texcoord", TexCoord1 }
} } })");
    ASSERT_TRUE(s) << FirstMessage();
    ParserPass& p = PassAt(*s, 0, 0);
    EXPECT_EQ(1, p.state.fogMode);
    EXPECT_FLOAT_EQ(1.0f, p.state.fogStart.value);
    // An id of -1 marks a literal. The default fog start refers to a built-in property, so writing
    // a number must also clear that id, or the property would still count as the source.
    EXPECT_EQ(-1, p.state.fogStart.id);
    EXPECT_EQ(GetPropertyNameID("_End"), p.state.fogEnd.id);
    // The color was given with three numbers, so the fourth becomes 1. Its id must be cleared like
    // that of the fog start.
    EXPECT_FLOAT_EQ(1.0f, p.state.fogColor.v[3].value);
    EXPECT_EQ(-1, p.state.fogColor.id);
    EXPECT_EQ(GetPropertyNameID("_D"), p.state.matDiffuse.id);
    EXPECT_FLOAT_EQ(0.25f, p.state.shininess.value);
    EXPECT_FLOAT_EQ(3.0f, p.state.stencilRef.value);
    EXPECT_EQ(GetPropertyNameID("_RM"), p.state.stencilReadMask.id);
    // The first index is 0 for the plain keywords, 1 for those ending in Front and 2 for those
    // ending in Back. The second is 0 for Pass, 2 for ZFail and 3 for Comp. ZFailBack IncrWrap
    // therefore lands in [2][2] as 6, and CompFront in [1][3] as a property id.
    EXPECT_FLOAT_EQ(2.0f, p.state.stencilOp[0][3].value);
    EXPECT_FLOAT_EQ(2.0f, p.state.stencilOp[0][0].value);
    EXPECT_FLOAT_EQ(6.0f, p.state.stencilOp[2][2].value);
    EXPECT_EQ(GetPropertyNameID("_CF"), p.state.stencilOp[1][3].id);
    EXPECT_TRUE(p.state.lighting);
    EXPECT_FLOAT_EQ(0.5f, p.state.color.v[3].value);
    EXPECT_EQ(2, p.state.colorMaterial);
    EXPECT_EQ(5, p.state.alphaTestFunc);
    EXPECT_FLOAT_EQ(0.3f, p.state.alphaTestRef.value);
    EXPECT_FLOAT_EQ(1.0f, p.state.alphaToMask.value);
    EXPECT_FLOAT_EQ(-1.0f, p.state.offsetFactor.value);
    // With two operations the first is for color and the second for alpha, so Sub gives 1 here and
    // Max gives 4 below.
    EXPECT_FLOAT_EQ(1.0f, p.state.blendOp.value);
    EXPECT_FLOAT_EQ(4.0f, p.state.blendOpAlpha.value);
    // Two letters set two bits of the mask, 8 + 2 = 10.
    EXPECT_FLOAT_EQ(10.0f, p.state.colorMask.value);
    EXPECT_EQ(7, p.state.gpuProgramID);
    // The source array is indexed by target and holds the source number. Vertex is 0 to 0 and
    // texcoord to TexCoord1 is 3 to 5. The target mask is then 1 + 32 = 0x21 and the source mask 1
    // + 8 = 0x9.
    EXPECT_EQ(0, p.state.channels.source[0]);
    EXPECT_EQ(3, p.state.channels.source[5]);
    EXPECT_EQ(0x21u, p.state.channels.targetMask);
    EXPECT_EQ(0x9u, p.state.channels.sourceMask);

    auto bad = Parse("Shader \"x\" { SubShader { Pass { BindChannels { Bind \"normal\", Vertex } } } }");
    ASSERT_TRUE(bad);
    EXPECT_EQ("Invalid channel binding (1 to 0)@0", FirstMessage());
}

TEST_F(GlintformParserTest, OnOffForms)
{
    // On and Off are shorthands that must end up as ordinary values. ZTest On is stored as 4,
    // Blend Off as the factors 1 and 0, and ColorMask Off as an empty mask.
    auto s = Parse("Shader \"x\" { SubShader { Pass { ZTest On Blend Off AlphaTest On [_Cut] ColorMask Off } "
                   "Pass { Blend One One ZTest Off AlphaTest Off Cull Off ZWrite [_ZW] } } }");
    ASSERT_TRUE(s) << FirstMessage();
    ParserPass& a = PassAt(*s, 0, 0);
    EXPECT_FLOAT_EQ(4.0f, a.state.zTest.value);
    EXPECT_FLOAT_EQ(1.0f, a.state.srcBlendAlpha.value);
    EXPECT_FLOAT_EQ(0.0f, a.state.dstBlendAlpha.value);
    // On selects comparison 4 and takes the reference from the property behind it, whereas Off in
    // the second pass gives 0.
    EXPECT_EQ(4, a.state.alphaTestFunc);
    EXPECT_EQ(GetPropertyNameID("_Cut"), a.state.alphaTestRef.id);
    EXPECT_FLOAT_EQ(0.0f, a.state.colorMask.value);
    ParserPass& b = PassAt(*s, 0, 1);
    EXPECT_FLOAT_EQ(1.0f, b.state.dstBlendAlpha.value);
    EXPECT_FLOAT_EQ(0.0f, b.state.zTest.value);
    EXPECT_EQ(0, b.state.alphaTestFunc);
    EXPECT_FLOAT_EQ(0.0f, b.state.cull.value);
    EXPECT_EQ(GetPropertyNameID("_ZW"), b.state.zWrite.id);
}

TEST_F(GlintformParserTest, PropertiesWithAttributesAndDefaults)
{
    // Covers the property kinds with their attributes and defaults. Attributes stand in brackets
    // before the name, and spellings in lower case such as [hideininspector] are recognized too.
    auto s = Parse(R"(Shader "x" { Properties {
  [HDR] [gamma] [Header(Top, 1.5)] _Tint ("Tint", Color) = (1, 0.5, 0.25)
  _Vec ("Vec", Vector) = (1, 2, 3, 4)
  [hideininspector] _F ("F", Float) = -2.5
  _I ("I", Int) = (1, 2, 3, 4)
  _R ("R", Range(0, 10)) = 3
  [NoScaleOffset] [Normal] [PerRendererData] [sRGB] _Tex ("Tex", 2D) = "bump" { TexGen EyeLinear Matrix [_M] LightmapMode 2D }
  _Cube ("Cube", Cube) = "" {}
  _V ("V", 3D) = "black" { }
} })");
    ASSERT_TRUE(s) << FirstMessage();
    ASSERT_EQ(8u, s->properties.size());
    const ParserProperty& tint = s->properties[0];
    EXPECT_EQ(kParserPropColor, tint.kind);
    EXPECT_EQ(kParserPropHDR | kParserPropGamma, tint.flags);
    // An attribute that the parser has no flag for is kept as text with its arguments, so it isn't
    // lost.
    EXPECT_EQ((std::vector<std::string>{"Header(Top, 1.5)"}), tint.otherAttributes);
    // The default has three numbers, and the missing alpha becomes 1.
    EXPECT_FLOAT_EQ(1.0f, tint.defaultValue[3]);
    EXPECT_EQ(5, tint.textureDimension);
    EXPECT_EQ(kParserPropVector, s->properties[1].kind);
    EXPECT_FLOAT_EQ(4.0f, s->properties[1].defaultValue[3]);
    EXPECT_EQ(kParserPropFloat, s->properties[2].kind);
    EXPECT_EQ(kParserPropHideInInspector, s->properties[2].flags);
    EXPECT_FLOAT_EQ(-2.5f, s->properties[2].defaultValue[0]);
    // The property is declared Int, but its default of four numbers makes it a vector.
    EXPECT_EQ(kParserPropVector, s->properties[3].kind);
    const ParserProperty& range = s->properties[4];
    EXPECT_EQ(kParserPropRange, range.kind);
    // For a range, element 0 is the default and element 2 the upper limit.
    EXPECT_FLOAT_EQ(3.0f, range.defaultValue[0]);
    EXPECT_FLOAT_EQ(10.0f, range.defaultValue[2]);
    const ParserProperty& tex = s->properties[5];
    EXPECT_EQ(kParserPropTexture, tex.kind);
    // [sRGB] sets the same flag as [gamma] on the color above, so the four attributes give four
    // flags.
    EXPECT_EQ(kParserPropNoScaleOffset | kParserPropNormal | kParserPropPerRendererData | kParserPropGamma, tex.flags);
    EXPECT_EQ("bump", tex.defaultTexture);
    EXPECT_EQ(2, tex.textureDimension);
    EXPECT_EQ(4, s->properties[6].textureDimension);
    EXPECT_EQ(3, s->properties[7].textureDimension);
    std::vector<std::string> warnings;
    for (const ShaderMessage& m : messages.GetEntries())
        warnings.push_back(m.text + "@" + std::to_string(m.line) + (m.warning ? "w" : "e"));
    EXPECT_EQ((std::vector<std::string>{"Fixed function TexGen used; it doesn't do anything now@7w",
                                        "Fixed function texture matrix '_M' used; they don't do anything now@7w"}),
              warnings);
}

TEST_F(GlintformParserTest, TextureStagesAndCombiners)
{
    // Each row gives a Combine expression with its expected packed color and alpha words. Without
    // a comma both words are equal. After a comma the alpha side has its own encoding, so Texture
    // gives 0x1050004 there instead of 0x1010000. Double and Quad put 2 and 4 in the top byte,
    // which is otherwise 1. The removed operators still parse but fall back to the plain additive
    // form: "Texture * Primary +- Previous" packs to the same 0x101A300 as the row with +.
    const struct
    {
        const char* combine;
        unsigned color;
        unsigned alpha;
        const char* warning;
    } cases[] = {
        {"Texture", 0x1010000u, 0x1010000u, nullptr},
        {"Texture * Previous", 0x1010100u, 0x1010100u, nullptr},
        {"Texture * Previous, Texture", 0x1010100u, 0x1050004u, nullptr},
        {"Texture + Primary Double", 0x2010203u, 0x2010203u, nullptr},
        {"Previous - One - Constant Quad", 0x400040Au, 0x400040Au, nullptr},
        {"Texture Lerp(Constant Alpha) Previous", 0x1018600u, 0x1018600u, nullptr},
        {"Texture * Primary + Previous", 0x101A300u, 0x101A300u, nullptr},
        {"Primary Alpha", 0x1070000u, 0x1070000u, nullptr},
        {"Texture +- Previous", 0x1010200u, 0x1010200u, "Support for SetTexture combiner +- has been removed"},
        {"Texture Dot3 Previous", 0x1010200u, 0x1010200u, "Support for SetTexture combiner dot3 has been removed"},
        {"Texture Dot3RGBA Previous", 0x1010200u, 0x1010200u, "Support for SetTexture combiner dot3rgba has been removed"},
        {"Texture * Primary +- Previous", 0x101A300u, 0x101A300u, "Support for SetTexture combiner *+- has been removed"},
        {"Texture * Primary - Previous", 0x101A300u, 0x101A300u, "Support for SetTexture combiner *- has been removed"},
    };
    for (const auto& c : cases)
    {
        auto s = Parse(std::string("Shader \"x\" { SubShader { Pass { SetTexture [_MainTex] { Combine ") + c.combine +
                       " } } } }");
        ASSERT_TRUE(s) << c.combine << " " << FirstMessage();
        const ParserTextureStage& stage = PassAt(*s, 0, 0).stages.at(0);
        EXPECT_EQ(c.color, stage.colorCombiner) << c.combine;
        EXPECT_EQ(c.alpha, stage.alphaCombiner) << c.combine;
        // Rows without a warning expect an empty string, so they also prove that the parse stayed
        // silent.
        EXPECT_EQ(c.warning ? std::string(c.warning) + "@1" : std::string(), FirstMessage()) << c.combine;
    }
    auto s = Parse("Shader \"x\" { SubShader { Pass { SetTexture [_A] SetTexture [_B] { ConstantColor [_C] "
                   "Matrix [orvix_LightmapMatrix] } SetTexture [_D] { Matrix [_Other] } } } }");
    ASSERT_TRUE(s) << FirstMessage();
    const std::vector<ParserTextureStage>& stages = PassAt(*s, 0, 0).stages;
    ASSERT_EQ(3u, stages.size());
    EXPECT_EQ(GetPropertyNameID("_A"), stages[0].textureName);
    // A stage without a block still gets a usable combiner, the same alpha word as an explicit
    // Texture after a comma.
    EXPECT_EQ(0x1050004u, stages[0].alphaCombiner);
    EXPECT_FALSE(stages[0].hasConstantColor);
    EXPECT_TRUE(stages[1].hasConstantColor);
    EXPECT_EQ(GetPropertyNameID("_C"), stages[1].constantColorID);
    // The lightmap matrix is the one name that sets this flag. Another matrix name leaves it unset
    // and gives the warning checked below.
    EXPECT_TRUE(stages[1].usesLightmapMatrix);
    EXPECT_FALSE(stages[2].usesLightmapMatrix);
    EXPECT_EQ("Fixed function texture matrix '_Other' used; they don't do anything now@1", FirstMessage());
}

TEST_F(GlintformParserTest, ProgramsAndSubPrograms)
{
    // Makes "gles " the one tag accepted for renderer 11; the trailing space belongs to the tag.
    // The caps are shared by the whole process, so the end of the test resets them.
    GetDeviceCaps().gles.rendererTags[0] = "gles ";
    GetDeviceCaps().gles.rendererTagCount = 1;
    auto s = Parse(R"(Shader "x" { SubShader { Pass {
Program "vp" {
  SubProgram "gles " {
    Keywords { "GLINT_ON" "GLINT_FOG" }
    Bind "vertex" Vertex
    Bind "normal" Normal
    Matrix 0 [orvix_MVP]
    MatrixHalf 4 [_H] 3
    Vector 8 [_Color]
    Vector 9 [_Size] 2
    Float 10 [_Cut]
    ScalarInt 11 [_I]
    VectorBool 12 [_B] 3
    ScalarHalf 13 [_Hs]
    VectorShort 14 [_S] 2
    ConstBuffer "CB" 64
    Vector 0 [_InCB]
    BindCB "CB" 1
    SetBuffer 2 [_Buf]
    "first text"
    "program text"
    SetTexture 0 [_MainTex] 2D 1
    SetTexture [_Second] Cube
  }
  SubProgram "metal " { Keywords { "GLINT_SKIPPED_ONLY" } "skipped" Vector 0 [_X] }
  SubProgram "gles3 " { "gles3 text" }
  SubProgram { "any" }
}
Program "fp" { SubProgram "gles " { "fragment" } }
} } })", 11);
    ASSERT_TRUE(s) << FirstMessage();
    ParserPass& pass = PassAt(*s, 0, 0);
    // The slot follows from the program type: "vp" goes to 1, "fp" to 2 and, in the next test,
    // "dp" to 5. Types that the pass does not use stay null.
    ASSERT_TRUE(pass.programs[1]);
    ASSERT_TRUE(pass.programs[2]);
    EXPECT_FALSE(pass.programs[0] || pass.programs[3] || pass.programs[4] || pass.programs[5]);
    // Two of four blocks remain, "gles " and the one without a tag, which fits any renderer here.
    // "gles3 " is dropped although it begins with the same letters.
    ASSERT_EQ(2u, pass.programs[1]->size());
    const ParserSubProgram& sp = *(*pass.programs[1])[0];
    // A later string replaces an earlier one, so "first text" is gone.
    EXPECT_EQ("program text", sp.programText);
    EXPECT_EQ("any", (*pass.programs[1])[1]->programText);
    EXPECT_EQ(2, sp.keywords.Count());
    EXPECT_TRUE(sp.keywords.IsEnabled(ShaderKeywordMap::GetOrCreate("GLINT_FOG")));
    // Indexed by target: vertex is 0 to 0, while normal is source 1 to target 2.
    EXPECT_EQ(0, sp.channels.source[0]);
    EXPECT_EQ(1, sp.channels.source[2]);
    ASSERT_EQ(2u, sp.matrixParams.size());
    // A matrix has 4 rows unless a number follows the name, as the 3 does for _H.
    EXPECT_EQ(4, sp.matrixParams[0].rows);
    EXPECT_EQ(3, sp.matrixParams[1].rows);
    EXPECT_EQ(3, sp.matrixParams[1].type);
    ASSERT_EQ(7u, sp.vectorParams.size());
    // Expected sizes and types of the vectors in source order. Vector without a count has 4
    // components, and Float and the Scalar forms have 1. The types run float 0, int 1, bool 2,
    // half 3 and short 4. Registers in the text go from 8 to 14 without gaps, which is why the
    // loop can expect 8 + i.
    const int dims[] = {4, 2, 1, 1, 3, 1, 2};
    const int types[] = {0, 0, 0, 1, 2, 3, 4};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(dims[i], sp.vectorParams[i].dimension) << i;
        EXPECT_EQ(types[i], sp.vectorParams[i].type) << i;
        EXPECT_EQ(8 + i, sp.vectorParams[i].index) << i;
    }
    ASSERT_EQ(1u, sp.constantBuffers.size());
    EXPECT_EQ(64, sp.constantBuffers[0].size);
    // Parameters written after a ConstBuffer line belong to that buffer. That is why _InCB is
    // found here and the list above stops at 7.
    EXPECT_EQ("_InCB", sp.constantBuffers[0].vectorParams.at(0).name);
    EXPECT_EQ(1, sp.constantBufferBindings.at(0).index);
    EXPECT_EQ("_Buf", sp.buffers.at(0).name);
    EXPECT_EQ(2, sp.buffers.at(0).index);
    ASSERT_EQ(2u, sp.textureParams.size());
    EXPECT_EQ(1, sp.textureParams[0].samplerIndex);
    EXPECT_EQ(2, sp.textureParams[0].dimension);
    // _Second names no register and comes out with index 1 and sampler 1, following _MainTex at
    // index 0.
    EXPECT_EQ(1, sp.textureParams[1].index);
    EXPECT_EQ(1, sp.textureParams[1].samplerIndex);
    EXPECT_EQ(4, sp.textureParams[1].dimension);
    EXPECT_EQ("fragment", (*pass.programs[2])[0]->programText);
    // The skipped block made no record and no keyword.
    int count = ShaderKeywordMap::GetCount();
    // Walks the map by name because asking GetOrCreate for the keyword would register it and spoil
    // the check.
    for (int i = 0; i < count; ++i)
        EXPECT_STRNE("GLINT_SKIPPED_ONLY", ShaderKeywordMap::GetName(i));
    EXPECT_EQ(0u, messages.Size());
    GetDeviceCaps().gles.rendererTagCount = 0;
    GetDeviceCaps().gles.rendererTags[0] = nullptr;
}

TEST_F(GlintformParserTest, ProgramSlotsClearedPerPass)
{
    // A program written at subshader level must not leak into the pass that follows it. The second
    // pass shows that a program block without sub-programs still makes a list, so null and empty
    // mean different things.
    auto s = Parse("Shader \"x\" { SubShader { Program \"vp\" { SubProgram { \"a\" } } Pass { } "
                   "Pass { Program \"dp\" { } } } }");
    ASSERT_TRUE(s) << FirstMessage();
    EXPECT_FALSE(PassAt(*s, 0, 0).programs[1]);
    EXPECT_TRUE(PassAt(*s, 0, 1).programs[5]);
    EXPECT_TRUE(PassAt(*s, 0, 1).programs[5]->empty());
}
} // namespace
