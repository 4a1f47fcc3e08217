// Which format a texture is actually uploaded in, the CPU conversion between
// uncompressed formats, and what the device knows of GL internal formats.
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/GfxDevice/image/BlitPixels.h"

namespace
{
// Stays null until SetTextureDecompressorGLES runs. The pointer is kept as given, with no copy
// made, so the table it points to must outlive each upload that may decode.
const TextureDecompressorGLES* s_Decompressor = nullptr;

// Shared by GetUploadFormat and NeedsSoftwareDecompression, so the two cannot disagree: whenever
// one asks for decoding, the other answers RGBA32. Uncompressed formats return false here and are
// left to the switch in GetUploadFormat. The range test must stay ahead of the caps lookup,
// because the format is used as the array index.
bool LacksCompressedFormat(const GLApiLayer& api, TextureFormat format)
{
    return IsCompressedTextureFormat(format) && format >= 0 && format < kTexFormatCount &&
           !api.Caps().textureFormatSupported[format];
}

// The blitter's layout of an uncompressed texture format.
PixelLayout GetPixelLayoutOfFormat(TextureFormat format)
{
    // Every uncompressed format that GetUploadFormat replaces needs a case here, and so does its
    // replacement, because ConvertTextureData looks up both. A format without a case yields
    // kPixelLayoutNone, which describes no pixels to the blitter.
    switch (format)
    {
    case kTexFormatAlpha8: return kPixelLayoutAlpha8;
    case kTexFormatARGB4444: return kPixelLayoutARGB4444;
    case kTexFormatRGB24: return kPixelLayoutRGB24;
    case kTexFormatRGBA32: return kPixelLayoutRGBA32;
    case kTexFormatARGB32: return kPixelLayoutARGB32;
    case kTexFormatARGBFloat: return kPixelLayoutARGBFloat;
    case kTexFormatRGB565: return kPixelLayoutRGB565;
    case kTexFormatBGR24: return kPixelLayoutBGR24;
    case kTexFormatRGBA4444: return kPixelLayoutRGBA4444;
    case kTexFormatBGRA32: return kPixelLayoutBGRA32;
    case kTexFormatRHalf: return kPixelLayoutRHalf;
    case kTexFormatRGHalf: return kPixelLayoutRGHalf;
    case kTexFormatRGBAHalf: return kPixelLayoutRGBAHalf;
    case kTexFormatRFloat: return kPixelLayoutRFloat;
    case kTexFormatRGFloat: return kPixelLayoutRGFloat;
    case kTexFormatRGBAFloat: return kPixelLayoutRGBAFloat;
    case kTexFormatRG16: return kPixelLayoutRG16;
    case kTexFormatRGBFloat: return kPixelLayoutRGBFloat;
    default: return kPixelLayoutNone;
    }
}
} // namespace

void SetTextureDecompressorGLES(const TextureDecompressorGLES* decompressor)
{
    // Replaces the earlier table without freeing it. Passing null switches decoding off, and
    // DecompressLevel then fails for each format.
    s_Decompressor = decompressor;
}

const TextureDecompressorGLES* GetTextureDecompressorGLES()
{
    return s_Decompressor;
}

// Picks the format the GPU receives. A result equal to the input means the caller's bytes can go
// up untouched; a different one means decoding or ConvertTextureData has to run first. The
// replacements map to themselves, so applying the function twice changes nothing.
TextureFormat GetUploadFormat(const GLApiLayer& api, TextureFormat format)
{
    const DeviceCaps& caps = api.Caps();
    // Compressed formats are settled first. The switch below has no case for them, so a supported
    // one falls to the default and stays as it is.
    if (LacksCompressedFormat(api, format))
        return kTexFormatRGBA32;
    switch (format)
    {
    case kTexFormatAlpha8:
        // Alpha8 survives if either route exists: swizzle mode 2, where UploadTextureLevels sets a
        // swizzle for it, or a native alpha format. Only when both are missing is it widened to
        // RGBA32.
        return caps.gles.textureSwizzleMode != 2 && !caps.gles.hasAlphaTextureFormat ? kTexFormatRGBA32 : format;
    case kTexFormatARGB4444: return kTexFormatRGBA4444;
    // Converted unconditionally, unlike BGRA32 and ARGBFloat below, which are kept where the caps
    // list them as supported.
    case kTexFormatARGB32: return kTexFormatRGBA32;
    case kTexFormatARGBFloat: return caps.textureFormatSupported[format] ? format : kTexFormatRGBA32;
    case kTexFormatBGR24: return kTexFormatRGB24;
    case kTexFormatBGRA32: return caps.textureFormatSupported[format] ? format : kTexFormatRGBA32;
    default: return format;
    }
}

