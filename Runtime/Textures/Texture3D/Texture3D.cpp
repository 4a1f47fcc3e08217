// Texture3D: creation, pixel writes, mip rebuild, upload, registration and
// its record (node version 2; version 1 kept only "m_MipMap").
#include "Runtime/Textures/Texture3D/Texture3D.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Images/ImagePixels.h"
#include "Runtime/GfxDevice/Images/MipChain.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
// Size fields a tool shows but does not edit.
constexpr TransferMetaFlags kMetaFlagSizeInfo = 0x10;
// An exclusive limit: sizes below it fit the 32-bit m_DataSize. 1024 x 1024 x 512 at 4 bytes per
// pixel is exactly this many bytes and is refused.
constexpr std::uint64_t kMaxTexture3DBytes = std::uint64_t(1) << 31;
constexpr int kUploadTexture3DCreateStorage = 1 << 1;

bool IsPowerOfTwoOrZero(int value)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
    // Zero passes as well.
    return (value & (value - 1)) == 0;
}

bool IsSideInRange(int value)
{
    // Zero and 2048 pass; -1 converts to 4294967295 and fails.
    return static_cast<std::uint32_t>(value) <= kMaxTexture3DSide;
}

Object* CreateTexture3D(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Texture3D>(label, mode);
}

void RegisterTexture3DClass()
{
    // The base class comes first, because the class info below names it as the parent.
    EnsureClassRegistered(Texture::kClassID);
    RegisterClassInfo(Texture3D::kClassID, Texture::kClassID, "Texture3D", sizeof(Texture3D),
                      &CreateTexture3D, false);
}

const EngineClassRegistration s_Texture3D(Texture3D::kClassID, &RegisterTexture3DClass, nullptr,
                                          nullptr, nullptr);
} // namespace

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    // Both calls do nothing when there is nothing left to release, so it does not matter that
    // PrepareForDelete may have run before.
    FreeData();
    DeleteDeviceTexture();
}

void Texture3D::PrepareForDelete()
{
    // Clears m_IsUploaded too, so the destructor does not delete the device texture a second time.
    DeleteDeviceTexture();
    Texture::PrepareForDelete();
}

void Texture3D::OnAfterLoad(int mode)
{
    // A texture without pixels, whose mode has no bit other than kAfterLoadCreatedAtRuntime, has
    // nothing to send yet. InitTexture and Apply follow later.
    if ((mode & ~kAfterLoadCreatedAtRuntime) == 0 && m_Data == nullptr)
        return;
    UploadTexture(false);
}

void Texture3D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

std::uint64_t Texture3D::GetDataSize(int levelCount, int width, int height, int depth,
                                     TextureFormat format)
{
    // A negative pixel size counts as zero, so the total becomes 0 instead of a huge unsigned
    // value.
    const std::uint64_t bytesPerPixel = std::uint64_t(std::max(GetBytesPerPixel(format), 0));
    std::uint64_t total = 0;
    for (int level = 0; level < levelCount; ++level)
    {
        // Each side halves on its own and stops at 1. A 4 x 2 x 1 volume at 4 bytes per pixel has
        // levels of 32, 8 and 4 bytes: 44 for three levels, and 32 as the offset of level 1. A
        // count of 0 gives 0.
        total += bytesPerPixel * std::uint64_t(std::max(1, width >> level)) *
                 std::uint64_t(std::max(1, height >> level)) *
                 std::uint64_t(std::max(1, depth >> level));
    }
    return total;
}

