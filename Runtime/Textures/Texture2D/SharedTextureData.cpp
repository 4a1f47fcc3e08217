/*
 * Builds counted pixel blocks, copies them and reads levels back out of them. Create and Clone
 * both go through Allocate, which makes the object first and its pixel array second, and then fill
 * in the size fields that the readers depend on. A read picks the source level nearest the wanted
 * size, limits it to the levels stored, and either views the pixels directly or decodes them into
 * a temporary image before blitting. CopyLevelInto fills one level of another block, moving
 * compressed blocks as they are when padding is asked and going through ExtractImage otherwise.
 */
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Images/PVRTCDecompression.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Smallest exponent whose power of two reaches the value: 5 and 8 both give 3, while 1 and 0 give
// 0.
int CeilLog2(int value)
{
    int log = 0;
    // The cap at 31 keeps the shift defined; a negative value turns huge as unsigned and stops
    // there.
    while (log < 31 && (1u << log) < static_cast<std::uint32_t>(value))
        ++log;
    return log;
}

// Relies on the PVRTC formats having consecutive values between these two.
bool IsPVRTCFormat(TextureFormat format)
{
    return format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
}

// Size of the level as whole 4 x 4 blocks, partial blocks rounded up: 10 x 5 takes 3 x 2 blocks.
std::size_t BlockGridBytes(TextureFormat format, int width, int height)
{
    return std::size_t(GetPaddedCopyBlockBytes(format)) * std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4);
}

// Copies or converts the source into the target: scaled bilinearly, or
// top-left aligned with the last column and row repeated over the rest.
void BlitLevel(const ImageReference& target, const ImageReference& source, bool scale)
{
    if (scale)
    {
        BlitImage(target, source, 2);
        return;
    }
    BlitImage(target, source, 0);
    // Only the area both images cover holds source pixels, so a 6 x 6 source in an 8 x 8 target is
    // padded from column 6 and row 6.
    PadImageEdges(target, std::min(source.GetWidth(), target.GetWidth()),
                  std::min(source.GetHeight(), target.GetHeight()));
}
} // namespace

// For 256 x 64 into 60 x 60 the width asks for 8 - 6 = 2 and the height for 6 - 6 = 0, so level 2
// wins. The result is not limited to the levels that exist; callers clamp it with
// GetStoredLevelCount.
int ChooseSourceMipLevel(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    const int byWidth = CeilLog2(sourceWidth) - CeilLog2(targetWidth);
    const int byHeight = CeilLog2(sourceHeight) - CeilLog2(targetHeight);
    return std::max({byWidth, byHeight, 0});
}

