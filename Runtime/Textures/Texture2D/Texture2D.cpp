// Texture2D: creation, the GL sizes, copy on write, mip rebuilds, unload and
// re-upload. The upload path is in Texture2DUpload.cpp, the serialized form
// in Texture2DTransfer.cpp.
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Images/MipChain.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/Texture2D/Internal/Texture2DInternal.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

#include <algorithm>
#include <atomic>

namespace
{
// Bits of the OnAfterLoad mode. This one leaves the upload out altogether.
constexpr int kAfterLoadThreadedUpload = 0x20;
// Leaves the upload out only when a device copy already exists.
constexpr int kAfterLoadKeepUploaded = 0x2;

bool IsPowerOfTwoSide(int value)
{
    // Clearing the lowest set bit leaves nothing for a power of two: 64 & 63 is 0, but 96 & 95 is
    // 64. Zero would pass that test, hence the first condition.
    return value > 0 && (value & (value - 1)) == 0;
}

// 100 gives 128, and 0 or 1 gives 1. The limit of 1 << 30 ends the loop for huge or negative input
// and keeps the result within int.
int NextPowerOfTwo(int value)
{
    std::uint32_t result = 1;
    while (result < static_cast<std::uint32_t>(value) && result < (1u << 30))
        result <<= 1;
    return static_cast<int>(result);
}

Object* CreateTexture2D(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Texture2D>(label, mode);
}

void RegisterTexture2DClass()
{
    // The base class goes first because the entry below names it as the parent.
    EnsureClassRegistered(Texture::kClassID);
    RegisterClassInfo(Texture2D::kClassID, Texture::kClassID, "Texture2D", sizeof(Texture2D),
                      &CreateTexture2D, false);
}

// Constructed during static initialisation; this is how the registration function gets into the
// class table.
const EngineClassRegistration s_Texture2D(Texture2D::kClassID, &RegisterTexture2DClass, nullptr,
                                          nullptr, nullptr);
} // namespace

// With alignment 4, a side of 10 becomes 12, and then 16 when a power of two is needed. Support
// level 2 accepts the aligned size as it is, level 1 only without mips, and level 0 never does.
// IsNonPowerOfTwoUsable applies the same rules and has to change together with this.
int GetGLSize(int size, bool hasMips, TextureFormat format)
{
    const DeviceCaps& caps = GetDeviceCaps();
    const int alignment = GetTextureSizeAlignment(format);
    int aligned = (std::max(size, 0) + alignment - 1) / alignment * alignment;
    // Rounding already here makes the result a power of two whichever return is taken below.
    if (caps.npotRestrictedExcludesCompressed && IsCompressedTextureFormat(format) &&
        caps.npotSupport < 2)
        aligned = NextPowerOfTwo(aligned);
    if ((hasMips && caps.npotSupport == 2) || (!hasMips && caps.npotSupport > 0))
        return aligned;
    return NextPowerOfTwo(aligned);
}

Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // Reserved up front, although the ID is used only once a padded copy has been uploaded.
    m_PaddedTextureID = NewTextureID();
}

Texture2D::~Texture2D()
{
    // After PrepareForDelete the upload flags are clear, so only the pixel data is left to
    // release.
    ReleaseDataAndDeviceTextures();
}

void Texture2D::PrepareForDelete()
{
    // Must come before the padded ID is freed and zeroed, since the deletion still uses it.
    DeleteDeviceTextures();
    FreeTextureID(m_PaddedTextureID);
    m_PaddedTextureID = 0;
    // Takes this texture off the upload queue, which would otherwise keep a pointer to a deleted
    // object.
    ForgetPendingUpload(this);
    Texture::PrepareForDelete();
}

void Texture2D::OnAfterLoad(int mode)
{
    if ((mode & kAfterLoadThreadedUpload) != 0 || GetSharedData() == nullptr)
        return;
    if ((mode & kAfterLoadKeepUploaded) != 0 && m_IsUploaded)
        return;
    UploadTexture(false);
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

// The answer changes with m_IsPaddedUploaded, so an ID kept across an upload or unload can be out
// of date.
TextureID Texture2D::GetTextureID() const
{
    return m_IsPaddedUploaded ? m_PaddedTextureID : m_TextureID;
}

bool Texture2D::IsNonPowerOfTwoUsable() const
{
    const DeviceCaps& caps = GetDeviceCaps();
    if (caps.npotSupport == 0)
        return false;
    // Restricted support may leave out compressed formats, whether or not there are mips.
    if (caps.npotSupport == 1 && caps.npotRestrictedExcludesCompressed &&
        IsCompressedTextureFormat(GetEffectiveFormat()))
        return false;
    return HasMipMap() ? caps.npotSupport == 2 : caps.npotSupport > 0;
}

void Texture2D::ApplySettings()
{
    ApplySettingsToID(m_TextureID, HasMipMap());
    // The padded copy is a device texture of its own and needs the same settings applied a second
    // time.
    if (m_IsPaddedUploaded)
        ApplySettingsToID(GetTextureID(), HasMipMap());
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // Once the pixels are given up the device copy is the only one left, so just a forced unload
    // may drop it.
    if (m_DataReleased && !forceUnloadAll)
        return;
    DeleteDeviceTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_DataReleased)
        return;
    // A readable texture without data also goes this way and is not read again from its file.
    if (GetSharedData() != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // A texture that kept no pixels is read again from its file; the
    // settings a script changed since loading survive the read.
    const GLTextureSettings settings = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);
    m_TextureSettings = settings;
    ApplySettings();
}

