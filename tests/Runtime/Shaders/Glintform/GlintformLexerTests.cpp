/*
 * Runs short texts through the shader lexer and compares the tokens, their values, the line count
 * and the messages with tables. The lexer keeps its state globally, so Lex wraps a whole scan: it
 * points the parser globals at a message set, begins the scan, pulls tokens until the end token,
 * reads the final line and mode, and then ends the scan. The meaning of a word depends on the mode
 * left by earlier words, which is why many cases repeat one word in two places.
 */
#include "Runtime/Shaders/Glintform/GlintformLexer.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"

#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Result of one scan. Tokens and values run in parallel: values[i] is the text form of tokens[i].
// The message set lives here because the parser globals point at it during the scan.
struct Lexed
{
    std::vector<int> tokens;
    std::vector<std::string> values;
    int line = 0;
    GlintformLexMode mode = kLexInitial;
    ShaderMessageSet messages;
};

// Reads the lexer's current value, so it must run before the next call of NextToken.
std::string ValueText(int token)
{
    const GlintformTokenValue& v = GlintformLexer::Value();
    switch (token)
    {
    case kTokNumber: { char b[32]; std::snprintf(b, sizeof(b), "%g", v.floatValue); return b; }
    case kTokIdentifier:
    case kTokString:
    case kTokPropertyRef: return v.text;
    // Codes below kTokFirst are single characters standing for themselves, so '{' gives "{". Other
    // tokens give their integer: "Less" as a comparison gives "2", and the tables expect "0" for
    // plain keywords.
    default: return token >= kTokFirst ? std::to_string(v.intValue) : std::string(1, static_cast<char>(token));
    }
}

void Lex(const std::string& text, Lexed& out)
{
    // Set before the scan starts, since directives and comment errors report through this pointer.
    GetGlintformParserGlobals().messages = &out.messages;
    GlintformLexer::BeginScan(text.data(), text.size());
    // The bound ends the loop if the lexer never returns the end token; the test then fails on its
    // comparison instead of hanging.
    for (int guard = 0; guard < 1000; ++guard)
    {
        int token = GlintformLexer::NextToken();
        if (token == kTokEnd)
            break;
        out.tokens.push_back(token);
        out.values.push_back(ValueText(token));
    }
    // Line and mode are read while the scan is still open.
    out.line = GlintformLexer::GetLine();
    out.mode = GlintformLexer::GetMode();
    GlintformLexer::EndScan();
    // The message set belongs to the caller's Lexed, so a pointer left here would dangle once that
    // is destroyed.
    GetGlintformParserGlobals().messages = nullptr;
}

class GlintformLexerTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineBaseForTests(); }
};

struct TokenCase
{
    const char* text;
    std::vector<int> tokens;
    std::vector<std::string> values;
};

TEST_F(GlintformLexerTest, ModesKeywordsAndNumbers)
{
    // Several rows come in pairs. "Texture Alpha" with one space is a single source of value 5,
    // while two spaces give source 1 and then an identifier. "One" is kTokOne inside the
    // SetTexture block but blend factor 1 after its closing brace, and "Zero" is stencil operation
    // 1 inside Stencil but blend factor 0 outside. A minus joins its number and a plus does not,
    // so "-.5 +1" gives three tokens.
    const TokenCase cases[] = {
        // Mode persists after Off until a comparison name arrives.
        {"ZTest Off\nLess", {kTokZTest, kTokOff, kTokCompareFunc}, {"0", "0", "2"}},
        {"ZTest [_Z] Less", {kTokZTest, kTokPropertyRef, kTokCompareFunc}, {"0", "_Z", "2"}},
        {"Less", {kTokIdentifier}, {"Less"}},
        // After a reference the lexer is still in the colour-mask mode.
        {"ColorMask [_M] SetTexture", {kTokColorMask, kTokPropertyRef, kTokIdentifier}, {"0", "_M", "SetTexture"}},
        {"ColorMask RGBA", {kTokColorMask, kTokColorMaskValue}, {"0", "15"}},
        {"ColorMask rb", {kTokColorMask, kTokColorMaskValue}, {"0", "10"}},
        {"ColorMask 0", {kTokColorMask, kTokColorMaskValue}, {"0", "0"}},
        {"ColorMask RGBX", {kTokColorMask, kTokIdentifier}, {"0", "RGBX"}},
        {"SetTexture [_T] { Combine Texture Alpha }",
         {kTokSetTexture, kTokPropertyRef, '{', kTokCombine, kTokCombineSource, '}'},
         {"0", "_T", "{", "0", "5", "}"}},
        {"SetTexture [_T] { Combine Texture  Alpha }",
         {kTokSetTexture, kTokPropertyRef, '{', kTokCombine, kTokCombineSource, kTokIdentifier, '}'},
         {"0", "_T", "{", "0", "1", "Alpha", "}"}},
        {"SetTexture [_T] { One } One", {kTokSetTexture, kTokPropertyRef, '{', kTokOne, '}', kTokBlendFactor},
         {"0", "_T", "{", "0", "}", "1"}},
        {"-.5 +1 1.2.3 1e5", {kTokNumber, '+', kTokNumber, kTokNumber, kTokNumber, kTokNumber, kTokIdentifier},
         {"-0.5", "+", "1", "1.2", "0.3", "1", "e5"}},
        {"Stencil { Pass Zero Comp Less } Pass Zero",
         {kTokStencil, '{', kTokStencilPass, kTokStencilOp, kTokComp, kTokCompareFunc, '}', kTokPass, kTokBlendFactor},
         {"0", "{", "0", "1", "0", "2", "}", "0", "0"}},
        {"zTeSt ZTESTX", {kTokZTest, kTokIdentifier}, {"0", "ZTESTX"}},
        {"Fog { Mode Exp2 Off Color } Off", {kTokFog, '{', kTokMode, kTokFogMode, kTokFogMode, kTokColor, '}', kTokOff},
         {"0", "{", "0", "3", "0", "0", "}", "0"}},
        {"ColorMaterial x { y AmbientAndDiffuse Emission",
         {kTokColorMaterial, kTokColorMaterialMode, kTokEmission}, {"0", "2", "0"}},
        {"Bind \"v\", Color Color", {kTokBind, kTokString, ',', kTokChannel, kTokColor}, {"0", "v", ",", "1", "0"}},
        {"Bind \"v\" TexCoord7 Attr15", {kTokBind, kTokString, kTokChannel, kTokIdentifier}, {"0", "v", "11", "Attr15"}},
        {"TexGen", {kTokIdentifier}, {"TexGen"}},
        {"2D { TexGen CubeReflect Combine } Combine",
         {kTokTextureDim, '{', kTokTexGen, kTokTexGenMode, kTokCombine, '}', kTokIdentifier},
         {"2", "{", "0", "0", "0", "}", "Combine"}},
        {"Blend SrcAlpha OneMinusConstantAlpha BlendOp LogicalOrInverted",
         {kTokBlend, kTokBlendFactor, kTokBlendFactor, kTokBlendOp, kTokBlendOpValue}, {"0", "5", "0", "0", "20"}},
        {"[a b.c,(d)] [1x] #x_1", {kTokPropertyRef, '[', kTokNumber, kTokIdentifier, ']', kTokIdentifier},
         {"a b.c,(d)", "[", "1", "x", "]", "#x_1"}},
        {"\"a\nb\" x // c\n /* a /* b */ c */ y", {kTokString, kTokIdentifier, kTokIdentifier}, {"a\nb", "x", "y"}},
        {"/* /* a */* b */ */ x", {kTokIdentifier}, {"x"}},
        {"/* a */* b", {'*', kTokIdentifier}, {"*", "b"}},
        // A high byte ends the token stream.
        {"a \xC3\xA9 b", {kTokIdentifier}, {"a"}},
    };
    for (const TokenCase& c : cases)
    {
        // A new result for each case, as Lex appends to the vectors and does not clear them.
        Lexed lexed;
        Lex(c.text, lexed);
        EXPECT_EQ(c.tokens, lexed.tokens) << c.text;
        EXPECT_EQ(c.values, lexed.values) << c.text;
        EXPECT_EQ(0u, lexed.messages.Size()) << c.text;
    }
}

