// Textures on the GLES device: the per-ID record, the unit binding cache,
// memory-barrier bookkeeping, the format choice for uploads and the upload
// paths themselves. Shared by the texture .cpp files and the tests.
// Used by the thread that owns the device; no locks.
#pragma once

#include "Runtime/GfxDevice/GLES/Internal/GLIncludes.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

class GLApiLayer;
struct DeviceStateGLES;
struct TextureDecompressorGLES;

// The native handle of a texture ID on this device.
struct GLTextureRecord
{
    GLuint name = 0;
    // Device serial of the last shader write into the texture; 0 never.
    std::uint64_t lastWriteSerial = 0;
    // 2 two-dimensional, 3 three-dimensional, 4 cube.
    std::int32_t dimension = 2;
};

// Sampler kinds of BindTextureUnit.
enum
{
    kSamplerPointClamp = 0,
    kSamplerBilinearClamp = 1,
    kSamplerPointRepeat = 2,
    kSamplerBilinearRepeat = 3,
    kSamplerTextureOwn = 4,
};

// Barrier kinds (indices of kGLBarrierBits).
enum
{
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierFramebuffer = 9,
    kBarrierKindCount = 13,
};

// Makes a GL texture of a dimension current on a unit with a sampler kind,
// through the device state's unit cache.
void BindTextureUnit(DeviceStateGLES& state, int unit, GLuint name, int dimension, int samplerKind);

// Barrier bookkeeping: a barrier of a kind is owed for a resource when the
// kind was last issued before the resource's last write.
void IssueBarrierIfNeeded(DeviceStateGLES& state, std::uint64_t lastWriteSerial, int kind);
void OweBarrierIfNeeded(DeviceStateGLES& state, std::uint64_t lastWriteSerial, int kind);
void FlushPendingBarriers(DeviceStateGLES& state);

// The CPU block decoder the upload falls back on; null: none.
const TextureDecompressorGLES* GetTextureDecompressorGLES();

// Formats.
TextureFormat GetUploadFormat(const GLApiLayer& api, TextureFormat format);
// Prints the fall-back warning when it answers true.
bool NeedsSoftwareDecompression(const GLApiLayer& api, TextureFormat format);
// Converts `slices` images of width x height between uncompressed formats.
void ConvertTextureData(TextureFormat sourceFormat, TextureFormat destinationFormat, int width,
                        int height, int slices, const void* source, void* destination);
// Side in pixels of the smallest level a texture of that internal format
// may have.
int GetMinimumMipSize(int dimension, GLenum internalFormat);
bool CanUseTextureStorage(const GLApiLayer& api, GLenum internalFormat);
GLenum GetGLPixelType(const GLApiLayer& api, GLenum internalFormat);
GLenum GetGLBaseFormat(GLenum internalFormat);
GLenum GetGLUploadInternalFormat(const GLApiLayer& api, GLenum internalFormat);
bool IsFloatGLFormat(GLenum internalFormat);
bool IsIntegerGLFormat(GLenum internalFormat);
// Colour channels and alpha of a base format; false for formats it does not know.
bool GetGLFormatChannels(GLenum baseFormat, int& channels, bool& hasAlpha);

// Uploads every level (and face) of a texture; answers the bytes uploaded.
std::uint64_t UploadTextureLevels(GLApiLayer& api, DeviceStateGLES& state, GLuint name, int dimension,
                                  TextureFormat format, const std::uint8_t* data,
                                  std::size_t faceStride, int width, int height, int depth,
                                  int mipCount, int colorSpace);
void UploadTextureSubImage(GLApiLayer& api, DeviceStateGLES& state, GLuint name, TextureFormat format,
                           const std::uint8_t* data, int mipLevel, int x, int y, int width, int height,
                           int colorSpace);
// On the texture bound to the active unit; answers the levels allocated.
int AllocateTextureStorage(GLApiLayer& api, int dimension, GLenum internalFormat, int width, int height,
                           int depth, int mipCount);
void AllocateRenderTextureImage(GLApiLayer& api, int dimension, GLenum internalFormat, int width,
                                int height, int depth, bool withMips, int samples);
