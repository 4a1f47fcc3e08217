// Texture uploads: immutable storage, every level and face of 2D, cube and
// 3D textures with CPU conversion or decompression where the GPU lacks the
// format, sub-rectangles, and empty storage for render textures.
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// What a level that cannot be decoded is filled with: opaque magenta, never
// a colour real content is likely to have.
constexpr std::uint8_t kUndecodedColor[4] = {255, 0, 255, 255};

// Chosen once per texture in UploadTextureLevels. Direct hands the caller's memory to GL, while
// the other two fill a scratch buffer first.
enum UploadMode
{
    kUploadDirect,
    kUploadConvert,
    kUploadDecompress,
};

// Returns false when no table is set, when either hook is missing or when the decoder declines the
// format; otherwise the decoder's own result is passed on. DecodeLevelOrFill treats each false
// alike.
bool DecompressLevel(TextureFormat format, int width, int height, const void* source, int destinationWidth,
                     int destinationHeight, void* destination)
{
    const TextureDecompressorGLES* decompressor = GetTextureDecompressorGLES();
    if (decompressor == nullptr || decompressor->canDecompress == nullptr ||
        decompressor->decompressLevel == nullptr || !decompressor->canDecompress(format))
        return false;
    return decompressor->decompressLevel(format, width, height, source, destinationWidth, destinationHeight,
                                         destination);
}

// Decodes one level of a compressed format into width x height RGBA pixels;
// a format the decoder cannot read gets the placeholder colour and one error
// per upload, so the texture is complete and visibly wrong.
void DecodeLevelOrFill(TextureFormat format, int width, int height, const std::uint8_t* source,
                       std::uint8_t* destination, bool& reported)
{
    // The decoder is given whole blocks to write, so the destination must hold the rounded-up
    // size. With a minimum of 4, a 2x2 level is decoded as 4x4 and takes 64 bytes instead of 16.
    const int minimum = std::max(GetMinimumCompressedSize(format), 1);
    const int decodedWidth = std::max(width, minimum);
    const int decodedHeight = std::max(height, minimum);
    if (DecompressLevel(format, width, height, source, decodedWidth, decodedHeight, destination))
    {
        // The decoder wrote at least the level; keep only its top-left corner.
        if (decodedWidth != width)
        {
            // Closes the gaps between rows in place. With width 2 decoded as 4, row 1 moves from
            // byte 16 to byte 8. Going upwards is essential, since each row lands on space whose
            // contents were already moved. Row 0 is in place, and surplus height needs no move
            // because the extra rows lie at the end.
            for (int row = 1; row < height; ++row)
                std::copy_n(destination + std::size_t(row) * decodedWidth * 4, std::size_t(width) * 4,
                            destination + std::size_t(row) * width * 4);
        }
        if (format == kTexFormatDXT3 || format == kTexFormatDXT5)
        {
            // Reverses the four bytes of each pixel for these two formats, turning A, B, G, R into
            // R, G, B, A. It runs after the rows are packed, so exactly width times height pixels
            // are touched.
            for (std::size_t pixel = 0; pixel < std::size_t(width) * height; ++pixel)
                std::reverse(destination + pixel * 4, destination + pixel * 4 + 4);
        }
        return;
    }
    for (std::size_t pixel = 0; pixel < std::size_t(width) * height; ++pixel)
        std::copy_n(kUndecodedColor, 4, destination + pixel * 4);
    // The flag belongs to the caller, which passes the same one for all faces, levels and slices.
    if (!reported)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Texture format %d cannot be decompressed on this device; uploading a placeholder colour",
                      format);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
        reported = true;
    }
}

bool IsSRGB(int colorSpace)
{
    return colorSpace == 1 || colorSpace == 2;
}
} // namespace