TEST_F(GlintformLexerTest, LineCountingAndDirectives)
{
    const struct
    {
        const char* text;
        int line;
        int tokenCount;
    } cases[] = {
        {"a\r\nb\n\rc\rd\ne", 5, 5},
        {"a\n\nb", 3, 2},
        {"\"x\ny\nz\"", 3, 1},
        {"#line 40\nx", 40, 1},
        {"#LINE 4 0\nx", 40, 1},
        {"#line\nx", 0, 1},
        {"/*\r\r*/x", 3, 1},
        {"/*\r\nx*/x", 2, 1},
        {"#linex", 1, 1},
    };
    for (const auto& c : cases)
    {
        Lexed lexed;
        Lex(c.text, lexed);
        EXPECT_EQ(c.line, lexed.line) << c.text;
        EXPECT_EQ(c.tokenCount, static_cast<int>(lexed.tokens.size())) << c.text;
    }
}

TEST_F(GlintformLexerTest, DirectiveMessagesAndErrors)
{
    const struct
    {
        const char* text;
        const char* message;
        int line;
        bool warning;
        int tokenCount;
    } cases[] = {
        {"a\n#error  bad thing\nb", "bad thing", 2, false, 2},
        {"#warning\tcareful\r\nb", "careful", 1, true, 1},
        {"#line 12", "Parse error: EOF in #LINE directive", 1, false, 0},
        {"a /* x /* y */", "Parse error: Block comment not closed (EOF in comment)", 1, false, 1},
        {"#warning  \n", "Parse error: #warning not terminated", 1, false, 0},
        {"#error oops", "Parse error: #error not terminated", 1, false, 0},
    };
    for (const auto& c : cases)
    {
        Lexed lexed;
        Lex(c.text, lexed);
        // Must stop the test on failure, because the next line dereferences the first entry.
        ASSERT_EQ(1u, lexed.messages.Size()) << c.text;
        const ShaderMessage& m = *lexed.messages.GetEntries().begin();
        EXPECT_EQ(c.message, m.text);
        EXPECT_EQ(c.line, m.line) << c.text;
        EXPECT_EQ(c.warning, m.warning) << c.text;
        EXPECT_EQ(c.tokenCount, static_cast<int>(lexed.tokens.size())) << c.text;
    }
}

TEST_F(GlintformLexerTest, NeverReadsPastTheText)
{
    // The scanner sees only the given length, not what follows in memory.
    const char text[] = "ZTest Less ZTest Greater";
    Lexed lexed;
    Lex(std::string(text, 10), lexed);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{kTokZTest, kTokCompareFunc}), lexed.tokens);
    Lexed cut;
    // A quote that is never closed does not start a string: it comes back as a plain character,
    // and scanning resumes right after it. The open bracket below behaves the same way.
    Lex(std::string("\"abc", 4), cut);
    EXPECT_EQ((std::vector<int>{'"', kTokIdentifier}), cut.tokens);
    Lexed ref;
    Lex(std::string("[abc", 4), ref);
    EXPECT_EQ((std::vector<int>{'[', kTokIdentifier}), ref.tokens);
}
} // namespace