// The object is built by placement new in MemoryAllocate memory, so it must go back through
// Release with kMemTexture, not through delete.
SharedTextureData* SharedTextureData::Allocate(MemoryLabel pixelLabel, std::size_t bytes)
{
    void* memory = MemoryAllocate(sizeof(SharedTextureData), kMemTexture,
                                  alignof(SharedTextureData), __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    SharedTextureData* data = ::new (memory) SharedTextureData(pixelLabel);
    if (!data->AllocatePixels(bytes))
    {
        // m_Pixels is still null here, so the destructor has no pixel array to free.
        data->Release(kMemTexture);
        return nullptr;
    }
    return data;
}

// Zero bytes count as success and leave m_Pixels null. The size is stored only after the
// allocation worked, so a non-zero m_PixelBytes implies a valid pointer.
bool SharedTextureData::AllocatePixels(std::size_t bytes)
{
    if (bytes == 0)
        return true;
    m_Pixels = static_cast<std::uint8_t*>(MemoryAllocate(bytes, m_PixelLabel, 16, __FILE__, __LINE__));
    if (m_Pixels == nullptr)
        return false;
    m_PixelBytes = bytes;
    return true;
}

// Frees the pixels under the label they were allocated with, which may differ from the object's
// own.
SharedTextureData::~SharedTextureData()
{
    if (m_Pixels != nullptr)
        MemoryFree(m_Pixels, m_PixelLabel);
}

SharedTextureData* SharedTextureData::Create(MemoryLabel pixelLabel, int width, int height,
                                             TextureFormat format, int completeImageSize,
                                             int imageCount, int mipCount, bool initialize)
{
    // Negative counts become 0 before the conversion to size_t, where they would turn huge. The
    // padding is added once after the last image, not once per image.
    const std::size_t bytes = std::size_t(std::max(imageCount, 0)) *
                                  std::size_t(std::max(completeImageSize, 0)) +
                              std::size_t(GetTextureDataPadding(format));
    SharedTextureData* data = Allocate(pixelLabel, bytes);
    if (data == nullptr)
        return nullptr;
    data->m_Width = width;
    data->m_Height = height;
    data->m_Format = format;
    data->m_CompleteImageSize = completeImageSize;
    data->m_ImageCount = imageCount;
    data->m_MipCount = mipCount;
    // AllocatePixels leaves the array uninitialised, so either fill has to cover every byte,
    // padding included.
    if (bytes != 0)
        std::memset(data->m_Pixels, initialize ? 0xCD : 0, bytes);
    return data;
}

SharedTextureData* SharedTextureData::Clone(const SharedTextureData& source)
{
    SharedTextureData* data = Allocate(source.m_PixelLabel, source.m_PixelBytes);
    if (data == nullptr)
        return nullptr;
    // With no bytes both pointers are null, and memcpy must not be given those.
    if (source.m_PixelBytes != 0)
        std::memcpy(data->m_Pixels, source.m_Pixels, source.m_PixelBytes);
    data->m_Width = source.m_Width;
    data->m_Height = source.m_Height;
    data->m_Format = source.m_Format;
    data->m_CompleteImageSize = source.m_CompleteImageSize;
    data->m_ImageCount = source.m_ImageCount;
    data->m_MipCount = source.m_MipCount;
    return data;
}

int SharedTextureData::GetStoredLevelCount() const
{
    // Halving 100 x 100 down to 1 gives 7 levels, while a 128 x 128 GL size gives 8; a mip count
    // of 8 is cut to 7 here.
    return std::max(1, std::min(m_MipCount, CalculateMipMapCount(m_Width, m_Height, 1)));
}

// Images lie m_CompleteImageSize bytes apart, and the level offset counts from the start of its
// own image.
std::uint8_t* SharedTextureData::GetLevelData(int image, int level)
{
    return m_Pixels + std::size_t(image) * std::size_t(m_CompleteImageSize) +
           GetMipLevelOffset(m_Width, m_Height, m_Format, level);
}

const std::uint8_t* SharedTextureData::GetLevelData(int image, int level) const
{
    // Dropping const is sound because the other overload only computes an address, and the result
    // is const again.
    return const_cast<SharedTextureData*>(this)->GetLevelData(image, level);
}

// The view points into this block and copies nothing, so it is valid only while the block lives.
// It is writable even from a const block; Texture2D::GetPixelsFromShared therefore unshares first.
bool SharedTextureData::GetImageReference(ImageReference& image, int imageIndex,
                                          int mipLevel) const
{
    if (m_Pixels == nullptr || IsCompressedTextureFormat(m_Format) || imageIndex < 0 ||
        imageIndex >= m_ImageCount || mipLevel < 0 || mipLevel >= GetStoredLevelCount())
        return false;
    // The short side stops at 1 while the long one still shrinks: 8 x 2 at level 2 is 2 x 1.
    const int width = std::max(1, m_Width >> mipLevel);
    const int height = std::max(1, m_Height >> mipLevel);
    image = ImageReference(width, height, int(GetBytesFromWidthAndFormat(width, m_Format)),
                           m_Format, const_cast<std::uint8_t*>(GetLevelData(imageIndex, mipLevel)));
    return true;
}

bool SharedTextureData::DecodeLevel(int imageIndex, int level, int width, int height,
                                    std::uint8_t* rgba32) const
{
    // PVRTC is the one block family with a CPU decoder; the others cannot be
    // turned back into pixels here.
    if (!IsPVRTCFormat(m_Format))
        return false;
    return DecompressPVRTC(m_Format, width, height, GetLevelData(imageIndex, level), width,
                           reinterpret_cast<ColorRGBA32*>(rgba32)) != 0;
}

bool SharedTextureData::ExtractImage(const ImageReference& target, bool scale,
                                     int imageIndex) const
{
    if (!target.HasData() || m_Width <= 0 || m_Height <= 0 || imageIndex < 0 ||
        imageIndex >= m_ImageCount || m_Pixels == nullptr)
        return false;
    // A 256 x 256 source with a single level and a 32 x 32 target asks for level 3 and is clamped
    // to level 0, so the full image is read.
    const int level = std::min(
        ChooseSourceMipLevel(m_Width, m_Height, target.GetWidth(), target.GetHeight()),
        GetStoredLevelCount() - 1);
    const int width = std::max(1, m_Width >> level);
    const int height = std::max(1, m_Height >> level);

    if (!IsCompressedTextureFormat(m_Format))
    {
        if (!IsImageFormat(m_Format))
            return false;
        const ImageReference source(width, height, int(GetBytesFromWidthAndFormat(width, m_Format)),
                                    m_Format,
                                    const_cast<std::uint8_t*>(GetLevelData(imageIndex, level)));
        BlitLevel(target, source, scale);
        return true;
    }

    // Decoding works on whole 4 x 4 blocks, so a 10 x 6 level needs a 12 x 8 buffer.
    Image decoded((width + 3) & ~3, (height + 3) & ~3, kTexFormatRGBA32);
    if (!decoded.HasData() ||
        !DecodeLevel(imageIndex, level, decoded.GetWidth(), decoded.GetHeight(),
                     decoded.GetImageData()))
        return false;
    // Cuts the decoded image back to the level's real size, so the filler texels of the last
    // blocks neither blend into the scaling nor get repeated as edges.
    BlitLevel(target, GetSubImage(decoded, 0, 0, width, height), scale);
    return true;
}

// Out-of-range images or levels return without touching the target.
void SharedTextureData::CopyLevelInto(const SharedTextureData& source, SharedTextureData& target,
                                      int image, int level, bool padded, bool scale)
{
    if (source.m_Width <= 0 || source.m_Height <= 0 || image < 0 || level < 0 ||
        image >= target.m_ImageCount || level >= target.m_MipCount)
        return;
    // Blocks are moved without decoding, which also serves formats that have no CPU decoder but
    // needs the same format on both sides.
    if (padded && IsCompressedTextureFormat(target.m_Format))
    {
        CopyCompressedBlocksInto(source, target, image, level);
        return;
    }
    const int width = std::max(1, target.m_Width >> level);
    const int height = std::max(1, target.m_Height >> level);
    std::uint8_t* levelData = target.GetLevelData(image, level);
    const ImageReference view(width, height, int(GetBytesFromWidthAndFormat(width, target.m_Format)),
                              target.m_Format, levelData);
    // A level nothing can decode is left defined: zeroes, not the fill pattern.
    if (!source.ExtractImage(view, scale, image))
        std::memset(levelData, 0, std::size_t(GetMipLevelSize(width, height, target.m_Format)));
}

void SharedTextureData::CopyCompressedBlocksInto(const SharedTextureData& source,
                                                 SharedTextureData& target, int image, int level)
{
    const TextureFormat format = target.m_Format;
    const int targetWidth = std::max(1, target.m_Width >> level);
    const int targetHeight = std::max(1, target.m_Height >> level);
    std::uint8_t* targetData = target.GetLevelData(image, level);
    const std::size_t targetBytes = std::size_t(GetMipLevelSize(targetWidth, targetHeight, format));
    // Cleared first, so that each early return below leaves a defined level.
    std::memset(targetData, 0, targetBytes);
    if (source.m_Format != format || image >= source.m_ImageCount)
        return;

    const int sourceLevel =
        std::min(ChooseSourceMipLevel(source.m_Width, source.m_Height, targetWidth, targetHeight),
                 source.GetStoredLevelCount() - 1);
    const int sourceWidth = std::max(1, source.m_Width >> sourceLevel);
    const int sourceHeight = std::max(1, source.m_Height >> sourceLevel);
    // Blocks can be padded but not shrunk. A source with too few levels can still be larger after
    // the clamp, such as 64 x 64 with one level for a 32 x 32 target.
    if (sourceWidth > targetWidth || sourceHeight > targetHeight)
        return;
    const std::uint8_t* sourceData = source.GetLevelData(image, sourceLevel);
    // Bytes from the level's start to the end of the whole array, which bounds the read.
    const std::size_t sourceEnd = source.m_PixelBytes - std::size_t(sourceData - source.GetData());
    const std::size_t sourceBytes =
        std::min<std::size_t>(GetMipLevelSize(sourceWidth, sourceHeight, format), sourceEnd);

    // Levels whose stored size is not a whole block grid (the ETC and EAC
    // rules, PVRTC, ASTC) go through grids of their own, so the copy never
    // reads or writes past either level.
    const std::size_t sourceGrid = BlockGridBytes(format, sourceWidth, sourceHeight);
    const std::size_t targetGrid = BlockGridBytes(format, targetWidth, targetHeight);
    // A direct copy needs both levels to hold at least their full block grid.
    if (sourceGrid <= sourceBytes && targetGrid <= targetBytes)
    {
        CopyCompressedImagePadded(format, sourceData, sourceWidth, sourceHeight, targetData,
                                  targetWidth, targetHeight, true);
        return;
    }
    // Grid bytes the source level does not have stay zero.
    std::vector<std::uint8_t> sourceBlocks(sourceGrid, 0);
    std::memcpy(sourceBlocks.data(), sourceData, std::min(sourceGrid, sourceBytes));
    std::vector<std::uint8_t> targetBlocks(targetGrid, 0);
    CopyCompressedImagePadded(format, sourceBlocks.data(), sourceWidth, sourceHeight,
                              targetBlocks.data(), targetWidth, targetHeight, true);
    // Writes no more than the level holds; bytes beyond the grid keep the zeroes from above.
    std::memcpy(targetData, targetBlocks.data(), std::min(targetGrid, targetBytes));
}
