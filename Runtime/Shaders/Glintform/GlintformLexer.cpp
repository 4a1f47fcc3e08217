/*
 * Turns shader text into tokens, one for each call of NextToken. BeginScan copies the text into
 * the single shared scanner state, NextToken walks through that copy, and EndScan frees it. At
 * each position the scanner measures how far the rules match and takes the longest. The current
 * mode decides which keywords are recognised, and a matched keyword can switch the mode for the
 * words after it, so one spelling can give different tokens in different places. A token's text or
 * number is left in the shared state for Value to hand out, and the line counter there also stamps
 * directive messages.
 */
#include "Runtime/Shaders/Glintform/GlintformLexer.h"

#include "Runtime/Shaders/Glintform/GlintformParser.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"

#include <cstring>
#include <vector>

namespace
{
// [SECTION] Keyword tables

enum : unsigned
{
    // One bit for each lexer mode, so that a keyword can list the modes it is recognised in. The
    // mode numbers are used as shift counts and must stay below the width of unsigned.
    kIn = 1u << kLexInitial,
    kTex = 1u << kLexTextureBlock,
    kFogM = 1u << kLexFogBlock,
    kCM = 1u << kLexColorMaterialArg,
    kSt = 1u << kLexStencilBlock,
    kTG = 1u << kLexTexGenArg,
    kCh = 1u << kLexChannelArg,
    kCmp = 1u << kLexCompareArg,
    kMask = 1u << kLexColorMaskArg,
    // The argument modes are included because an argument may be a property reference, which
    // leaves the mode as it is. In "ColorMask [_M] Blend One Zero" the word Blend is still read in
    // the colour mask mode and must be found there. The stencil, fog and texture blocks are left
    // out, so a word such as Pass can mean something else inside them.
    kGeneral = kIn | kTG | kCh | kCmp | kMask,
    // For Color, which after Bind must give the channel token. With the channel bit set here, the
    // general entry would come first in the table and hide the channel entry of the same length.
    kGeneralNoCh = kIn | kTG | kCmp | kMask,
    kInTex = kIn | kTex,
};

enum
{
    // Negative, so it cannot equal a mode number, which has to be valid as a shift count.
    kStay = -1,
};

// One spelling with its meaning in a set of modes. A word with several meanings has several
// entries, and their mode sets must not overlap, or the later entry is never chosen in the shared
// mode.
struct Keyword
{
    const char* text;
    int token;
    // Handed out with the token as both intValue and floatValue. It tells apart words that share a
    // token, such as LEqual (4) and GEqual (7).
    int value;
    unsigned modes;
    // The mode to enter once the word is read, or kStay to keep the current one.
    int next;
};

// Order matters only between matches of equal length, where the first entry wins. Words that begin
// alike need no special order, because Attr10 (6 characters) beats Attr1 (5) by length. The
// entries with a space, such as "Previous Alpha", match exactly one blank between the two words.
const Keyword kKeywords[] = {
    {"Shader", kTokShader, 0, kGeneral, kStay},
    {"Properties", kTokProperties, 0, kGeneral, kStay},
    {"Range", kTokRange, 0, kGeneral | kFogM, kStay},
    {"Category", kTokCategory, 0, kGeneral, kStay},
    {"SubShader", kTokSubShader, 0, kGeneral, kStay},
    {"Pass", kTokPass, 0, kGeneral, kLexInitial},
    {"GrabPass", kTokGrabPass, 0, kGeneral, kLexInitial},
    {"UsePass", kTokUsePass, 0, kGeneral, kLexInitial},
    {"Tags", kTokTags, 0, kGeneral, kStay},
    {"LOD", kTokLOD, 0, kGeneral, kStay},
    {"Name", kTokName, 0, kGeneral, kStay},
    {"Fallback", kTokFallback, 0, kGeneral, kStay},
    {"Dependency", kTokDependency, 0, kGeneral, kStay},
    {"CustomEditor", kTokCustomEditor, 0, kGeneral, kStay},
    {"Program", kTokProgram, 0, kGeneral, kLexInitial},
    {"SubProgram", kTokSubProgram, 0, kGeneral, kLexInitial},
    {"GpuProgramID", kTokGpuProgramID, 0, kGeneral, kStay},
    {"BindChannels", kTokBindChannels, 0, kGeneral, kStay},
    {"Bind", kTokBind, 0, kGeneral, kLexChannelArg},
    {"Bind", kTokBind, 0, kTex, kStay},
    {"On", kTokOn, 1, kGeneral, kStay},
    {"True", kTokOn, 1, kGeneral, kStay},
    {"Off", kTokOff, 0, kGeneral, kStay},
    {"False", kTokOff, 0, kGeneral, kStay},
    {"ZWrite", kTokZWrite, 0, kGeneral, kStay},
    {"ZTest", kTokZTest, 0, kGeneral, kLexCompareArg},
    {"AlphaTest", kTokAlphaTest, 0, kGeneral, kLexCompareArg},
    {"AlphaToMask", kTokAlphaToMask, 0, kGeneral, kStay},
    {"Cull", kTokCull, 0, kGeneral, kStay},
    {"ColorMask", kTokColorMask, 0, kGeneral, kLexColorMaskArg},
    {"Blend", kTokBlend, 0, kGeneral, kLexInitial},
    {"BlendOp", kTokBlendOp, 0, kGeneral, kLexInitial},
    {"Offset", kTokOffset, 0, kGeneral, kStay},
    {"Stencil", kTokStencil, 0, kGeneral, kLexStencilBlock},
    {"Fog", kTokFog, 0, kGeneral, kLexFogBlock},
    {"Lighting", kTokLighting, 0, kGeneral, kStay},
    {"SeparateSpecular", kTokSeparateSpecular, 0, kGeneral, kStay},
    {"ColorMaterial", kTokColorMaterial, 0, kGeneral, kLexColorMaterialArg},
    {"Color", kTokColor, 0, kGeneralNoCh | kFogM, kStay},
    {"Material", kTokMaterial, 0, kGeneral, kStay},
    {"Ambient", kTokAmbient, 0, kGeneral, kStay},
    {"Diffuse", kTokDiffuse, 0, kGeneral, kStay},
    {"Specular", kTokSpecular, 0, kGeneral, kStay},
    {"Emission", kTokEmission, 0, kGeneral, kStay},
    {"Shininess", kTokShininess, 0, kGeneral, kStay},
    {"Front", kTokCullMode, 1, kGeneral, kStay},
    {"Back", kTokCullMode, 2, kGeneral, kStay},
    {"Zero", kTokBlendFactor, 0, kGeneral, kStay},
    {"One", kTokBlendFactor, 1, kGeneral, kStay},
    {"DstColor", kTokBlendFactor, 2, kGeneral, kStay},
    {"SrcColor", kTokBlendFactor, 3, kGeneral, kStay},
    {"OneMinusDstColor", kTokBlendFactor, 4, kGeneral, kStay},
    {"SrcAlpha", kTokBlendFactor, 5, kGeneral, kStay},
    {"OneMinusSrcColor", kTokBlendFactor, 6, kGeneral, kStay},
    {"DstAlpha", kTokBlendFactor, 7, kGeneral, kStay},
    {"OneMinusDstAlpha", kTokBlendFactor, 8, kGeneral, kStay},
    {"SrcAlphaSaturate", kTokBlendFactor, 9, kGeneral, kStay},
    {"OneMinusSrcAlpha", kTokBlendFactor, 10, kGeneral, kStay},
    // The device has no constant blend colour: these read as plain factors.
    {"ConstantColor", kTokBlendFactor, 1, kGeneral, kStay},
    {"ConstantAlpha", kTokBlendFactor, 1, kGeneral, kStay},
    {"OneMinusConstantColor", kTokBlendFactor, 0, kGeneral, kStay},
    {"OneMinusConstantAlpha", kTokBlendFactor, 0, kGeneral, kStay},
    {"Add", kTokBlendOpValue, 0, kGeneral, kStay},
    {"Sub", kTokBlendOpValue, 1, kGeneral, kStay},
    {"RevSub", kTokBlendOpValue, 2, kGeneral, kStay},
    {"Min", kTokBlendOpValue, 3, kGeneral, kStay},
    {"Max", kTokBlendOpValue, 4, kGeneral, kStay},
    {"LogicalClear", kTokBlendOpValue, 5, kGeneral, kStay},
    {"LogicalSet", kTokBlendOpValue, 6, kGeneral, kStay},
    {"LogicalCopy", kTokBlendOpValue, 7, kGeneral, kStay},
    {"LogicalCopyInverted", kTokBlendOpValue, 8, kGeneral, kStay},
    {"LogicalNoop", kTokBlendOpValue, 9, kGeneral, kStay},
    {"LogicalInvert", kTokBlendOpValue, 10, kGeneral, kStay},
    {"LogicalAnd", kTokBlendOpValue, 11, kGeneral, kStay},
    {"LogicalNand", kTokBlendOpValue, 12, kGeneral, kStay},
    {"LogicalOr", kTokBlendOpValue, 13, kGeneral, kStay},
    {"LogicalNor", kTokBlendOpValue, 14, kGeneral, kStay},
    {"LogicalXor", kTokBlendOpValue, 15, kGeneral, kStay},
    {"LogicalEquiv", kTokBlendOpValue, 16, kGeneral, kStay},
    {"LogicalAndReverse", kTokBlendOpValue, 17, kGeneral, kStay},
    {"LogicalAndInverted", kTokBlendOpValue, 18, kGeneral, kStay},
    {"LogicalOrReverse", kTokBlendOpValue, 19, kGeneral, kStay},
    {"LogicalOrInverted", kTokBlendOpValue, 20, kGeneral, kStay},
    {"Multiply", kTokBlendOpValue, 21, kGeneral, kStay},
    {"Screen", kTokBlendOpValue, 22, kGeneral, kStay},
    {"Overlay", kTokBlendOpValue, 23, kGeneral, kStay},
    {"Darken", kTokBlendOpValue, 24, kGeneral, kStay},
    {"Lighten", kTokBlendOpValue, 25, kGeneral, kStay},
    {"ColorDodge", kTokBlendOpValue, 26, kGeneral, kStay},
    {"ColorBurn", kTokBlendOpValue, 27, kGeneral, kStay},
    {"HardLight", kTokBlendOpValue, 28, kGeneral, kStay},
    {"SoftLight", kTokBlendOpValue, 29, kGeneral, kStay},
    {"Difference", kTokBlendOpValue, 30, kGeneral, kStay},
    {"Exclusion", kTokBlendOpValue, 31, kGeneral, kStay},
    {"HSLHue", kTokBlendOpValue, 32, kGeneral, kStay},
    {"HSLSaturation", kTokBlendOpValue, 33, kGeneral, kStay},
    {"HSLColor", kTokBlendOpValue, 34, kGeneral, kStay},
    {"HSLLuminosity", kTokBlendOpValue, 35, kGeneral, kStay},
    {"SetTexture", kTokSetTexture, 0, kInTex, kLexTextureBlock},
    {"2D", kTokTextureDim, 2, kInTex, kLexTextureBlock},
    {"Rect", kTokTextureDim, 2, kInTex, kLexTextureBlock},
    {"3D", kTokTextureDim, 3, kInTex, kLexTextureBlock},
    {"Cube", kTokTextureDim, 4, kInTex, kLexTextureBlock},
    {"Any", kTokTextureDim, 5, kInTex, kLexTextureBlock},
    {"Float", kTokFloat, 0, kInTex, kStay},
    {"Int", kTokFloat, 0, kInTex, kStay},
    {"Vector", kTokVector, 0, kInTex, kStay},
    {"Matrix", kTokMatrix, 0, kInTex, kStay},
    {"MatrixHalf", kTokMatrixHalf, 0, kInTex, kStay},
    {"Keywords", kTokKeywords, 0, kInTex, kStay},
    {"ConstBuffer", kTokConstBuffer, 0, kInTex, kStay},
    {"BindCB", kTokBindCB, 0, kInTex, kStay},
    {"SetBuffer", kTokSetBuffer, 0, kInTex, kStay},
    {"VectorInt", kTokVectorInt, 0, kInTex, kStay},
    {"ScalarInt", kTokScalarInt, 0, kInTex, kStay},
    {"VectorBool", kTokVectorBool, 0, kInTex, kStay},
    {"ScalarBool", kTokScalarBool, 0, kInTex, kStay},
    {"VectorHalf", kTokVectorHalf, 0, kInTex, kStay},
    {"ScalarHalf", kTokScalarHalf, 0, kInTex, kStay},
    {"VectorShort", kTokVectorShort, 0, kInTex, kStay},
    {"ScalarShort", kTokScalarShort, 0, kInTex, kStay},
    {"Never", kTokCompareFunc, 1, kCmp, kLexInitial},
    {"Less", kTokCompareFunc, 2, kCmp, kLexInitial},
    {"Equal", kTokCompareFunc, 3, kCmp, kLexInitial},
    {"LEqual", kTokCompareFunc, 4, kCmp, kLexInitial},
    {"Greater", kTokCompareFunc, 5, kCmp, kLexInitial},
    {"NotEqual", kTokCompareFunc, 6, kCmp, kLexInitial},
    {"GEqual", kTokCompareFunc, 7, kCmp, kLexInitial},
    {"Always", kTokCompareFunc, 8, kCmp, kLexInitial},
    {"Never", kTokCompareFunc, 1, kSt, kStay},
    {"Less", kTokCompareFunc, 2, kSt, kStay},
    {"Equal", kTokCompareFunc, 3, kSt, kStay},
    {"LEqual", kTokCompareFunc, 4, kSt, kStay},
    {"Greater", kTokCompareFunc, 5, kSt, kStay},
    {"NotEqual", kTokCompareFunc, 6, kSt, kStay},
    {"GEqual", kTokCompareFunc, 7, kSt, kStay},
    {"Always", kTokCompareFunc, 8, kSt, kStay},
    {"Ref", kTokRef, 0, kSt, kStay},
    {"ReadMask", kTokReadMask, 0, kSt, kStay},
    {"WriteMask", kTokWriteMask, 0, kSt, kStay},
    {"Comp", kTokComp, 0, kSt, kStay},
    {"CompFront", kTokCompFront, 0, kSt, kStay},
    {"CompBack", kTokCompBack, 0, kSt, kStay},
    {"Pass", kTokStencilPass, 0, kSt, kStay},
    {"Fail", kTokFail, 0, kSt, kStay},
    {"ZFail", kTokZFail, 0, kSt, kStay},
    {"PassFront", kTokPassFront, 0, kSt, kStay},
    {"FailFront", kTokFailFront, 0, kSt, kStay},
    {"ZFailFront", kTokZFailFront, 0, kSt, kStay},
    {"PassBack", kTokPassBack, 0, kSt, kStay},
    {"FailBack", kTokFailBack, 0, kSt, kStay},
    {"ZFailBack", kTokZFailBack, 0, kSt, kStay},
    {"Keep", kTokStencilOp, 0, kSt, kStay},
    {"Zero", kTokStencilOp, 1, kSt, kStay},
    {"Replace", kTokStencilOp, 2, kSt, kStay},
    {"IncrSat", kTokStencilOp, 3, kSt, kStay},
    {"DecrSat", kTokStencilOp, 4, kSt, kStay},
    {"Invert", kTokStencilOp, 5, kSt, kStay},
    {"IncrWrap", kTokStencilOp, 6, kSt, kStay},
    {"DecrWrap", kTokStencilOp, 7, kSt, kStay},
    {"Mode", kTokMode, 0, kFogM, kStay},
    {"Density", kTokDensity, 0, kFogM, kStay},
    {"Off", kTokFogMode, 0, kFogM, kStay},
    {"Linear", kTokFogMode, 1, kFogM, kStay},
    {"Exp", kTokFogMode, 2, kFogM, kStay},
    {"Exp2", kTokFogMode, 3, kFogM, kStay},
    {"Global", kTokFogMode, -1, kFogM, kStay},
    {"Emission", kTokColorMaterialMode, 1, kCM, kLexInitial},
    {"AmbientAndDiffuse", kTokColorMaterialMode, 2, kCM, kLexInitial},
    {"Vertex", kTokChannel, 0, kCh, kLexInitial},
    {"Color", kTokChannel, 1, kCh, kLexInitial},
    {"Color0", kTokChannel, 1, kCh, kLexInitial},
    {"Normal", kTokChannel, 2, kCh, kLexInitial},
    {"TexCoord", kTokChannel, 3, kCh, kLexInitial},
    {"TexCoord0", kTokChannel, 4, kCh, kLexInitial},
    {"TexCoord1", kTokChannel, 5, kCh, kLexInitial},
    {"TexCoord2", kTokChannel, 6, kCh, kLexInitial},
    {"TexCoord3", kTokChannel, 7, kCh, kLexInitial},
    {"TexCoord4", kTokChannel, 8, kCh, kLexInitial},
    {"TexCoord5", kTokChannel, 9, kCh, kLexInitial},
    {"TexCoord6", kTokChannel, 10, kCh, kLexInitial},
    {"TexCoord7", kTokChannel, 11, kCh, kLexInitial},
    {"Attr0", kTokChannel, 12, kCh, kLexInitial},
    {"Attr1", kTokChannel, 13, kCh, kLexInitial},
    {"Attr2", kTokChannel, 14, kCh, kLexInitial},
    {"Attr3", kTokChannel, 15, kCh, kLexInitial},
    {"Attr4", kTokChannel, 16, kCh, kLexInitial},
    {"Attr5", kTokChannel, 17, kCh, kLexInitial},
    {"Attr6", kTokChannel, 18, kCh, kLexInitial},
    {"Attr7", kTokChannel, 19, kCh, kLexInitial},
    {"Attr8", kTokChannel, 20, kCh, kLexInitial},
    {"Attr9", kTokChannel, 21, kCh, kLexInitial},
    {"Attr10", kTokChannel, 22, kCh, kLexInitial},
    {"Attr11", kTokChannel, 23, kCh, kLexInitial},
    {"Attr12", kTokChannel, 24, kCh, kLexInitial},
    {"Attr13", kTokChannel, 25, kCh, kLexInitial},
    {"Attr14", kTokChannel, 26, kCh, kLexInitial},
    {"Attr15", kTokChannel, 27, kCh, kLexInitial},
    {"SphereMap", kTokTexGenMode, 0, kTG, kLexTextureBlock},
    {"EyeLinear", kTokTexGenMode, 0, kTG, kLexTextureBlock},
    {"CubeReflect", kTokTexGenMode, 0, kTG, kLexTextureBlock},
    {"CubeNormal", kTokTexGenMode, 0, kTG, kLexTextureBlock},
    {"ObjectLinear", kTokTexGenMode, 0, kTG, kLexTextureBlock},
    {"ConstantColor", kTokConstantColor, 0, kTex, kStay},
    {"One", kTokOne, 0, kTex, kStay},
    {"Combine", kTokCombine, 0, kTex, kStay},
    {"Quad", kTokQuad, 0, kTex, kStay},
    {"Double", kTokDouble, 0, kTex, kStay},
    {"Lerp", kTokLerp, 0, kTex, kStay},
    {"Dot3", kTokDot3, 0, kTex, kStay},
    {"Dot3RGBA", kTokDot3RGBA, 0, kTex, kStay},
    {"LightmapMode", kTokLightmapMode, 0, kTex, kStay},
    {"TexGen", kTokTexGen, 0, kTex, kLexTexGenArg},
    {"Previous", kTokCombineSource, 0, kTex, kStay},
    {"Texture", kTokCombineSource, 1, kTex, kStay},
    {"Constant", kTokCombineSource, 2, kTex, kStay},
    {"Primary", kTokCombineSource, 3, kTex, kStay},
    {"Previous Alpha", kTokCombineSource, 4, kTex, kStay},
    {"Texture Alpha", kTokCombineSource, 5, kTex, kStay},
    {"Constant Alpha", kTokCombineSource, 6, kTex, kStay},
    {"Primary Alpha", kTokCombineSource, 7, kTex, kStay},
};

// Folds ASCII letters only and does not depend on the locale.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsIdentStart(char c)
{
    return IsLetter(c) || c == '_' || c == '#';
}

bool IsIdentChar(char c)
{
    return IsIdentStart(c) || IsDigit(c);
}

// Keywords by lower-cased first byte, in table order.
struct KeywordIndex
{
    // 128 lists are enough because the keywords start with ASCII characters and NextToken ends the
    // input at a byte of 128 or more before it looks here.
    std::vector<const Keyword*> byFirst[128];
    KeywordIndex()
    {
        // Stores pointers into kKeywords, which has static storage, so they stay valid. Appending
        // in table order keeps the rule that the earlier of two equal matches wins.
        for (const Keyword& keyword : kKeywords)
            byFirst[static_cast<unsigned char>(Lower(keyword.text[0]))].push_back(&keyword);
    }
};

const KeywordIndex& GetKeywordIndex()
{
    // Built on the first call and unchanged afterwards.
    static const KeywordIndex index;
    return index;
}

// [SECTION] Scanner state

struct Scanner
{
    // A copy of the text followed by two NUL bytes.
    std::vector<char> buffer;
    // The size of the text without the two NUL bytes.
    std::size_t length = 0;
    std::size_t pos = 0;
    int line = 1;
    GlintformLexMode mode = kLexInitial;
    // Belongs to the last token. A token writes only the fields it uses, and the others keep what
    // an earlier token left.
    GlintformTokenValue value;
};

// The one scan state, used without a lock. A second scan started before the first has ended, on
// this or another thread, would overwrite it.
Scanner s_Scanner;

char At(std::size_t i)
{
    // The buffer ends in two NUL bytes; everything past it reads as NUL.
    return i < s_Scanner.buffer.size() ? s_Scanner.buffer[i] : '\0';
}

bool AtEnd(std::size_t i)
{
    // Compares with the text length and not with a NUL byte, so a NUL inside the text does not
    // count as its end.
    return i >= s_Scanner.length;
}

// Case-insensitive match of a keyword at i; returns its length or 0.
std::size_t MatchWord(std::size_t i, const char* word)
{
    std::size_t n = 0;
    for (; word[n]; ++n)
    {
        // The end test comes first, so a word cut off by the end of the text, such as "Pas" for
        // "Pass", does not match.
        if (AtEnd(i + n) || Lower(At(i + n)) != Lower(word[n]))
            return 0;
    }
    // Does not check that the word ends here. "Pass" matches the first 4 characters of "Passes",
    // and NextToken then prefers the identifier because its 6 characters are longer.
    return n;
}

std::size_t IdentifierLength(std::size_t i)
{
    if (AtEnd(i) || !IsIdentStart(At(i)))
        return 0;
    std::size_t n = 1;
    while (!AtEnd(i + n) && IsIdentChar(At(i + n)))
        ++n;
    return n;
}

// Measures an optional '-', digits, and a fraction with at least one digit. "-.5" gives 3, "12.25"
// gives 5, and "5." gives 1, which leaves the dot for the next token. A lone "-" or "." gives 0.
// Exponents are not part of a number: "1e5" is the number 1 followed by the identifier e5.
std::size_t NumberLength(std::size_t i)
{
    std::size_t n = 0;
    if (!AtEnd(i) && At(i) == '-')
        n = 1;
    std::size_t digits = 0;
    while (!AtEnd(i + n + digits) && IsDigit(At(i + n + digits)))
        ++digits;
    std::size_t fraction = 0;
    if (!AtEnd(i + n + digits) && At(i + n + digits) == '.')
    {
        while (!AtEnd(i + n + digits + 1 + fraction) && IsDigit(At(i + n + digits + 1 + fraction)))
            ++fraction;
    }
    if (fraction > 0)
        return n + digits + 1 + fraction;
    return digits > 0 ? n + digits : 0;
}

// Expects a range measured by NumberLength and does not check the characters again. For "-12.25"
// the integer part is 12, the fraction is 2 * 0.1 + 5 * 0.01 = 0.25, and the sign is applied last.
// The sum is kept in double and rounded to float once, at the end.
float NumberValue(std::size_t i, std::size_t n)
{
    double sign = 1.0;
    std::size_t end = i + n;
    if (At(i) == '-')
    {
        sign = -1.0;
        ++i;
    }
    double integer = 0.0;
    while (i < end && IsDigit(At(i)))
        integer = integer * 10.0 + (At(i++) - '0');
    double fraction = 0.0;
    if (i < end && At(i) == '.')
    {
        double scale = 0.1;
        for (++i; i < end; ++i, scale *= 0.1)
            fraction += (At(i) - '0') * scale;
    }
    return static_cast<float>(sign * (integer + fraction));
}

// Returns the length including both brackets, so "[_Color]" gives 8. Blanks, dots, commas and
// parentheses may follow the first character. Any other character, a line break or the end of the
// text before ']' gives 0, and the '[' is then read as a token of its own.
std::size_t PropertyRefLength(std::size_t i)
{
    if (At(i) != '[' || AtEnd(i + 1) || !IsIdentStart(At(i + 1)))
        return 0;
    // Starts behind the '[' and the first name character, which are already checked.
    std::size_t n = 2;
    for (;; ++n)
    {
        if (AtEnd(i + n))
            return 0;
        char c = At(i + n);
        if (c == ']')
            return n + 1;
        if (!(IsIdentChar(c) || c == ' ' || c == '.' || c == ',' || c == '(' || c == ')'))
            return 0;
    }
}

// Combines letters in any order and case, and a repeated letter changes nothing: "RGB" gives 8 + 4
// + 2 = 14 with length 3. "0" has length 1 but sets no bits, so the length, not the bits, tells
// whether a mask was found.
std::size_t ColorMaskLength(std::size_t i, int& bits)
{
    std::size_t n = 0;
    bits = 0;
    for (; !AtEnd(i + n); ++n)
    {
        switch (Lower(At(i + n)))
        {
        case 'r': bits |= 8; break;
        case 'g': bits |= 4; break;
        case 'b': bits |= 2; break;
        case 'a': bits |= 1; break;
        case '0': break;
        default: return n;
        }
    }
    return n;
}

// Skips a line break at i (CR LF, LF CR, CR, LF); returns its length.
std::size_t LineBreakLength(std::size_t i)
{
    char c = At(i);
    if (AtEnd(i) || (c != '\r' && c != '\n'))
        return 0;
    // Two different break characters in a row are one break, while two equal ones are two breaks.
    // CR LF therefore counts as one line and LF LF as two.
    char d = At(i + 1);
    if (!AtEnd(i + 1) && ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')))
        return 2;
    return 1;
}

void ReportLexError(const char* text)
{
    GlintformParser::ReportError(text);
}

// Stamps the message with the current line. The message is dropped when the parser globals hold no
// message set.
void AddDirectiveMessage(const std::string& text, bool warning)
{
    if (ShaderMessageSet* messages = GetGlintformParserGlobals().messages)
        messages->Add(text, s_Scanner.line, warning, false);
}

// [SECTION] Rules that produce no token. Each returns false when the token
// stream must end (a lexer error was reported).

bool SkipBlockComment(std::size_t& i)
{
    int depth = 1;
    i += 2;
    while (!AtEnd(i))
    {
        char c = At(i);
        if (c == '*' && At(i + 1) == '/' && !AtEnd(i + 1))
        {
            i += 2;
            if (--depth == 0)
                return true;
            if (!AtEnd(i) && At(i) == '*')
            {
                ++depth;
                ++i;
            }
            continue;
        }
        if (c == '/' && At(i + 1) == '*' && !AtEnd(i + 1))
        {
            ++depth;
            i += 2;
            continue;
        }
        if (c == '\n')
            ++s_Scanner.line;
        else if (c == '\r')
        {
            ++s_Scanner.line;
            if (!AtEnd(i + 1) && At(i + 1) == '\r')
                ++s_Scanner.line;
            ++i;
        }
        ++i;
    }
    ReportLexError("Block comment not closed (EOF in comment)");
    return false;
}

// Expects i just behind "#line". Reads the number and sets the line counter to it. i refers to the
// scanner's own position, so whatever is read here is consumed.
bool ReadLineDirective(std::size_t& i)
{
    int digits = 0;
    long long number = 0;
    for (;; ++i)
    {
        if (AtEnd(i))
        {
            ReportLexError("EOF in #LINE directive");
            return false;
        }
        char c = At(i);
        if (c == ' ' || c == '\t')
            continue;
        if (IsDigit(c) && digits < 255)
        {
            // Keep the value bounded; a line number past int range is nonsense anyway.
            if (number < 100000000)
                number = number * 10 + (c - '0');
            ++digits;
            continue;
        }
        ++i;
        break;
    }
    // Fits an int: a further digit is added only while the number is below 100000000, so the
    // largest result is 99999999 * 10 + 9 = 999999999.
    s_Scanner.line = static_cast<int>(number);
    return true;
}

// Expects i just behind the directive word and records the rest of the line as a message. An empty
// message, or one that runs to the end of the text without a line break, is a lexer error and ends
// the token stream. A recorded message does not end it, not even for #error.
bool ReadMessageDirective(std::size_t& i, bool warning)
{
    while (!AtEnd(i) && (At(i) == ' ' || At(i) == '\t'))
        ++i;
    std::size_t start = i;
    while (!AtEnd(i) && At(i) != '\n' && At(i) != '\r')
        ++i;
    if (AtEnd(i) || i == start)
    {
        ReportLexError(warning ? "#warning not terminated" : "#error not terminated");
        return false;
    }
    AddDirectiveMessage(std::string(&s_Scanner.buffer[start], i - start), warning);
    ++i;
    return true;
}

// Replaces the normal rules after ColorMaterial: steps forward one byte at a time until one of the
// two words starts at the position. For " AmbientAndDiffuse" it passes the blank, matches 17
// characters, sets the value 2 and returns to the initial mode. If neither word follows, the scan
// reaches the end of the text and gives kTokEnd.
int ScanColorMaterialArg()
{
    std::size_t& i = s_Scanner.pos;
    while (!AtEnd(i))
    {
        for (const char* word : {"AmbientAndDiffuse", "Emission"})
        {
            if (std::size_t n = MatchWord(i, word))
            {
                i += n;
                s_Scanner.value.intValue = word[0] == 'E' ? 1 : 2;
                s_Scanner.mode = kLexInitial;
                return kTokColorMaterialMode;
            }
        }
        ++i;
    }
    return kTokEnd;
}
} // namespace

// [SECTION] Interface

void GlintformLexer::BeginScan(const char* text, std::size_t length)
{
    // Builds the keyword index now, if this is the first scan, instead of during the first
    // NextToken.
    GetKeywordIndex();
    // Copies the text, so the caller's memory is not needed once this returns.
    s_Scanner.buffer.assign(text, text + length);
    s_Scanner.buffer.push_back('\0');
    s_Scanner.buffer.push_back('\0');
    s_Scanner.length = length;
    s_Scanner.pos = 0;
    s_Scanner.line = 1;
    s_Scanner.mode = kLexInitial;
}

void GlintformLexer::EndScan()
{
    // Swapping with an empty vector releases the memory, where clear() would keep the capacity.
    // The line counter is not reset, so GetLine still gives the last line after the scan has
    // ended.
    std::vector<char>().swap(s_Scanner.buffer);
    s_Scanner.length = 0;
    s_Scanner.pos = 0;
    s_Scanner.mode = kLexInitial;
    s_Scanner.value = GlintformTokenValue();
}

// Refers to the shared state, which the next NextToken may overwrite, so copy what must be kept.
// Read only the field that belongs to the token: a kTokNumber sets floatValue, for example, and
// leaves intValue and text from before.
const GlintformTokenValue& GlintformLexer::Value()
{
    return s_Scanner.value;
}

int GlintformLexer::GetLine()
{
    return s_Scanner.line;
}

void GlintformLexer::SetLine(int line)
{
    s_Scanner.line = line;
}

GlintformLexMode GlintformLexer::GetMode()
{
    return s_Scanner.mode;
}

// Returns the next token and leaves its data in Value. Blanks, line breaks, comments and
// directives are consumed in the loop without a token. kTokEnd stands for the end of the text and
// also for a lexer error, which has been reported by then.
int GlintformLexer::NextToken()
{
    if (s_Scanner.mode == kLexColorMaterialArg)
        return ScanColorMaterialArg();

    std::size_t& i = s_Scanner.pos;
    GlintformTokenValue& value = s_Scanner.value;
    // Can be computed once per call because each change of mode below is directly followed by a
    // return.
    const unsigned modeBit = 1u << s_Scanner.mode;
    for (;;)
    {
        if (AtEnd(i))
            return kTokEnd;
        char c = At(i);
        if (c == ' ' || c == '\t')
        {
            ++i;
            continue;
        }
        if (std::size_t n = LineBreakLength(i))
        {
            i += n;
            ++s_Scanner.line;
            continue;
        }
        if (c == '/' && !AtEnd(i + 1) && At(i + 1) == '/')
        {
            // Stops in front of the line break, so the rule above counts it on the next round.
            while (!AtEnd(i) && At(i) != '\n' && At(i) != '\r')
                ++i;
            continue;
        }
        if (c == '/' && !AtEnd(i + 1) && At(i + 1) == '*')
        {
            if (!SkipBlockComment(i))
                return kTokEnd;
            continue;
        }
        // A byte of 128 or more is a negative character: the end of input.
        if (static_cast<signed char>(c) < 0)
            return kTokEnd;

        // Longest match; on equal length the earlier rule wins: keywords,
        // property reference, number, directives, identifier.
        const Keyword* keyword = nullptr;
        std::size_t keywordLength = 0;
        // Keeps the longest keyword allowed in this mode. The strict comparison below leaves an
        // equal match with the earlier table entry.
        for (const Keyword* candidate : GetKeywordIndex().byFirst[static_cast<unsigned char>(Lower(c))])
        {
            if (!(candidate->modes & modeBit))
                continue;
            std::size_t n = MatchWord(i, candidate->text);
            if (n > keywordLength)
            {
                keyword = candidate;
                keywordLength = n;
            }
        }
        int maskBits = 0;
        // Measured only where a mask is expected. Elsewhere a name such as "a" or "bag" would be
        // taken for a colour mask.
        std::size_t maskLength = s_Scanner.mode == kLexColorMaskArg ? ColorMaskLength(i, maskBits) : 0;
        std::size_t refLength = PropertyRefLength(i);
        std::size_t numberLength = NumberLength(i);
        std::size_t identLength = IdentifierLength(i);
        std::size_t directiveLength = 0;
        int directive = 0;
        if (c == '#')
        {
            static const char* const kDirectives[] = {"#line", "#error", "#warning"};
            // None of the three words is the beginning of another, so at most one matches.
            for (int d = 0; d < 3; ++d)
            {
                if (std::size_t n = MatchWord(i, kDirectives[d]))
                {
                    directiveLength = n;
                    directive = d + 1;
                }
            }
        }

        // Keywords and masks are the winners on equal length, so the rules below must be strictly
        // longer. "Color" matches as keyword and identifier with 5 characters each and is the
        // keyword, while "Colorful" has 8 against 5 and is an identifier. In the mask mode "RGB"
        // is a mask, but "Red" is an identifier because the mask stops after 'R'.
        std::size_t best = keywordLength > maskLength ? keywordLength : maskLength;
        if (refLength > best || numberLength > best || directiveLength > best || identLength > best)
        {
            if (refLength > best && refLength >= numberLength && refLength >= directiveLength &&
                refLength >= identLength)
            {
                // Takes the name without its brackets: for "[_Color]" that is 6 characters from
                // the second one on.
                value.text.assign(&s_Scanner.buffer[i + 1], refLength - 2);
                i += refLength;
                return kTokPropertyRef;
            }
            // In modes that know the keyword "2D", its 2 characters beat the number 2, so this
            // branch is not reached for it. "2.5" is a number with 3 characters.
            if (numberLength > best && numberLength >= directiveLength && numberLength >= identLength)
            {
                value.floatValue = NumberValue(i, numberLength);
                i += numberLength;
                return kTokNumber;
            }
            // "#line" is also an identifier of 5 characters, and the directive wins that tie.
            // "#lines" is longer as an identifier and is returned as one.
            if (directiveLength > best && directiveLength >= identLength)
            {
                i += directiveLength;
                bool ok = directive == 1 ? ReadLineDirective(i) : ReadMessageDirective(i, directive == 3);
                if (!ok)
                    return kTokEnd;
                continue;
            }
            // Keeps the upper and lower case of the source, although keywords are matched without
            // regard to case.
            value.text.assign(&s_Scanner.buffer[i], identLength);
            i += identLength;
            return kTokIdentifier;
        }
        if (keywordLength > 0 && keywordLength >= maskLength)
        {
            i += keywordLength;
            value.intValue = keyword->value;
            value.floatValue = static_cast<float>(keyword->value);
            // ZTest, for example, enters the compare mode, where LEqual gives the value 4 and
            // switches back to the initial mode. TexGen leaves the texture block in the same way,
            // and SphereMap returns to it.
            if (keyword->next != kStay)
                s_Scanner.mode = static_cast<GlintformLexMode>(keyword->next);
            return keyword->token;
        }
        if (maskLength > 0)
        {
            i += maskLength;
            value.intValue = maskBits;
            // The mask is a single argument, so a number behind it is read as a plain number
            // again.
            s_Scanner.mode = kLexInitial;
            return kTokColorMaskValue;
        }
        // Strings may span lines and have no escape characters: the next quote ends them. No rule
        // above matches a quote, so testing for it this late loses nothing.
        if (c == '"')
        {
            std::size_t end = i + 1;
            // Added to the line counter only if a closing quote is found. Without one, just the
            // quote is consumed as a single character and the text behind it is scanned again,
            // which counts those line breaks then.
            int lines = 0;
            while (!AtEnd(end) && At(end) != '"')
            {
                if (At(end) == '\n')
                    ++lines;
                ++end;
            }
            if (!AtEnd(end))
            {
                // Takes the text between the quotes, which may be empty.
                value.text.assign(&s_Scanner.buffer[i + 1], end - i - 1);
                s_Scanner.line += lines;
                i = end + 1;
                return kTokString;
            }
        }
        ++i;
        // Closes a block mode. This also serves property declarations: in `2D) = "white" {}` the
        // word 2D has entered the texture block mode, and the '}' returns to the initial mode.
        if (c == '}' && (s_Scanner.mode == kLexTextureBlock || s_Scanner.mode == kLexFogBlock ||
                         s_Scanner.mode == kLexStencilBlock))
            s_Scanner.mode = kLexInitial;
        // A character that fits no other rule is its own token, with its code as token and as
        // intValue: '{' gives 123.
        value.intValue = c;
        return static_cast<unsigned char>(c);
    }
}