std::uint8_t* Texture3D::AllocateData(std::uint64_t bytes, TextureFormat format)
{
    // The extra texel is not part of m_DataSize; code that fills the whole block has to add it
    // again.
    const std::size_t total = std::size_t(bytes) + std::size_t(std::max(GetBytesPerPixel(format), 0));
    return static_cast<std::uint8_t*>(MemoryAllocateWithOptions(
        total, 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}

void Texture3D::FreeData()
{
    // Can be called repeatedly: the pointer and the size are cleared together, so m_Data is null
    // whenever m_DataSize has been reset here.
    if (m_Data != nullptr)
        MemoryFree(m_Data, kMemTexture);
    m_Data = nullptr;
    m_DataSize = 0;
}

void Texture3D::DeleteDeviceTexture()
{
    if (!m_IsUploaded)
        return;
    // A texture outliving the graphics device lost its device copy with it.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTexture(m_TextureID);
    // Cleared even without a device, so the next upload creates storage again.
    m_IsUploaded = false;
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    // All checks come before the first change to a member, so a refused call leaves the sizes,
    // pixels and device copy as they were.
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
    {
        ReportTextureError(*this, "Texture3D has non-power of two size");
        return false;
    }
    if (format > kTexFormatAlpha16 || !IsValidTextureFormat(format))
    {
        ReportTextureError(*this, "Invalid texture format for Texture3D");
        return false;
    }
    // Unsigned, so a negative side is out of range too.
    if (!IsSideInRange(depth) || !IsSideInRange(width) || !IsSideInRange(height))
    {
        ReportTextureError(*this, "Texture3D has out of range width / height / depth");
        return false;
    }
    const int mipCount = mipChain ? CalculateMipMapCount(width, height, depth) : 1;
    const std::uint64_t size = GetDataSize(mipCount, width, height, depth, format);
    // Tested in 64 bits, before the size is narrowed for m_DataSize. 2048 x 2048 x 2048 at 4 bytes
    // is 34359738368 bytes, far above the limit.
    if (size >= kMaxTexture3DBytes)
    {
        ReportTextureError(*this, "Texture3D is too large");
        return false;
    }
    // Allocated while the old block still exists, so a refusal costs nothing. The price is that
    // both blocks are in memory for a moment.
    std::uint8_t* data = AllocateData(size, format);
    if (data == nullptr)
        return false;
    // New texels hold this pattern until they are written. The length includes the spare texel
    // that AllocateData added.
    std::memset(data, 0xCD, std::size_t(size) + std::size_t(GetBytesPerPixel(format)));

    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    // The old block and device texture go before the new pointer is stored. Deleting the device
    // texture also clears m_IsUploaded, so the next upload creates storage of the new size.
    FreeData();
    DeleteDeviceTexture();
    m_Data = data;
    m_DataSize = std::uint32_t(size);
    m_TexelSizeX = 1.0f / float(std::max(width, 1));
    m_TexelSizeY = 1.0f / float(std::max(height, 1));
    return true;
}

bool Texture3D::SetPixels(int colorCount, const ColorRGBAf* colors, int mipLevel)
{
    // Nothing to write is a quiet false, while the failures below are reported.
    if (colorCount == 0 || colors == nullptr)
        return false;
    if (m_Data == nullptr)
    {
        ReportTextureError(*this, "Texture has no data");
        return false;
    }
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        ReportTextureError(*this, "Invalid mip level");
        return false;
    }
    const int width = std::max(1, m_Width >> mipLevel);
    // The slices of the level are stacked into one tall image. For level 1 of an 8 x 4 x 4 volume,
    // the width is 4 and the rows are 2 x 2 = 4.
    const int rows = std::max(1, m_Height >> mipLevel) * std::max(1, m_Depth >> mipLevel);
    // Skips the larger levels in front: for level 1 of that volume at 4 bytes per pixel, 8 x 4 x 4
    // x 4 = 512 bytes.
    const std::uint64_t offset = GetDataSize(mipLevel, m_Width, m_Height, m_Depth, m_Format);
    return SetImagePixels(m_Data + offset, width, rows, m_Format, 0, 0, width, rows, colorCount,
                          colors);
}

void Texture3D::Apply(bool updateMipmaps)
{
    // Before the upload, so the device receives the rebuilt levels and not the old ones.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::RebuildMipMap()
{
    // A single level has nothing to derive, and without a block there is nothing to read.
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ReportTextureError(*this, "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // The rebuild writes the whole chain: a loaded block that holds fewer
    // levels is left as it is.
    const int fullChain = CalculateMipMapCount(m_Width, m_Height, m_Depth);
    if (m_DataSize < GetDataSize(fullChain, m_Width, m_Height, m_Depth, m_Format))
        return;
    BuildMipChain(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture(bool force)
{
    // Returns with m_IsUploaded unchanged, so no device texture is deleted later that was not
    // created.
    if (!GetDeviceCaps().has3DTextures)
        return;
    // Creates storage on the first upload, after a deletion, or when forced; otherwise the
    // existing storage is overwritten.
    const std::uint32_t flags = force || !m_IsUploaded ? kUploadTexture3DCreateStorage : 0;
    GfxDevice& device = GetGfxDevice();
    device.UploadTexture3D(m_TextureID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, m_Format,
                           GetStoredMipCount(), flags);
    RegisterTextureID(m_TextureID, this);
    ApplySettings();
    device.SetTextureName(m_TextureID, GetName());
    m_IsUploaded = true;
}

bool Texture3D::ExtractImage(const ImageReference& image, int imageIndex) const
{
    if (m_Data == nullptr)
        return false;
    // The row pitch is the width times the pixel size because rows lie without gaps. Starting at
    // m_Data selects the first slice of the largest level.
    const ImageReference slice(m_Width, m_Height, m_Width * GetBytesPerPixel(m_Format), m_Format,
                               m_Data);
    BlitImage(image, slice, 2);
    return true;
}

// The sizes a record holds for the block.
struct Texture3D::VolumeRecord
{
    int width = 0;
    int height = 0;
    int depth = 0;
    TextureFormat format = kTexFormatARGB32;
    int mipCount = 1;
    std::uint32_t byteCount = 0;
};

template <class TransferFunction>
void Texture3D::TransferVolumeRecord(TransferFunction& transfer, VolumeRecord& record)
{
    // Reading and writing both go through here, so the order of the fields cannot differ between
    // them. The sizes land in the record and not in the members; m_TextureSettings is the
    // exception and is transferred directly.
    transfer.Transfer(record.width, "m_Width", kMetaFlagSizeInfo);
    transfer.Transfer(record.height, "m_Height", kMetaFlagSizeInfo);
    transfer.Transfer(record.depth, "m_Depth", kMetaFlagSizeInfo);
    transfer.Transfer(record.format, "m_Format");
    bool versionOne = false;
    // The converting reader alone is asked for an old version; the other transfer types take the
    // current layout.
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        versionOne = transfer.IsOldVersion(1);
    if (versionOne)
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        // Version 1 stored a flag instead of a count: true stands for the full chain of the sizes
        // just read, false for one level.
        record.mipCount =
            mipMap ? CalculateMipMapCount(record.width, record.height, record.depth) : 1;
    }
    else
    {
        transfer.Transfer(record.mipCount, "m_MipCount", kMetaFlagSizeInfo);
    }
    transfer.Align();
    transfer.Transfer(record.byteCount, "m_DataSize", kMetaFlagSizeInfo);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    // Announces the byte count alone. The caller moves the bytes afterwards, which lets a reader
    // check the record and allocate first.
    transfer.TransferTypelessDataSize("image data", record.byteCount, kMetaFlagNotEditable);
}

namespace
{
// False, with the reason in problem, when the record cannot be a volume:
// its stored bytes must hold every level its sizes, format and mip count
// describe, or pixel writes and the mip rebuild would run past the block.
bool CheckVolumeRecord(int width, int height, int depth, TextureFormat format, int mipCount,
                       std::uint32_t byteCount, char* problem, std::size_t problemSize)
{
    // The sides come first, because the mip count limit and the byte total below are computed from
    // them. A side need not be a power of two here, unlike in InitTexture.
    if (!IsSideInRange(width) || !IsSideInRange(height) || !IsSideInRange(depth))
    {
        std::snprintf(problem, problemSize, "size %d x %d x %d is out of range", width, height,
                      depth);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        std::snprintf(problem, problemSize, "format %d is not a texture format", format);
        return false;
    }
    if (mipCount < 1 || mipCount > CalculateMipMapCount(width, height, depth))
    {
        std::snprintf(problem, problemSize, "mip count %d is out of range", mipCount);
        return false;
    }
    // More bytes than needed are accepted, fewer are not: one 4 x 4 x 4 level at 4 bytes per pixel
    // needs 256, so 255 is refused and 300 passes.
    const std::uint64_t needed = Texture3D::GetDataSize(mipCount, width, height, depth, format);
    if (byteCount < needed)
    {
        std::snprintf(problem, problemSize,
                      "%" PRIu32 " bytes of image data, its levels need %" PRIu64, byteCount,
                      needed);
        return false;
    }
    return true;
}
} // namespace

template <class TransferFunction> void Texture3D::ReadVolumeRecord(TransferFunction& transfer)
{
    VolumeRecord record;
    TransferVolumeRecord(transfer, record);
    // The old contents go whatever the outcome, so after a refusal the texture is empty and does
    // not keep its former pixels.
    FreeData();
    DeleteDeviceTexture();
    char problem[128];
    std::uint8_t* data = nullptr;
    bool accepted = CheckVolumeRecord(record.width, record.height, record.depth, record.format,
                                      record.mipCount, record.byteCount, problem, sizeof(problem));
    if (accepted)
    {
        // Sized by the stored byte count, not by what the levels need, since all stored bytes are
        // read into it.
        data = AllocateData(record.byteCount, record.format);
        if (data == nullptr)
        {
            std::snprintf(problem, sizeof(problem), "no memory for %" PRIu32 " bytes",
                          record.byteCount);
            accepted = false;
        }
    }
    if (!accepted)
    {
        char message[192];
        std::snprintf(message, sizeof(message), "Texture3D data refused: %s", problem);
        ReportTextureError(*this, message);
        transfer.TransferTypelessData(record.byteCount, nullptr);
        // Matches the null block that FreeData left: no side claims texels that are not there.
        m_Width = m_Height = m_Depth = 0;
        m_MipCount = 1;
        return;
    }
    m_Width = record.width;
    m_Height = record.height;
    m_Depth = record.depth;
    m_Format = record.format;
    m_MipCount = record.mipCount;
    m_TexelSizeX = 1.0f / float(std::max(m_Width, 1));
    m_TexelSizeY = 1.0f / float(std::max(m_Height, 1));
    // The spare texel is never read; keep it defined.
    std::memset(data + record.byteCount, 0, std::size_t(std::max(GetBytesPerPixel(m_Format), 0)));
    transfer.TransferTypelessData(record.byteCount, data);
    m_Data = data;
    m_DataSize = record.byteCount;
}

template <class TransferFunction> void Texture3D::TransferFields(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else
    {
        transfer.SetVersion(2);
        if constexpr (TransferFunction::IsReading())
        {
            ReadVolumeRecord(transfer);
        }
        else
        {
            // Filled by position, so the values must follow the order of the fields in
            // VolumeRecord.
            VolumeRecord record{m_Width, m_Height, m_Depth, m_Format, m_MipCount, m_DataSize};
            TransferVolumeRecord(transfer, record);
            transfer.TransferTypelessData(m_DataSize, m_Data);
        }
    }
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(Texture3D, Texture)

Texture3D* NewTexture3DObject(int mode, MemoryLabel label)
{
    return NewTextureObject<Texture3D>(mode, label);
}