// Expects each face to start faceStride bytes after the previous one, with its levels packed from
// largest to smallest in the source format. Returns the number of bytes passed to GL, measured in
// the upload format, or 0 if the dimension or format is out of range.
std::uint64_t UploadTextureLevels(GLApiLayer& api, DeviceStateGLES& state, GLuint name, int dimension,
                                  TextureFormat format, const std::uint8_t* data, std::size_t faceStride,
                                  int width, int height, int depth, int mipCount, int colorSpace)
{
    if (dimension < 2 || dimension > 4 || format < 0 || format >= kTexFormatCount)
        return 0;
    const GLTranslationTables& tables = api.Tables();
    const DeviceCaps& caps = api.Caps();
    // The storage calls further down address the bound target, not the name, so the texture must
    // be bound before them.
    BindTextureUnit(state, 0, name, dimension, kSamplerTextureOwn);
    if (caps.gles.textureSwizzleMode == 2 &&
        (format == kTexFormatAlpha8 || format == kTexFormatBGR24 || format == kTexFormatAlpha16 ||
         format == kTexFormatBGRA32))
        api.SetTextureSwizzle(dimension, static_cast<int>(tables.textureFormats[format].swizzle));

    const TextureFormat upload = GetUploadFormat(api, format);
    const bool decompress = NeedsSoftwareDecompression(api, format);
    const GLTextureFormatDesc& uploadDesc = tables.textureFormats[upload];
    const bool sRGB = IsSRGB(colorSpace);
    const GLenum internal = sRGB ? uploadDesc.internalFormatSRGB : uploadDesc.internalFormat;
    // The returned count can be smaller than the one passed in, and the loop below must use it:
    // immutable storage has no room for the trimmed levels, and GL raises an error on writing one.
    if (caps.gles.hasTextureStorage && (uploadDesc.flags & 4) != 0)
        mipCount = AllocateTextureStorage(api, dimension, internal, width, height, depth, mipCount);

    UploadMode mode = kUploadDirect;
    std::vector<std::uint8_t> scratch;
    if (decompress || upload != format)
    {
        mode = decompress ? kUploadDecompress : kUploadConvert;
        const int minimum = decompress ? std::max(GetMinimumCompressedSize(format), 1) : 1;
        // Sized once for level 0 and reused, as later levels are never larger. The minimum matters
        // for small compressed textures, where the decoder writes a whole block even if the level
        // is smaller.
        scratch.resize(GetMipLevelSize(std::max(width, minimum), std::max(height, minimum), upload) *
                       std::max(depth, 1));
    }

    const int faces = dimension == 4 ? 6 : 1;
    std::uint64_t uploaded = 0;
    bool reported = false;
    for (int face = 0; face < faces; ++face)
    {
        // The six cube face targets are consecutive enum values, ordered +X, -X, +Y, -Y, +Z, -Z;
        // the source faces must follow that order.
        const GLenum target = dimension == 4 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                             : tables.GetTextureTarget(dimension);
        // Restarting from the stride, instead of running on from the last level, keeps later faces
        // aligned when storage has trimmed the mip count.
        const std::uint8_t* source = data + face * faceStride;
        for (int level = 0; level < mipCount; ++level)
        {
            // Shifting alone would reach zero on the short side: an 8x2 texture at level 2 gives 2
            // and 0, and the clamp makes that 2x1.
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = std::max(1, depth >> level);
            const std::uint8_t* pixels = source;
            if (mode == kUploadConvert)
            {
                ConvertTextureData(format, upload, w, h, d, source, scratch.data());
                pixels = scratch.data();
            }
            else if (mode == kUploadDecompress)
            {
                const std::uint64_t sourceSlice = GetMipLevelSize(w, h, format);
                const std::uint64_t uploadSlice = GetMipLevelSize(w, h, upload);
                // Slices must be decoded in ascending order. A 2x2 slice decoded as 4x4 writes 64
                // bytes while slices lie 16 apart, so the spill reaches into the following slices,
                // which then overwrite it.
                for (int slice = 0; slice < d; ++slice)
                    DecodeLevelOrFill(format, w, h, source + slice * sourceSlice,
                                      scratch.data() + slice * uploadSlice, reported);
                pixels = scratch.data();
            }
            const std::uint64_t levelBytes = GetMipLevelSize(w, h, upload) * d;
            api.SpecifyTextureLevel(dimension, target, upload, sRGB, level, 0, 0, w, h, d, levelBytes, pixels);
            uploaded += levelBytes;
            // Advances by the source format's size, not by levelBytes. A 4x4 DXT1 level takes 8
            // bytes here but 64 once decoded to RGBA32.
            source += GetMipLevelSize(w, h, format) * d;
        }
    }
    return uploaded;
}

// Handles one rectangle of one level of a 2D texture. It makes the same format choice as
// UploadTextureLevels, so the data matches the format the texture was created with.
void UploadTextureSubImage(GLApiLayer& api, DeviceStateGLES& state, GLuint name, TextureFormat format,
                           const std::uint8_t* data, int mipLevel, int x, int y, int width, int height,
                           int colorSpace)
{
    if (format < 0 || format >= kTexFormatCount)
        return;
    const TextureFormat upload = GetUploadFormat(api, format);
    const bool sRGB = IsSRGB(colorSpace);
    BindTextureUnit(state, 0, name, 2, kSamplerTextureOwn);
    if (upload == format)
    {
        api.UpdateTextureRegion(name, 2, mipLevel, format, sRGB, x, y, width, height,
                                GetMipLevelSize(width, height, format), data);
        return;
    }
    std::vector<std::uint8_t> converted(GetMipLevelSize(width, height, upload));
    // A compressed format reaches this point only if the device lacks it, since GetUploadFormat
    // replaces no other compressed ones. That makes NeedsSoftwareDecompression, with its warning,
    // unnecessary here.
    if (IsCompressedTextureFormat(format))
    {
        bool reported = false;
        const int minimum = std::max(GetMinimumCompressedSize(format), 1);
        // Enlarged because the decoder writes whole blocks, even for a rectangle smaller than one.
        // The size passed to GL below is still that of the rectangle alone.
        converted.resize(GetMipLevelSize(std::max(width, minimum), std::max(height, minimum), upload));
        DecodeLevelOrFill(format, width, height, data, converted.data(), reported);
    }
    else
    {
        ConvertTextureData(format, upload, width, height, 1, data, converted.data());
    }
    api.UpdateTextureRegion(name, 2, mipLevel, upload, sRGB, x, y, width, height,
                            GetMipLevelSize(width, height, upload), converted.data());
}

