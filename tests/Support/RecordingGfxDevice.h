// A graphics device for tests of the layers above the device: it draws
// nothing and records the texture calls (IDs handed out and freed, sampler
// settings, 2D uploads, deletions, names, released shared data) for the test
// to inspect. Install it with SetGfxDevice and SetRealGfxDevice; the texture
// capabilities the uploads read are set with SetTextureCaps.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Textures/Images/Image.h"
#include "tests/Support/CountingGfxDevice.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct RecordedTextureParams
{
    TextureID texture;
    int dimension;
    int filter;
    int wrap;
    int anisotropy;
    float mipBias;
    bool hasMips;
    int colorSpace;
};

struct RecordedReadback
{
    int x, y, width, height, destinationX, destinationY;
    bool operator==(const RecordedReadback&) const = default;
};

struct RecordedTextureUpload
{
    TextureID texture;
    int dimension;
    // The bytes handed over (empty when recordUploadPixels is off).
    std::vector<std::uint8_t> pixels;
    std::size_t dataSize;
    int width;
    int height;
    int format;
    int mipCount;
    std::uint32_t uploadFlags;
    int usageMode;
    int colorSpace;
};

struct RecordedCubeUpload
{
    TextureID texture;
    std::size_t dataSize;
    std::size_t faceDataSize;
    int size;
    int format;
    int mipCount;
    std::uint32_t uploadFlags;
    int colorSpace;
};

struct RecordedVolumeUpload
{
    TextureID texture;
    std::vector<std::uint8_t> pixels;
    int width, height, depth, format, mipCount;
    std::uint32_t uploadFlags;
};

class RecordingGfxDevice : public CountingDevice
{
public:
    std::vector<RecordedTextureParams> textureParams;
    std::vector<TextureID> freedTextureIDs;
    std::vector<RecordedTextureUpload> textureUploads;
    std::vector<TextureID> deletedTextures;
    std::vector<std::string> textureNames;
    int releasedSharedTextureData = 0;
    bool recordUploadPixels = true;

    // The capabilities 2D uploads read: non-power-of-two level (0 none,
    // 1 restricted, 2 full), whether restricted support leaves out compressed
    // formats, and the largest side.
    static void SetTextureCaps(int npotSupport, bool restrictedExcludesCompressed,
                               int maxTextureSize)
    {
        DeviceCaps& caps = GetDeviceCaps();
        caps.npotSupport = npotSupport;
        caps.npotRestrictedExcludesCompressed = restrictedExcludesCompressed;
        caps.maxTextureSize = maxTextureSize;
    }

    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                         std::size_t dataSize, int width, int height, int format, int mipCount,
                         std::uint32_t uploadFlags, int usageMode, int colorSpace) override
    {
        RecordedTextureUpload upload{texture, dimension, {}, dataSize, width, height, format,
                                     mipCount, uploadFlags, usageMode, colorSpace};
        if (recordUploadPixels)
            upload.pixels.assign(data, data + dataSize);
        textureUploads.push_back(std::move(upload));
    }
    std::vector<RecordedCubeUpload> cubeUploads;
    void UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                           std::size_t faceDataSize, int size, int format, int mipCount,
                           std::uint32_t uploadFlags, int colorSpace) override
    {
        cubeUploads.push_back(
            {texture, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace});
    }
    std::vector<RecordedVolumeUpload> volumeUploads;
    void UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                         int width, int height, int depth, int format, int mipCount,
                         std::uint32_t uploadFlags) override
    {
        RecordedVolumeUpload upload{texture, {}, width, height, depth, format, mipCount, uploadFlags};
        if (data != nullptr)
            upload.pixels.assign(data, data + dataSize);
        volumeUploads.push_back(std::move(upload));
    }
    void DeleteTexture(TextureID texture) override { deletedTextures.push_back(texture); }
    void SetTextureName(TextureID, const char* name) override { textureNames.emplace_back(name); }
    void ReleaseSharedTextureData(ThreadSharedObject* data) override
    {
        ++releasedSharedTextureData;
        GfxDevice::ReleaseSharedTextureData(data);
    }

    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                          float mipBias, bool hasMips, int colorSpace) override
    {
        textureParams.push_back(
            {texture, dimension, filter, wrap, anisotropy, mipBias, hasMips, colorSpace});
    }
    void FreeTextureID(TextureID texture) override { freedTextureIDs.push_back(texture); }

    // Read-backs asked for; each fills the destination rectangle's bytes of
    // row r with readbackFirstRow + r, so a test sees which rows landed where.
    std::vector<RecordedReadback> readbacks;
    std::uint8_t readbackFirstRow = 1;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY) override
    {
        readbacks.push_back({x, y, width, height, destinationX, destinationY});
        // Texture levels are tightly packed rows.
        const int pixelBytes = image.GetRowBytes() / image.GetWidth();
        for (int row = 0; row < height; ++row)
        {
            std::uint8_t* bytes = image.GetRowPtr(destinationY + row) + destinationX * pixelBytes;
            std::fill(bytes, bytes + width * pixelBytes, std::uint8_t(readbackFirstRow + row));
        }
        return true;
    }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};
