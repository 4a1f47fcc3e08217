// Translation of engine enums to GL enums. Desktop-only enums that the
// OpenGL ES headers lack are spelled out with their registry values.
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"

#include <cstring>

namespace
{
// Turns engine enum values, used as array indices, into GL constants, and turns a few GL constants
// back by linear search. The constant arrays do not depend on the device, while
// BuildGLTranslationTables fills a GLTranslationTables from the device caps and leaves the texture
// formats to BuildTextureFormats. The first result is kept in a file static and copied out on
// later calls, whose caps are not read. Entries without a GL equivalent hold kGLInvalidEnum or,
// among the render texture formats, 0. The order of entries is the contract: moving one changes
// what the engine values after it mean.
enum : GLenum
{
    kGLColorLogicOp = 0x0BF2,
    kGLDepthClamp = 0x864F,
    kGLFramebufferSRGB = 0x8DB9,
    kGLLineSmooth = 0x0B20,
    kGLMultisample = 0x809D,
    kGLPolygonOffsetLine = 0x2A02,
    kGLPolygonOffsetPoint = 0x2A01,
    kGLPolygonSmooth = 0x0B41,
    kGLPrimitiveRestart = 0x8F9D,
    kGLSampleAlphaToOne = 0x809F,
    kGLTextureCubeMapSeamless = 0x884F,
    kGLProgramPointSize = 0x8642,
    kGLParameterBuffer = 0x80EE,
    kGLQueryBuffer = 0x9192,
    kGLAlpha8Enum = 0x803C,
};

// Meaningful only while s_HasFirstBuild is true.
GLTranslationTables s_FirstBuild;
bool s_HasFirstBuild = false;
constexpr GLenum kGLAlpha8 = kGLAlpha8Enum;
} // namespace

// Index 0 and index 8 both give GL_ALWAYS, so a lookup with 0 behaves like an explicit "always".
// In between, 4 gives GL_LEQUAL.
const GLenum kGLCompareFunction[9] = {GL_ALWAYS, GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// Entries 3 and 4 clamp at the ends of the stencil range, while 6 and 7 wrap around.
const GLenum kGLStencilOperation[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                       GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// The order is the engine's and not GL's numeric order. Ordinary alpha blending is the pair 5
// (source alpha) and 10 (one minus source alpha).
const GLenum kGLBlendFactor[11] = {GL_ZERO,           GL_ONE,
                                   GL_DST_COLOR,      GL_SRC_COLOR,
                                   GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                   GL_ONE_MINUS_SRC_ALPHA};

// 5 to 20 are logical operations, which GLES lacks.
const GLenum kGLBlendOperation[36] = {
    GL_FUNC_ADD,       GL_FUNC_SUBTRACT,  GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
    GL_MAX,            kGLInvalidEnum,    kGLInvalidEnum,           kGLInvalidEnum,
    kGLInvalidEnum,    kGLInvalidEnum,    kGLInvalidEnum,           kGLInvalidEnum,
    kGLInvalidEnum,    kGLInvalidEnum,    kGLInvalidEnum,           kGLInvalidEnum,
    kGLInvalidEnum,    kGLInvalidEnum,    kGLInvalidEnum,           kGLInvalidEnum,
    kGLInvalidEnum,    GL_MULTIPLY_KHR,   GL_SCREEN_KHR,            GL_OVERLAY_KHR,
    GL_DARKEN_KHR,     GL_LIGHTEN_KHR,    GL_COLORDODGE_KHR,        GL_COLORBURN_KHR,
    GL_HARDLIGHT_KHR,  GL_SOFTLIGHT_KHR,  GL_DIFFERENCE_KHR,        GL_EXCLUSION_KHR,
    GL_HSL_HUE_KHR,    GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR,     GL_HSL_LUMINOSITY_KHR};

// GetShaderStageFromGLEnum returns positions in this array, so its order also fixes the reverse
// mapping: GL_FRAGMENT_SHADER is 4.
const GLenum kGLShaderStage[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                  GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};

// Index 2 has no primitive type here, so a caller has to convert such geometry or reject it before
// drawing.
const GLenum kGLTopology[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLInvalidEnum,
                               GL_LINES,     GL_LINE_STRIP,     GL_POINTS};

// Desktop-only capabilities keep their slots so the indices stay stable. A GLES context without a
// matching extension answers glEnable on them with GL_INVALID_ENUM, so support must be known
// before one is used.
const GLenum kGLCapabilityEnum[27] = {
    GL_BLEND,          kGLColorLogicOp,          GL_CULL_FACE,           GL_DEBUG_OUTPUT,
    GL_DEBUG_OUTPUT_SYNCHRONOUS, kGLDepthClamp,  GL_DEPTH_TEST,          GL_DITHER,
    kGLFramebufferSRGB, kGLLineSmooth,           kGLMultisample,         GL_POLYGON_OFFSET_FILL,
    kGLPolygonOffsetLine, kGLPolygonOffsetPoint, kGLPolygonSmooth,       kGLPrimitiveRestart,
    GL_PRIMITIVE_RESTART_FIXED_INDEX, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE,
    kGLSampleAlphaToOne, GL_SAMPLE_COVERAGE,     GL_SAMPLE_SHADING,      GL_SAMPLE_MASK,
    GL_SCISSOR_TEST,   GL_STENCIL_TEST,          kGLTextureCubeMapSeamless, kGLProgramPointSize};

// The entries are bit masks, so several can be combined with OR for one glMemoryBarrier call.
const GLenum kGLBarrierBits[13] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT, GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT, GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,
    GL_ATOMIC_COUNTER_BARRIER_BIT,      GL_SHADER_STORAGE_BARRIER_BIT};

// Colour attachment n sits at index n + 3, so index 5 gives GL_COLOR_ATTACHMENT2. Index 1 has no
// GL counterpart.
const GLenum kGLReadBuffers[11] = {GL_NONE,
                                   kGLInvalidEnum,
                                   GL_BACK,
                                   GL_COLOR_ATTACHMENT0,
                                   GL_COLOR_ATTACHMENT1,
                                   GL_COLOR_ATTACHMENT2,
                                   GL_COLOR_ATTACHMENT3,
                                   GL_COLOR_ATTACHMENT4,
                                   GL_COLOR_ATTACHMENT5,
                                   GL_COLOR_ATTACHMENT6,
                                   GL_COLOR_ATTACHMENT7};

// Index 3 combines colour and depth but leaves stencil out.
const GLbitfield kGLBufferMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};

