// The Texture2D serialized form (node version 2) through every transfer kind,
// and the rebuild of the data block after a read. Records come from
// downloaded bundles too: a record whose sizes disagree with each other or
// with its stored byte count is refused and leaves an empty texture.
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/Texture2D/Internal/Texture2DInternal.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <type_traits>

namespace
{
// Size fields a tool shows but does not edit.
constexpr TransferMetaFlags kMetaFlagSizeInfo = 0x10;

// Rounds up, so 600 gives 1024 and 512 stays 512; zero and negative values give 1. The limit of 1
// << 30 stops the loop before a further shift would overflow int.
int NextPowerOfTwoAtLeast(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// False, with the reason in problem, when the record cannot be a texture.
bool CheckImageRecord(int width, int height, TextureFormat format, int mipCount, int imageCount,
                      int completeImageSize, std::uint32_t storedBytes, char* problem,
                      std::size_t problemSize)
{
    // Bounding the sides first keeps the later rounding and level arithmetic within small numbers.
    if (width < 0 || height < 0 || width > kMaxTextureSide || height > kMaxTextureSide)
    {
        std::snprintf(problem, problemSize, "size %d x %d is out of range", width, height);
        return false;
    }
    // Must come before the casts below, where a negative int would turn into a huge unsigned
    // value.
    if (imageCount < 0 || completeImageSize < 0)
    {
        std::snprintf(problem, problemSize, "image count %d or image size %d is negative",
                      imageCount, completeImageSize);
        return false;
    }
    // The product is formed in 64 bits, where two non-negative ints cannot overflow. The size
    // limit is then tested with the format's padding added on top of the pixels.
    const std::uint64_t total = std::uint64_t(imageCount) * std::uint64_t(completeImageSize);
    if (!DoesTextureDataSizeFit(total + std::uint64_t(GetTextureDataPadding(format))))
    {
        std::snprintf(problem, problemSize, "%d images of %d bytes do not fit", imageCount,
                      completeImageSize);
        return false;
    }
    // The match has to be exact: 6 images of 1000 bytes need a stored count of 6000, no more and
    // no less.
    if (storedBytes != total)
    {
        std::snprintf(problem, problemSize, "%" PRIu32 " bytes of image data, expected %" PRIu64,
                      storedBytes, total);
        return false;
    }
    // No images, or images of zero bytes, make a valid empty record. The checks below concern only
    // records that carry pixels.
    if (total == 0)
        return true;
    if (!IsValidTextureFormat(format) || width == 0 || height == 0)
    {
        std::snprintf(problem, problemSize, "format %d at %d x %d cannot hold image data", format,
                      width, height);
        return false;
    }
    // The longest chain allowed is counted from sides rounded up to the format's alignment and
    // then to a power of two. With an alignment of 4, a side of 10 becomes 12 and then 16.
    const int alignment = GetTextureSizeAlignment(format);
    const int maxMipCount = CalculateMipMapCount(
        NextPowerOfTwoAtLeast((width + alignment - 1) / alignment * alignment),
        NextPowerOfTwoAtLeast((height + alignment - 1) / alignment * alignment), 1);
    if (mipCount < 1 || mipCount > maxMipCount)
    {
        std::snprintf(problem, problemSize, "mip count %d is out of range", mipCount);
        return false;
    }
    // The rounded sides can allow more levels than the real ones have, so the byte check counts
    // only levels that exist at the real size. The offset of the level after the last one equals
    // the bytes taken by all levels before it. An image larger than that is accepted; a smaller
    // one is refused.
    const int storedLevels = std::min(mipCount, CalculateMipMapCount(width, height, 1));
    const std::uint64_t needed = GetMipLevelOffset(width, height, format, storedLevels);
    if (std::uint64_t(completeImageSize) < needed)
    {
        std::snprintf(problem, problemSize, "image size %d is below the %" PRIu64
                      " bytes of its %d levels", completeImageSize, needed, storedLevels);
        return false;
    }
    return true;
}

// Swaps the pixels of a byte-swapped source in place by the format's word size.
void SwapPixelWords(std::uint8_t* pixels, std::size_t byteCount, TextureFormat format)
{
    // Zero means the format is left as it was read.
    std::size_t word = 0;
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
        word = 2;
    else if (format == kTexFormatARGBFloat)
        word = 4;
    if (word == 0)
        return;
    // Reverses the bytes of each whole word, and the bound leaves an incomplete word at the end
    // alone: 7 bytes in words of 2 swap three pairs and keep the last byte.
    for (std::size_t i = 0; i + word <= byteCount; i += word)
        std::reverse(pixels + i, pixels + i + word);
}
} // namespace

template <class TransferFunction> void Texture2D::TransferFields(TransferFunction& transfer)
{
    // A texture references no objects: the remapper has nothing to visit.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // Comes before both directions, so the record is read into or written from the block the
        // texture holds after unsharing.
        UnshareTextureData();
        transfer.SetVersion(2);
        // The direction is known at compile time, so each transfer kind gets just one of the two
        // record methods.
        if constexpr (TransferFunction::IsReading())
            ReadImageRecord(transfer);
        else
            WriteImageRecord(transfer);
    }
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(Texture2D, Texture)

// The sizes a record holds for the data block; the texture's own fields are
// transferred in place.
struct Texture2D::ImageRecord
{
    // These defaults are also what WriteImageRecord stores for a texture without a data block:
    // zero sizes, no images, one level and no bytes.
    int width = 0;
    int height = 0;
    int completeImageSize = 0;
    TextureFormat format = 0;
    int mipCount = 1;
    int imageCount = 0;
    std::uint32_t byteCount = 0;
};

// Reading and writing both go through here, which keeps the order of the fields the same on each
// side. Reordering or renaming a field changes the stored form.
template <class TransferFunction>
void Texture2D::TransferImageRecord(TransferFunction& transfer, ImageRecord& record)
{
    transfer.Transfer(record.width, "m_Width", kMetaFlagSizeInfo);
    transfer.Transfer(record.height, "m_Height", kMetaFlagSizeInfo);
    transfer.Transfer(record.completeImageSize, "m_CompleteImageSize", kMetaFlagSizeInfo);
    transfer.Transfer(record.format, "m_TextureFormat", kMetaFlagNotEditable);
    // Only ConvertingReader is asked about old versions; for every other transfer kind this stays
    // false and the mip count is transferred directly.
    bool versionOne = false;
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        versionOne = transfer.IsOldVersion(1);
    if (versionOne)
    {
        // Version 1 stored only whether there is a full chain.
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        // Works out the count the old form left out, from the width, height and format transferred
        // just above, so those must come first. Without a chain there is one level.
        record.mipCount = mipMap ? CalculateMipMapCount(GetGLSize(record.width, true, record.format),
                                                        GetGLSize(record.height, true, record.format), 1)
                                 : 1;
    }
    else
    {
        transfer.Transfer(record.mipCount, "m_MipCount", kMetaFlagSizeInfo);
    }
    // From here several values go straight into the texture's own fields, so they keep what was
    // read even when ReadImageRecord later refuses the record.
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kMetaFlagSizeInfo);
    transfer.Align();
    transfer.Transfer(record.imageCount, "m_ImageCount", kMetaFlagSizeInfo);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaFlagNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Transfers only the byte count. The bytes follow in a separate TransferTypelessData call,
    // made by the caller once it knows where they are to go.
    transfer.TransferTypelessDataSize("image data", record.byteCount, kMetaFlagNotEditable);
}