bool Texture2D::ExtractImage(const ImageReference& image, int imageIndex) const
{
    const SharedTextureData* data = GetSharedData();
    if (data == nullptr)
    {
        ReportTextureError(*this, "Texture is not accessible.");
        return false;
    }
    // Scaling is always on here, so the image fills the whole target whatever its size.
    return data->ExtractImage(image, true, imageIndex);
}

TextureFormat Texture2D::GetEffectiveFormat() const
{
    if (const SharedTextureData* data = GetSharedData())
        return data->GetFormat();
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

MemoryLabel Texture2D::GetDataLabel() const
{
    // Concerns the pixels only; the block object itself is released under kMemTexture in either
    // case.
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Takes over the caller's reference and does not release the block held before, so that has to
// happen first.
void Texture2D::SetData(SharedTextureData* data)
{
    m_ImageDataReference = data;
}

void Texture2D::ReleaseData()
{
    // Gives up this texture's reference only; the block lives on while another holder still counts
    // on it.
    if (SharedTextureData* data = GetSharedData())
        data->Release(kMemTexture);
    m_ImageDataReference = nullptr;
}

void Texture2D::DeleteDeviceTextures()
{
    // A texture outliving the graphics device lost its device copies with it.
    GfxDevice* device = GetGfxDevicePtr();
    if (m_IsUploaded && device != nullptr)
        device->DeleteTexture(m_TextureID);
    // GetTextureID returns the padded ID only while m_IsPaddedUploaded is set, so the flags must
    // be cleared after this call. Cleared earlier, it would name the primary texture.
    if (m_IsPaddedUploaded && device != nullptr)
        device->DeleteTexture(GetTextureID());
    m_IsUploaded = false;
    m_IsPaddedUploaded = false;
}

void Texture2D::ReleaseDataAndDeviceTextures()
{
    ReleaseData();
    DeleteDeviceTextures();
}

void Texture2D::UnshareTextureData()
{
    SharedTextureData* data = GetSharedData();
    // A count of 1 means this texture is the sole holder and may write in place.
    if (data == nullptr || data->GetRefCount() == 1)
        return;
    SharedTextureData* copy = SharedTextureData::Clone(*data);
    if (copy == nullptr)
        return;
    // Released only after cloning, because this may have been the reference that kept the source
    // alive.
    data->Release(kMemTexture);
    SetData(copy);
}

bool Texture2D::GetPixelsFromShared(ImageReference& image, int imageIndex, int mipLevel)
{
    if (GetSharedData() == nullptr)
        return false;
    UnshareTextureData();
    // Fetched again because unsharing may have replaced the block; pointers taken before that call
    // refer to the old one.
    return GetSharedData()->GetImageReference(image, imageIndex, mipLevel);
}

int Texture2D::GetMipmapCount() const
{
    // Counts from the data size, so it can be lower than m_MipCount, which may follow the larger
    // GL size.
    return HasMipMap() ? CalculateMipMapCount(m_DataWidth, m_DataHeight, 1) : 1;
}

void Texture2D::UpdatePOTFlag()
{
    m_PowerOfTwo = IsPowerOfTwoSide(m_DataWidth) && IsPowerOfTwoSide(m_DataHeight);
    // Restricted support samples a non-power-of-two texture only clamped.
    if (!m_PowerOfTwo && GetDeviceCaps().npotSupport == 1 && !HasMipMap())
        m_TextureSettings.m_WrapMode = 1;
}

bool Texture2D::InitTexture(int width, int height, TextureFormat format, std::uint32_t flags,
                            int imageCount, int mipCount, std::intptr_t nativeTexture)
{
    // The unsigned comparison refuses negative sides as well: -1 becomes 4294967295.
    if (static_cast<std::uint32_t>(width) > kMaxTextureSide ||
        static_cast<std::uint32_t>(height) > kMaxTextureSide)
    {
        ReportTextureError(*this, "Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportTextureError(*this, "TextureFormat is invalid!");
        return false;
    }
    const bool wantsMips = (flags & kTextureCreateMipChain) != 0;
    const std::uint64_t completeImageSize =
        wantsMips ? GetCompleteImageSize(width, height, format) : GetMipLevelSize(width, height, format);
    // The default count follows the GL size. Where 100 x 100 has to become 128 x 128 that is 8
    // levels, one more than the data holds, which GetStoredLevelCount allows for.
    if (mipCount == -1)
    {
        mipCount = wantsMips ? CalculateMipMapCount(GetGLSize(width, true, format),
                                                    GetGLSize(height, true, format), 1)
                             : 1;
    }
    // Sizes are 64-bit here: one image of 16384 x 16384 RGBAFloat with mips
    // alone is past 32 bits, and must be refused rather than wrapped.
    const std::uint64_t total =
        std::uint64_t(std::max(imageCount, 0)) * completeImageSize + GetTextureDataPadding(format);
    // One image is checked apart from the total because with zero images the total is only the
    // padding, yet the image size is still narrowed to int below.
    if (imageCount < 0 || !DoesTextureDataSizeFit(completeImageSize) || !DoesTextureDataSizeFit(total))
        return false;
    if (nativeTexture != 0)
    {
        GetGfxDevice().RegisterNativeTexture(m_TextureID, nativeTexture, 2);
        // Makes InitTextureInternal skip the pixel block, as the pixels belong to the native
        // texture.
        flags |= kTextureCreateNativeTexture;
    }
    InitTextureInternal(width, height, format, static_cast<int>(completeImageSize), flags,
                        imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format,
                                    int completeImageSize, std::uint32_t flags, int imageCount,
                                    int mipCount)
{
    // Keeping the device textures replaces only the CPU data, and the upload flags stay as they
    // were.
    if ((flags & kTextureCreateKeepDeviceTextures) != 0)
        ReleaseData();
    else
        ReleaseDataAndDeviceTextures();
    m_CreationFlags = flags;
    m_TextureDimension = 2;
    m_DataWidth = width;
    m_DataHeight = height;
    m_TextureFormat = format;
    const bool hasMips = (flags & kTextureCreateMipChain) != 0;
    m_GLWidth = GetGLSize(width, hasMips, format);
    m_GLHeight = GetGLSize(height, hasMips, format);
    const int maxMipCount = CalculateMipMapCount(m_GLWidth, m_GLHeight, 1);
    // A count out of range falls back to 1 and not to the maximum: an 8 x 8 GL size allows 4
    // levels, so asking for 5 gives 1.
    m_MipCount = mipCount > 0 && mipCount <= maxMipCount ? mipCount : 1;
    if ((flags & kTextureCreateNativeTexture) == 0)
    {
        SetData(SharedTextureData::Create(GetDataLabel(), width, height, format, completeImageSize,
                                          imageCount, m_MipCount,
                                          (flags & kTextureCreateUninitialized) == 0));
    }
    // Based on the GL size, not the data size; the lower bound of 1 avoids a division by zero for
    // an empty texture.
    m_TexelSizeX = 1.0f / float(std::max(m_GLWidth, 1));
    m_TexelSizeY = 1.0f / float(std::max(m_GLHeight, 1));
    UpdatePOTFlag();
}

void Texture2D::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = GetEffectiveFormat();
    if (IsCompressedTextureFormat(format))
    {
        ReportTextureError(*this, "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    SharedTextureData* data = GetSharedData();
    if (data == nullptr)
        return;
    // Only a block that holds the whole chain can be rebuilt in place.
    if (std::uint64_t(data->GetCompleteImageSize()) <
        GetCompleteImageSize(data->GetWidth(), data->GetHeight(), format))
        return;
    // The device may still be reading the shared block, so the levels are rewritten in a private
    // copy. The pointer is then fetched again.
    UnshareTextureData();
    data = GetSharedData();
    // Each image's level 0 is the source, and the smaller levels stored behind it are overwritten.
    for (int image = 0; image < data->GetImageCount(); ++image)
        BuildMipChain(data->GetLevelData(image, 0), data->GetWidth(), data->GetHeight(), 1, format);
}

void Texture2D::MarkNoLongerReadable()
{
    m_IsReadable = false;
    // From here on UploadToGfxDevice does nothing, and UnloadFromGfxDevice acts only when forced.
    m_DataReleased = true;
}

void Texture2D::RebuildMipsAndUpload()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageData(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Marked before the upload, since it is that upload which gives the pixels up.
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    // Compressed formats go straight to the upload, because RebuildMipMap would only report an
    // error for them.
    if (IsCompressedTextureFormat(GetEffectiveFormat()) || !updateMipmaps)
        UploadOnly();
    else
        RebuildMipsAndUpload();
}

Texture2D* NewTexture2DObject(int mode, MemoryLabel label)
{
    return NewTextureObject<Texture2D>(mode, label);
}

namespace
{
// Atomic because it may be read and cleared from different threads.
std::atomic<bool> s_ScreenReadAllowed{true};
} // namespace

bool IsScreenReadAllowed()
{
    return s_ScreenReadAllowed.load();
}

// One way: nothing sets the flag back to true, so the refusal lasts as long as the process.
void DisallowScreenRead()
{
    s_ScreenReadAllowed.store(false);
}