// A row names the source channel for red, green, blue and alpha in that order. Row 6 swaps red and
// blue, and row 7 reads a one-channel red texture as alpha with black colour. BuildTextureFormats
// refers to rows by number, so new patterns belong at the end.
const GLenum kGLSwizzlePatterns[9][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},     {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},   {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA},   {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
    {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE}};

// Searches the stage table in reverse. A GL enum outside it gives kGLInvalidEnum, which must not
// be used as an index.
GLenum GetShaderStageFromGLEnum(GLenum shaderType)
{
    for (GLenum stage = 0; stage < 6; ++stage)
    {
        if (kGLShaderStage[stage] == shaderType)
            return stage;
    }
    return kGLInvalidEnum;
}

// Filter 2 blends between mip levels, so it is valid only with mipmaps; without them the result is
// kGLInvalidEnum. Filter 1 gives GL_LINEAR without mipmaps and GL_LINEAR_MIPMAP_NEAREST with them.
GLenum GetGLTextureFilter(int filter, bool mipmapped)
{
    static const GLenum kPlain[3] = {GL_NEAREST, GL_LINEAR, kGLInvalidEnum};
    static const GLenum kMipmapped[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                         GL_LINEAR_MIPMAP_LINEAR};
    if (filter < 0 || filter > 2)
        return kGLInvalidEnum;
    return mipmapped ? kMipmapped[filter] : kPlain[filter];
}

// GL has no mipmapped magnification filters, so filter 2 falls back to GL_LINEAR here instead of
// being invalid.
GLenum GetGLMagFilter(int filter)
{
    static const GLenum kMag[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
    return filter >= 0 && filter <= 2 ? kMag[filter] : kGLInvalidEnum;
}

GLenum GetGLWrapMode(int wrap)
{
    return wrap == 0 ? GL_REPEAT : wrap == 1 ? GL_CLAMP_TO_EDGE : kGLInvalidEnum;
}

// Linear search in which the first match wins; GL_R8, for example, gives format 16 with the table
// built below.
GLenum GLTranslationTables::GetRenderTextureFormatFromGL(GLenum internalFormat) const
{
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        if (renderTextureFormats[format] == internalFormat)
            return static_cast<GLenum>(format);
    }
    return kGLInvalidEnum;
}

// Dimensions 2, 3 and 4 map to slots 0, 1 and 2. Dimension 3 can still yield kGLInvalidEnum,
// because the table holds that value when 3D textures are missing.
GLenum GLTranslationTables::GetTextureTarget(int dimension) const
{
    return dimension >= 2 && dimension <= 4 ? textureTargets[dimension - 2] : kGLInvalidEnum;
}

