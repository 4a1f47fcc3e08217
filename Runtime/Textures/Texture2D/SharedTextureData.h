// SharedTextureData: the pixel block of a 2D texture or cubemap (images one
// after another, each with its mip levels largest first), counted so that the
// render thread can keep reading a block the main thread has replaced. The
// main thread writes only a block whose count is 1 (Texture2D copies on
// write); the device drops its references with ReleaseSharedTextureData.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstdint>

class ImageReference;

class SharedTextureData : public ThreadSharedObject
{
public:
    // The object itself lives under the "Texture" label (release it with
    // kMemTexture); its pixels under pixelLabel. Pixels hold imageCount x
    // completeImageSize bytes plus GetTextureDataPadding, filled with 0xCD
    // when initialize is set (else zeroed). The caller has checked that the
    // size fits (DoesTextureDataSizeFit). Null when memory is refused.
    static SharedTextureData* Create(MemoryLabel pixelLabel, int width, int height,
                                     TextureFormat format, int completeImageSize, int imageCount,
                                     int mipCount, bool initialize);
    // A private copy of every byte and size field (count 1).
    static SharedTextureData* Clone(const SharedTextureData& source);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    // Levels whose bytes really are in each image: the mip count, but never
    // more than the data size's full chain (a record may claim one level
    // more than the data holds when its GL size is larger).
    int GetStoredLevelCount() const;

    std::uint8_t* GetData() { return m_Pixels; }
    const std::uint8_t* GetData() const { return m_Pixels; }
    // Bytes of the pixel array, padding included.
    std::size_t GetDataSize() const { return m_PixelBytes; }
    // Start of image i, level m (no range check beyond the caller's).
    std::uint8_t* GetLevelData(int image, int level);
    const std::uint8_t* GetLevelData(int image, int level) const;

    // A view of image i, level m; false when empty or compressed.
    bool GetImageReference(ImageReference& image, int imageIndex, int mipLevel) const;
    // Copies image i into the target, from the source level nearest its
    // size: scaled bilinearly with scale, else top-left aligned with the
    // edges repeated. Compressed sources are decoded first (PVRTC only);
    // false when they cannot be.
    bool ExtractImage(const ImageReference& target, bool scale, int imageIndex) const;
    // Fills target image i, level j from the source: compressed blocks copied
    // into a padded block grid when padded and the target is compressed,
    // else through ExtractImage. A level that cannot be decoded is zeroed.
    static void CopyLevelInto(const SharedTextureData& source, SharedTextureData& target,
                              int image, int level, bool padded, bool scale);

private:
    explicit SharedTextureData(MemoryLabel pixelLabel) : m_PixelLabel(pixelLabel) {}
    ~SharedTextureData() override;
    // Allocates the pixel array uninitialised; false when refused.
    bool AllocatePixels(std::size_t bytes);
    static SharedTextureData* Allocate(MemoryLabel pixelLabel, std::size_t bytes);
    static void CopyCompressedBlocksInto(const SharedTextureData& source,
                                         SharedTextureData& target, int image, int level);
    bool DecodeLevel(int imageIndex, int level, int width, int height,
                     std::uint8_t* rgba32) const;

    // Owned, 16-aligned, under m_PixelLabel.
    std::uint8_t* m_Pixels = nullptr;
    std::size_t m_PixelBytes = 0;
    MemoryLabel m_PixelLabel;
    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    TextureFormat m_Format = kTexFormatNone;
    std::int32_t m_CompleteImageSize = 0;
    std::int32_t m_ImageCount = 0;
    std::int32_t m_MipCount = 0;
};

// The source level whose size is nearest above the target's: with P(x) the
// log2 of the next power of two at or above x, max(P(sw) - P(tw),
// P(sh) - P(th), 0).
int ChooseSourceMipLevel(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
