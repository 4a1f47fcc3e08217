// Engine enums to GL enums: the fixed tables, and the per-device tables
// built once from the capabilities because several GL choices depend on the
// driver. kGLInvalidEnum is never a GL enum: a lookup that yields it means
// the combination is unsupported.
#pragma once

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/GLIncludes.h"

#include <cstdint>

constexpr GLenum kGLInvalidEnum = 0xBEEFBEEF;

extern const GLenum kGLCompareFunction[9];
extern const GLenum kGLStencilOperation[8];
extern const GLenum kGLBlendFactor[11];
extern const GLenum kGLBlendOperation[36];
extern const GLenum kGLShaderStage[6];
extern const GLenum kGLTopology[6];
extern const GLenum kGLCapabilityEnum[27];
extern const GLenum kGLBarrierBits[13];
extern const GLenum kGLSwizzlePatterns[9][4];
// Read-buffer selector: 0 none, 1 leave unchanged (invalid), 2 back, 3 + i
// colour attachment i.
extern const GLenum kGLReadBuffers[11];
// Blit and clear buffer-mask selector: colour, depth, stencil, colour and depth.
extern const GLbitfield kGLBufferMasks[4];

// Stage of a GL shader type enum, or kGLInvalidEnum.
GLenum GetShaderStageFromGLEnum(GLenum shaderType);
// Texture filter: mipmapped selects the minification variants.
GLenum GetGLTextureFilter(int filter, bool mipmapped);
GLenum GetGLMagFilter(int filter);
GLenum GetGLWrapMode(int wrap);

struct GLTextureFormatDesc
{
    GLenum sizedInternalFormat = 0;
    GLenum internalFormat = 0;
    GLenum internalFormatSRGB = 0;
    GLenum format = 0;
    GLenum type = 0;
    // Bit 0 compressed, bit 1 ETC/EAC family, bit 2 immutable storage allowed.
    std::uint32_t flags = 0;
    std::uint32_t swizzle = 0;
};

struct GLTranslationTables
{
    GLenum framebufferTargets[2];
    GLenum textureTargets[3];
    GLTextureFormatDesc textureFormats[kTexFormatCount];
    GLenum renderTextureFormats[kRTFormatCount];
    GLenum depthFormats[3];
    GLenum vertexFormatTypes[5];
    GLenum bufferTargets[14];
    GLenum labelTypes[11];

    // Render-texture format of a GL internal format, or kGLInvalidEnum.
    GLenum GetRenderTextureFormatFromGL(GLenum internalFormat) const;
    // Texture target of dimension 2 (2D), 3 (3D) or 4 (cube).
    GLenum GetTextureTarget(int dimension) const;
};

// Fills the tables from the capabilities. The contents are computed at the
// first build in the process and copied unchanged into every later build.
void BuildGLTranslationTables(GLTranslationTables& tables, const DeviceCaps& caps);
// Forgets the first build (tests that vary the capabilities).
void ResetGLTranslationTablesForTests();
