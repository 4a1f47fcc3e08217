// The Glintform scanner: shader text to grammar tokens, with nine scanning
// modes (after some keywords only the words that may follow are keywords),
// comments, line counting and the "#line", "#error" and "#warning"
// directives. Hand-written; one scan at a time, process-wide state.
#pragma once

#include <cstddef>
#include <string>

enum GlintformToken
{
    kTokEnd = 0,
    // Character tokens use their byte value; named tokens start above them.
    kTokFirst = 258,
    kTokShader = kTokFirst,
    kTokProperties, kTokRange, kTokCategory, kTokSubShader, kTokPass, kTokGrabPass, kTokUsePass,
    kTokTags, kTokLOD, kTokName, kTokFallback, kTokDependency, kTokCustomEditor, kTokProgram,
    kTokSubProgram, kTokGpuProgramID, kTokBindChannels, kTokBind,
    kTokOn, kTokOff,
    kTokZWrite, kTokZTest, kTokAlphaTest, kTokAlphaToMask, kTokCull, kTokColorMask, kTokBlend,
    kTokBlendOp, kTokOffset, kTokStencil, kTokFog, kTokLighting, kTokSeparateSpecular,
    kTokColorMaterial, kTokColor, kTokMaterial, kTokAmbient, kTokDiffuse, kTokSpecular,
    kTokEmission, kTokShininess,
    kTokCullMode, kTokBlendFactor, kTokBlendOpValue,
    kTokSetTexture, kTokTextureDim,
    kTokFloat, kTokVector, kTokMatrix, kTokMatrixHalf, kTokKeywords, kTokConstBuffer, kTokBindCB,
    kTokSetBuffer, kTokVectorInt, kTokScalarInt, kTokVectorBool, kTokScalarBool, kTokVectorHalf,
    kTokScalarHalf, kTokVectorShort, kTokScalarShort,
    kTokCompareFunc,
    kTokRef, kTokReadMask, kTokWriteMask, kTokComp, kTokCompFront, kTokCompBack, kTokStencilPass,
    kTokFail, kTokZFail, kTokPassFront, kTokFailFront, kTokZFailFront, kTokPassBack, kTokFailBack,
    kTokZFailBack, kTokStencilOp,
    kTokMode, kTokDensity, kTokFogMode,
    kTokColorMaterialMode, kTokColorMaskValue, kTokChannel, kTokTexGenMode,
    kTokConstantColor, kTokOne, kTokCombine, kTokQuad, kTokDouble, kTokLerp, kTokDot3,
    kTokDot3RGBA, kTokLightmapMode, kTokTexGen, kTokCombineSource,
    kTokPropertyRef, kTokNumber, kTokIdentifier, kTokString,
};

enum GlintformLexMode
{
    kLexInitial,
    kLexTextureBlock,
    kLexFogBlock,
    kLexColorMaterialArg,
    kLexStencilBlock,
    kLexTexGenArg,
    kLexChannelArg,
    kLexCompareArg,
    kLexColorMaskArg,
    kLexModeCount
};

// The semantic value of the last token.
struct GlintformTokenValue
{
    int intValue = 0;
    float floatValue = 0.0f;
    std::string text;
};

class GlintformLexer
{
public:
    // Copies the text (with two trailing NUL bytes) and starts at line 1 in
    // the initial mode.
    static void BeginScan(const char* text, std::size_t length);
    // The next token, 0 at the end of input; its value is in Value().
    static int NextToken();
    static void EndScan();

    static const GlintformTokenValue& Value();
    static int GetLine();
    static void SetLine(int line);
    static GlintformLexMode GetMode();
};