namespace
{
// First marks the formats invalid, then fills the known ones by number. What varies with the caps
// is whether internal formats are sized, which half-float token is used, how alpha and BGRA data
// are expressed and whether sRGB variants exist.
void BuildTextureFormats(GLTranslationTables& t, const DeviceCaps& caps)
{
    const DeviceCapsGLES& gles = caps.gles;
    const bool es2 = gles.level == kGLES20;
    // glTexStorage accepts only sized internal formats, while plain ES 2.0 glTexImage2D wants the
    // unsized ones. An ES 2.0 device with texture storage therefore counts as sized too.
    const bool sized = !es2 || gles.hasTextureStorage;
    // Bit value 4 marks texture storage in the flags. The compressed formats add 1 or 3 to it,
    // which never touches that bit, so the sum works like an OR: 4 + 3 = 7.
    const std::uint32_t s = gles.hasTextureStorage ? 4 : 0;
    const bool swizzle = gles.textureSwizzleMode == 2;
    // The OES extension token and the ES 3.0 token have different numeric values, so one cannot
    // stand in for the other.
    const GLenum halfType = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    auto pick = [sized](GLenum sizedFormat, GLenum unsized) { return sized ? sizedFormat : unsized; };

    // Formats not set below, such as 21, 22 and 24 to 29, stay invalid, so a lookup of an
    // unsupported format can be recognised.
    for (GLTextureFormatDesc& desc : t.textureFormats)
    {
        desc = GLTextureFormatDesc();
        desc.sizedInternalFormat = kGLInvalidEnum;
        desc.internalFormat = kGLInvalidEnum;
        desc.internalFormatSRGB = kGLInvalidEnum;
    }
    // Format 0 goes back to the plain default descriptor and so does not carry the invalid marks.
    t.textureFormats[0] = GLTextureFormatDesc();

    auto set = [&](int format, GLenum sizedFormat, GLenum linear, GLenum srgb, GLenum pixelFormat,
                   GLenum type, std::uint32_t flags, std::uint32_t swizzlePattern) {
        // Positional initialisation: the argument order has to follow the field order of
        // GLTextureFormatDesc.
        t.textureFormats[format] = {sizedFormat, linear, srgb, pixelFormat, type, flags, swizzlePattern};
    };
    // Compressed uploads take no pixel format or type, so both are 0, and the linear format
    // doubles as the sized one.
    auto compressed = [&](int format, GLenum linear, GLenum srgb, std::uint32_t flagBits,
                          std::uint32_t swizzlePattern) {
        set(format, linear, linear, srgb, 0, 0, s + flagBits, swizzlePattern);
    };

    set(1, swizzle ? GL_R8 : kGLAlpha8, swizzle ? GL_R8 : GL_ALPHA, swizzle ? GL_R8 : GL_ALPHA,
        swizzle ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE, es2 ? 0 : s, 7);
    set(2, GL_RGBA4, pick(GL_RGBA4, GL_RGBA), pick(GL_RGBA4, GL_RGBA), GL_RGBA,
        GL_UNSIGNED_SHORT_4_4_4_4, s, 6);
    set(3, GL_RGB8, pick(GL_RGB8, GL_RGB), pick(GL_SRGB8, GL_SRGB_EXT), GL_RGB, GL_UNSIGNED_BYTE, s, 4);
    set(4, GL_RGBA8, pick(GL_RGBA8, GL_RGBA), pick(GL_SRGB8_ALPHA8, GL_SRGB_ALPHA_EXT), GL_RGBA,
        GL_UNSIGNED_BYTE, s, 4);
    set(5, GL_RGBA8, pick(GL_RGBA8, GL_RGBA), pick(GL_SRGB8_ALPHA8, GL_SRGB_ALPHA_EXT), GL_RGBA,
        GL_UNSIGNED_BYTE, s, 8);
    set(6, GL_RGBA32F, pick(GL_RGBA32F, GL_RGBA), pick(GL_RGBA32F, GL_RGBA), GL_RGBA, GL_FLOAT, s, 4);
    set(7, GL_RGB565, pick(GL_RGB565, GL_RGB), pick(GL_RGB565, GL_RGB), GL_RGB,
        GL_UNSIGNED_SHORT_5_6_5, s, 3);
    set(8, GL_RGB8, pick(GL_RGB8, GL_RGB), pick(GL_SRGB8, GL_SRGB_EXT), GL_RGB, GL_UNSIGNED_BYTE, s, 5);
    set(9, GL_R16_EXT, GL_R16_EXT, GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT, s, 7);
    // Without the NV sRGB formats the sRGB slot repeats the linear one, so sampling then does no
    // sRGB decoding. The next two formats follow the same rule.
    compressed(10, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
               gles.hasSRGBFormatsNV ? GL_COMPRESSED_SRGB_S3TC_DXT1_NV : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, 4);
    compressed(11, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
               gles.hasSRGBFormatsNV ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_NV
                                     : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 1, 4);
    compressed(12, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
               gles.hasSRGBFormatsNV ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_NV
                                     : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, 4);
    set(13, GL_RGBA4, pick(GL_RGBA4, GL_RGBA), pick(GL_RGBA4, GL_RGBA), GL_RGBA,
        GL_UNSIGNED_SHORT_4_4_4_4, s, 4);
    {
        const bool bgra = gles.textureSwizzleMode == 1;
        // In swizzle mode 1 the data goes up as native BGRA, sized only when texture storage
        // exists. In the other modes the texture is stored as RGBA, and row 6 describes the red
        // and blue swap.
        const GLenum linear = bgra ? (gles.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT)
                                   : pick(GL_RGBA8, GL_RGBA);
        // Falls back to the linear RGBA format when the device has no sRGB support.
        const GLenum srgb = gles.hasSRGB ? pick(GL_SRGB8_ALPHA8, GL_SRGB_ALPHA_EXT) : pick(GL_RGBA8, GL_RGBA);
        set(14, GL_BGRA8_EXT, linear, srgb, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, s, 6);
    }
    set(15, GL_R16F, pick(GL_R16F, GL_RED), pick(GL_R16F, GL_RED), GL_RED, halfType, s, 1);
    set(16, GL_RG16F, pick(GL_RG16F, GL_RG), pick(GL_RG16F, GL_RG), GL_RG, halfType, s, 2);
    set(17, GL_RGBA16F, pick(GL_RGBA16F, GL_RGBA), pick(GL_RGBA16F, GL_RGBA), GL_RGBA, halfType, s, 4);
    set(18, GL_R32F, pick(GL_R32F, GL_RED), pick(GL_R32F, GL_RED), GL_RED, GL_FLOAT, s, 1);
    set(19, GL_RG32F, pick(GL_RG32F, GL_RG), pick(GL_RG32F, GL_RG), GL_RG, GL_FLOAT, s, 2);
    set(20, GL_RGBA32F, pick(GL_RGBA32F, GL_RGBA), pick(GL_RGBA32F, GL_RGBA), GL_RGBA, GL_FLOAT, s, 4);
    set(23, GL_RGB32F, pick(GL_RGB32F, GL_RGB), pick(GL_RGB32F, GL_RGB), GL_RGB, GL_FLOAT, s, 3);

    const GLenum pvrtc[4] = {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
                             GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG};
    const GLenum pvrtcSRGB[4] = {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT,
                                 GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT};
    // Fills formats 30 to 33. Even i is an RGB variant and gets row 3, which forces alpha to one;
    // odd i carries alpha and gets row 4. For i = 2, format 32 becomes the 4 bpp RGB one.
    for (int i = 0; i < 4; ++i)
        compressed(30 + i, pvrtc[i], gles.hasPVRTCsRGB ? pvrtcSRGB[i] : pvrtc[i], 1, (i % 2) == 0 ? 3 : 4);

    {
        // An ETC2 decoder also reads ETC1 data, so from ES 3.0 on the core ETC2 format is used and
        // the OES extension is not needed. The sized field keeps the ETC1 token in both cases.
        const GLenum etc1 = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
        set(34, GL_ETC1_RGB8_OES, etc1, etc1, 0, 0, s + 3, 3);
    }
    compressed(35, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, 1, 3);
    compressed(36, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 1, 4);
    const GLenum eac[7] = {GL_COMPRESSED_R11_EAC,  GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC,
                           GL_COMPRESSED_SIGNED_RG11_EAC, GL_COMPRESSED_RGB8_ETC2,
                           GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGBA8_ETC2_EAC};
    // The row matches the channel count: 1 for R11, 2 for RG11, 3 for RGB8 and 4 for the two
    // formats with alpha. The loop fills formats 41 to 47.
    const std::uint32_t eacSwizzle[7] = {1, 1, 2, 2, 3, 4, 4};
    for (int i = 0; i < 7; ++i)
        compressed(41 + i, eac[i], eac[i], 3, eacSwizzle[i]);
    const GLenum astc[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                            GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                            GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
    // Each block size is entered twice with the same GL format: 48 to 53 ignore alpha through row
    // 3, and 54 to 59 keep it through row 4. The 6x6 blocks, i = 2, are formats 50 and 56. The
    // sRGB slot repeats the linear format.
    for (int i = 0; i < 6; ++i)
    {
        compressed(48 + i, astc[i], astc[i], 1, 3);
        compressed(54 + i, astc[i], astc[i], 1, 4);
    }
}
} // namespace

void BuildGLTranslationTables(GLTranslationTables& t, const DeviceCaps& caps)
{
    // Once a build exists, caps is ignored, so a device with different caps gets the first
    // device's tables until the flag is reset.
    if (s_HasFirstBuild)
    {
        t = s_FirstBuild;
        return;
    }
    const DeviceCapsGLES& gles = caps.gles;
    // Without multisample resolve both slots name GL_FRAMEBUFFER, so draw and read share one
    // binding and binding one replaces the other.
    t.framebufferTargets[0] = gles.hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    t.framebufferTargets[1] = gles.hasMultisampleResolve ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    t.textureTargets[0] = GL_TEXTURE_2D;
    t.textureTargets[1] = caps.has3DTextures ? GL_TEXTURE_3D : kGLInvalidEnum;
    t.textureTargets[2] = GL_TEXTURE_CUBE_MAP;

    BuildTextureFormats(t, caps);

    // A 0 marks a render texture format with no GL format here. The position is the engine's
    // format number: 2 is GL_RGBA16F and 20 is GL_BGRA8_EXT.
    const GLenum renderTextureFormats[kRTFormatCount] = {
        GL_RGBA8, 0,        GL_RGBA16F, 0,      GL_RGB565,  GL_RGBA4,  GL_RGB5_A1, 0,
        GL_RGB10_A2, 0,     0,          GL_RGBA32F, GL_RG32F, GL_RG16F, GL_R32F,  GL_R16F,
        GL_R8,   GL_RGBA32I, GL_RG32I,  GL_R32I, GL_BGRA8_EXT, 0};
    std::memcpy(t.renderTextureFormats, renderTextureFormats, sizeof(renderTextureFormats));

    t.depthFormats[0] = 0;
    // Slot 1 has to be filled before slot 2, which may copy it.
    t.depthFormats[1] = gles.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    // Prefers a packed format with stencil, then 24-bit depth alone, and at last the 16-bit format
    // chosen for slot 1.
    t.depthFormats[2] = caps.hasRenderTargetStencil ? GL_DEPTH24_STENCIL8
                        : gles.hasDepth24            ? GL_DEPTH_COMPONENT24
                                                     : t.depthFormats[1];

    t.vertexFormatTypes[0] = GL_FLOAT;
    // ES 2.0 knows half-float vertices only through the OES extension, which has its own token.
    t.vertexFormatTypes[1] = gles.level == kGLES20 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    t.vertexFormatTypes[2] = GL_UNSIGNED_BYTE;
    t.vertexFormatTypes[3] = GL_BYTE;
    t.vertexFormatTypes[4] = GL_UNSIGNED_INT;

    const GLenum bufferTargets[14] = {
        GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER,
        GL_COPY_READ_BUFFER,     GL_PIXEL_PACK_BUFFER,     GL_PIXEL_UNPACK_BUFFER,
        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, kGLParameterBuffer,
        kGLQueryBuffer,          GL_UNIFORM_BUFFER,        GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
    // The size comes from the local array, 14 entries of 4 bytes or 56 bytes, so the member needs
    // the same element type and at least as many entries.
    std::memcpy(t.bufferTargets, bufferTargets, sizeof(bufferTargets));

    // EXT_debug_label defines its own tokens for buffers, shaders, programs, vertex arrays,
    // queries and pipelines, and takes the ordinary GL enums for the rest.
    const GLenum labelTypes[11] = {GL_BUFFER_OBJECT_EXT,  GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                                   GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT,
                                   GL_PROGRAM_PIPELINE_OBJECT_EXT, GL_TRANSFORM_FEEDBACK,
                                   GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    std::memcpy(t.labelTypes, labelTypes, sizeof(labelTypes));

    // Must follow the last write to t, or later calls would copy an incomplete table.
    s_FirstBuild = t;
    s_HasFirstBuild = true;
}

void ResetGLTranslationTablesForTests()
{
    // Clearing the flag is enough, as the next build overwrites the stored tables.
    s_HasFirstBuild = false;
}