// Works on whatever texture is bound to the target, so bind first. Returns the number of levels
// the caller may fill.
int AllocateTextureStorage(GLApiLayer& api, int dimension, GLenum internalFormat, int width, int height,
                           int depth, int mipCount)
{
    if (mipCount > 1)
    {
        const int minimum = GetMinimumMipSize(dimension, internalFormat);
        const int levelsOfMinimum = CalculateMipMapCount(minimum, minimum, 1);
        // Drops the levels below the format's minimum edge. A 256x256 ETC2 texture has 9 levels
        // and a minimum of 4, which spans 3 levels (4, 2, 1), so 9 - 3 + 1 = 7 remain, ending at
        // 4x4. The count is taken from the end, so it presumes a chain running down to 1x1.
        mipCount = mipCount < levelsOfMinimum ? 1 : mipCount - levelsOfMinimum + 1;
    }
    const GLFunctions& gl = api.Functions();
    const GLenum target = api.Tables().GetTextureTarget(dimension);
    GLint immutable = 0;
    if (gl.GetTexParameteriv != nullptr)
        gl.GetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // GL allows storage to be defined only once per texture, and a second TexStorage call is an
    // error. A repeated upload therefore keeps the existing storage and only gets the level count.
    if (immutable != 0)
        return mipCount;
    if (dimension == 3)
        gl.TexStorage3D(target, mipCount, internalFormat, width, height, depth);
    else
        gl.TexStorage2D(target, mipCount, internalFormat, width, height);
    // Limits sampling to the levels that exist: with 7 levels the highest index is 6.
    if (api.Caps().hasTextureMaxLevel)
        gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    return mipCount;
}

void AllocateRenderTextureImage(GLApiLayer& api, int dimension, GLenum internalFormat, int width, int height,
                                int depth, bool withMips, int samples)
{
    const DeviceCaps& caps = api.Caps();
    const int mipCount = withMips ? CalculateMipMapCount(width, height, std::max(depth, 1)) : 1;
    if (caps.gles.hasTextureStorage && CanUseTextureStorage(api, internalFormat))
    {
        // Storage covers the mip levels too, so this path returns without generating any.
        AllocateTextureStorage(api, dimension, internalFormat, width, height, depth, mipCount);
        return;
    }
    const GLFunctions& gl = api.Functions();
    const GLenum type = GetGLPixelType(api, internalFormat);
    GLenum base = GetGLBaseFormat(internalFormat);
    GLenum upload = GetGLUploadInternalFormat(api, internalFormat);
    // In swizzle mode 1 BGRA stays BGRA on the GL side, overriding the GL_RGBA that
    // GetGLUploadInternalFormat may have chosen.
    if (internalFormat == GL_BGRA8_EXT && caps.gles.textureSwizzleMode == 1)
    {
        base = GL_BGRA_EXT;
        upload = caps.gles.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT;
    }
    const GLenum target = api.Tables().GetTextureTarget(dimension);
    if (dimension == 4)
    {
        // Null data reserves memory and leaves the contents undefined. TexImage2D takes one face
        // at a time, so each needs its own call.
        for (int face = 0; face < 6; ++face)
            gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(upload), width, height, 0,
                          base, type, nullptr);
    }
    else if (dimension == 3)
    {
        if (gl.TexImage3D != nullptr)
            gl.TexImage3D(target, 0, static_cast<GLint>(upload), width, height, depth, 0, base, type, nullptr);
    }
    else if (samples > 1 && caps.gles.hasMultisampleTextures && gl.TexStorage2DMultisample != nullptr)
    {
        // Uses the multisample target directly instead of the one looked up above. GL_TRUE asks
        // for the same sample positions in every texel.
        gl.TexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, upload, width, height, GL_TRUE);
    }
    else
    {
        gl.TexImage2D(target, 0, static_cast<GLint>(upload), width, height, 0, base, type, nullptr);
    }
    // Has to follow the allocation, because GL derives the sizes and formats of the smaller levels
    // from level 0.
    if (withMips)
        gl.GenerateMipmap(target);
}