// Gives the same answer as the first test in GetUploadFormat but also logs a warning on each true
// result, so call it once per texture rather than once per level.
bool NeedsSoftwareDecompression(const GLApiLayer& api, TextureFormat format)
{
    if (!LacksCompressedFormat(api, format))
        return false;
    // The range tests rely on the numeric order of the TextureFormat enumerators. A value inserted
    // between the two ends of a range would be reported under that family's name.
    if (format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP)
        ConsolePrint("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        ConsolePrint("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatETC1_RGB)
        ConsolePrint("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (format >= kTexFormatETC2_RGB8 && format <= kTexFormatETC2_RGBA8)
        ConsolePrint("WARNING: ETC2 texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatATC_RGB || format == kTexFormatATC_RGBA)
        ConsolePrint("WARNING: ATC texture format is not supported, decompressing texture\n");
    else
        ConsolePrint("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
    return true;
}

// Converts slice by slice between tightly packed buffers. Both must hold at least slices times
// GetMipLevelSize for their own format, and they advance by different amounts when the pixel sizes
// differ. Zero slices write nothing.
void ConvertTextureData(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
                        int slices, const void* source, void* destination)
{
    const auto* from = static_cast<const std::uint8_t*>(source);
    auto* to = static_cast<std::uint8_t*>(destination);
    const std::uint64_t sourceSlice = GetMipLevelSize(width, height, sourceFormat);
    const std::uint64_t destinationSlice = GetMipLevelSize(width, height, destinationFormat);
    for (int slice = 0; slice < slices; ++slice)
    {
        PixelBuffer sourceView;
        // The cast only satisfies Init, which takes a mutable pointer; this view serves purely as
        // the source of the blit. Its row pitch comes from the source format, while the
        // destination view computes its own.
        sourceView.Init(width, height, static_cast<std::int64_t>(GetBytesFromWidthAndFormat(width, sourceFormat)),
                        GetPixelLayoutOfFormat(sourceFormat), const_cast<std::uint8_t*>(from));
        PixelBuffer destinationView;
        destinationView.Init(width, height,
                             static_cast<std::int64_t>(GetBytesFromWidthAndFormat(width, destinationFormat)),
                             GetPixelLayoutOfFormat(destinationFormat), to);
        BlitPixels(destinationView, sourceView, kBlitCopy);
        from += sourceSlice;
        to += destinationSlice;
    }
}

// Smallest edge length that AllocateTextureStorage keeps in a mip chain of this internal format.
// The default of 1 keeps the whole chain, so a format needing a larger limit must be listed
// explicitly.
int GetMinimumMipSize(int dimension, GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
        // For 2D textures the chain may go one level further, down to 8; other dimensions stop at
        // 16.
        return dimension == 2 ? 8 : 16;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
        return 16;
    case GL_ETC1_RGB8_OES:
    case GL_COMPRESSED_R11_EAC:
    case GL_COMPRESSED_SIGNED_R11_EAC:
    case GL_COMPRESSED_RG11_EAC:
    case GL_COMPRESSED_SIGNED_RG11_EAC:
    case GL_COMPRESSED_RGB8_ETC2:
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
    case GL_COMPRESSED_RGBA8_ETC2_EAC:
        return 4;
    default:
        return 1;
    }
}

// Answers only for the format. The caller must test hasTextureStorage first, since everything
// except the two alpha formats returns true whatever the context offers.
bool CanUseTextureStorage(const GLApiLayer& api, GLenum internalFormat)
{
    if (internalFormat == GL_ALPHA || internalFormat == GL_ALPHA8_EXT)
        return api.Caps().gles.hasES2TextureStorage;
    return true;
}

// Pairs with GetGLBaseFormat: glTexImage checks that type, format and internal format fit together
// even when the data pointer is null, so a format added to one switch needs a matching entry in
// the other. Unknown formats give 0.
GLenum GetGLPixelType(const GLApiLayer& api, GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_ALPHA:
    case GL_ALPHA8_EXT:
    case GL_RGB8:
    case GL_RGBA8:
    case GL_R8:
    case GL_SRGB_EXT:
    case GL_SRGB8:
    case GL_SRGB_ALPHA_EXT:
    case GL_SRGB8_ALPHA8:
    case GL_BGRA8_EXT:
        return GL_UNSIGNED_BYTE;
    case GL_RGBA4: return GL_UNSIGNED_SHORT_4_4_4_4;
    case GL_RGB5_A1: return GL_UNSIGNED_SHORT_5_5_5_1;
    // In the REV layout red sits in the lowest 10 bits and alpha in the top 2.
    case GL_RGB10_A2: return GL_UNSIGNED_INT_2_10_10_10_REV;
    case GL_RGB565: return GL_UNSIGNED_SHORT_5_6_5;
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT16_NONLINEAR_NV:
    case GL_R16_EXT:
        return GL_UNSIGNED_SHORT;
    case GL_DEPTH_COMPONENT24: return GL_UNSIGNED_INT;
    // One 32-bit word per pixel: depth in the upper 24 bits, stencil in the lower 8.
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
        return GL_UNSIGNED_INT_24_8;
    case GL_R16F:
    case GL_RG16F:
    case GL_RGBA16F:
        // Taken from the caps because the half-float enum of the OpenGL ES 2.0 extension has a
        // different value from the core one in ES 3.0.
        return api.Caps().gles.halfFloatType;
    case GL_R32F:
    case GL_RG32F:
    case GL_RGBA32F:
        return GL_FLOAT;
    case GL_R32I:
    case GL_RG32I:
    case GL_RGBA32I:
        return GL_INT;
    case GL_R11F_G11F_B10F: return GL_UNSIGNED_INT_10F_11F_11F_REV;
    default: return 0;
    }
}

// Reduces a sized format to the channel layout GL expects as the format argument. The result also
// suits GetGLFormatChannels. Unknown formats give 0.
GLenum GetGLBaseFormat(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_ALPHA:
    case GL_ALPHA8_EXT:
        return GL_ALPHA;
    case GL_RGB8:
    case GL_RGB565:
    case GL_R11F_G11F_B10F:
    case GL_SRGB_EXT:
    case GL_SRGB8:
        return GL_RGB;
    case GL_RGBA8:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGB10_A2:
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_SRGB_ALPHA_EXT:
    case GL_SRGB8_ALPHA8:
        return GL_RGBA;
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT16_NONLINEAR_NV:
        return GL_DEPTH_COMPONENT;
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
        return GL_DEPTH_STENCIL;
    case GL_R8:
    case GL_R16_EXT:
    case GL_R16F:
    case GL_R32F:
        return GL_RED;
    case GL_RG16F:
    case GL_RG32F:
        return GL_RG;
    // Integer textures need the _INTEGER layouts; GL rejects an integer internal format paired
    // with plain GL_RED, GL_RG or GL_RGBA.
    case GL_R32I: return GL_RED_INTEGER;
    case GL_RG32I: return GL_RG_INTEGER;
    case GL_RGBA32I: return GL_RGBA_INTEGER;
    case GL_BGRA8_EXT: return GL_BGRA_EXT;
    default: return 0;
    }
}