template <class TransferFunction> void Texture2D::WriteImageRecord(TransferFunction& transfer)
{
    ImageRecord record;
    const SharedTextureData* data = GetSharedData();
    if (data != nullptr)
    {
        record.width = data->GetWidth();
        record.height = data->GetHeight();
        record.completeImageSize = data->GetCompleteImageSize();
        record.format = data->GetFormat();
        record.mipCount = data->GetMipCount();
        record.imageCount = data->GetImageCount();
        // The same product that CheckImageRecord later expects as the stored byte count.
        record.byteCount = std::uint32_t(record.imageCount) * std::uint32_t(record.completeImageSize);
    }
    TransferImageRecord(transfer, record);
    // Without a block the count is still 0 from the defaults, so the null pointer goes with an
    // empty range.
    transfer.TransferTypelessData(record.byteCount, data != nullptr ? data->GetData() : nullptr);
}

// Reads the sizes first, checks them, and only then allocates a block and reads the pixels into
// it, so no allocation rests on unchecked numbers.
template <class TransferFunction> void Texture2D::ReadImageRecord(TransferFunction& transfer)
{
    ImageRecord record;
    TransferImageRecord(transfer, record);
    const int width = record.width;
    const int height = record.height;
    const int completeImageSize = record.completeImageSize;
    const TextureFormat format = record.format;
    const int mipCount = record.mipCount;
    const int imageCount = record.imageCount;
    const std::uint32_t byteCount = record.byteCount;

    // The old data goes before the new record is judged, so a refused record does not bring back
    // the previous texture.
    ReleaseDataAndDeviceTextures();
    char problem[128];
    SharedTextureData* data = nullptr;
    bool accepted = CheckImageRecord(width, height, format, mipCount, imageCount,
                                     completeImageSize, byteCount, problem, sizeof(problem));
    if (accepted)
    {
        data = SharedTextureData::Create(GetDataLabel(), width, height, format, completeImageSize,
                                         imageCount, mipCount, true);
        // A failed allocation is turned into a refusal, so it takes the same path as a bad record.
        if (data == nullptr)
        {
            std::snprintf(problem, sizeof(problem), "no memory for %" PRIu32 " bytes", byteCount);
            accepted = false;
        }
    }
    if (!accepted)
    {
        char message[192];
        std::snprintf(message, sizeof(message), "Texture2D data refused: %s", problem);
        ReportTextureError(*this, message);
        // The transfer is still told the record's byte count, but with no destination, as there is
        // no block to hold the pixels.
        transfer.TransferTypelessData(byteCount, nullptr);
        m_DataWidth = m_DataHeight = 0;
        m_GLWidth = m_GLHeight = 0;
        m_TextureFormat = -1;
        m_MipCount = 1;
        return;
    }

    m_DataWidth = width;
    m_DataHeight = height;
    m_TextureFormat = format;
    // Whether there is more than one level affects the size GetGLSize gives, so the mip count is
    // passed along with the side.
    m_GLWidth = GetGLSize(width, mipCount > 1, format);
    m_GLHeight = GetGLSize(height, mipCount > 1, format);
    m_MipCount = mipCount;
    SetData(data);
    // The lower limit of 1 avoids dividing by zero for an accepted empty record. A width of 256
    // gives 1 / 256 = 0.00390625.
    m_TexelSizeX = 1.0f / float(std::max(m_GLWidth, 1));
    m_TexelSizeY = 1.0f / float(std::max(m_GLHeight, 1));
    UpdatePOTFlag();
    // Reads straight into the new block. The count has been matched to image count times image
    // size, the same two values the block was created with.
    transfer.TransferTypelessData(byteCount, data->GetData());
    // Swapping works in place, so it has to wait until the bytes have arrived.
    if (IsSwappedSource(transfer))
        SwapPixelWords(data->GetData(), byteCount, format);
}