GLenum GetGLUploadInternalFormat(const GLApiLayer& api, GLenum internalFormat)
{
    const DeviceCapsGLES& gles = api.Caps().gles;
    // From ES 3.0 on, sized internal formats are accepted as they are. Below that, glTexImage2D
    // generally wants the unsized form, so GL_RGB565 becomes GL_RGB and the pixel type alone
    // carries the 5-6-5 packing.
    if (gles.level >= kGLES30)
        return internalFormat;
    // Has to come before the general rule, which would return GL_BGRA_EXT for this format.
    if (internalFormat == GL_BGRA8_EXT && !gles.hasTextureStorage)
        return GL_RGBA;
    return GetGLBaseFormat(internalFormat);
}

bool IsFloatGLFormat(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_R11F_G11F_B10F:
        return true;
    default:
        return false;
    }
}

// These are the same three formats that GetGLBaseFormat maps to _INTEGER layouts; keep both in
// step.
bool IsIntegerGLFormat(GLenum internalFormat)
{
    return internalFormat == GL_R32I || internalFormat == GL_RG32I || internalFormat == GL_RGBA32I;
}

// Counts colour channels only and reports alpha separately: GL_RGBA gives 3 and true, GL_ALPHA
// gives 0 and true, depth gives 0 and false. For an unlisted format, 0 included, it returns false
// and leaves both outputs untouched, so check the result before reading them.
bool GetGLFormatChannels(GLenum baseFormat, int& channels, bool& hasAlpha)
{
    switch (baseFormat)
    {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL: channels = 0; hasAlpha = false; return true;
    case GL_ALPHA: channels = 0; hasAlpha = true; return true;
    case GL_RED:
    case GL_RED_INTEGER: channels = 1; hasAlpha = false; return true;
    case GL_RG:
    case GL_RG_INTEGER: channels = 2; hasAlpha = false; return true;
    case GL_RGB:
    case GL_RGB_INTEGER: channels = 3; hasAlpha = false; return true;
    case GL_RGBA:
    case GL_RGBA_INTEGER: channels = 3; hasAlpha = true; return true;
    default: return false;
    }
}
