// The Texture2D upload path: the GL-sized copies a device needs when it
// cannot sample the data's own size, the level skipping of the master
// texture limit and the device maximum, and the queue of textures read on
// the loading thread. Main thread, except the queue's append.
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/Texture2D/Internal/Texture2DInternal.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

#include <algorithm>
#include <vector>

namespace
{
// Textures whose data the loading thread has read and the main thread has still to upload. The
// pointers own nothing, and an entry may be null once ForgetPendingUpload has blanked it. The
// mutex guards the vector.
struct PendingUploads
{
    Mutex mutex;
    std::vector<Texture2D*> textures;
};

PendingUploads& GetPendingUploads()
{
    // Never destroyed: a preload manager that outlives the player stops, and
    // uploads what is pending, while statics are destroyed at exit.
    static PendingUploads* s_Pending = new PendingUploads;
    return *s_Pending;
}

// Shown when even the smallest level is larger than the device allows.
constexpr std::uint8_t kPlaceholderPixel[4] = {0xFF, 0x80, 0x80, 0xFF};
} // namespace

// The two blocks of one upload: primary goes to m_TextureID, padded to the ID from GetTextureID()
// when the data size and GL size differ. Each pointer holds a reference of its own, even when both
// name the same block, so each is released once.
struct Texture2D::UploadData
{
    SharedTextureData* primary = nullptr;
    SharedTextureData* padded = nullptr;
};

void Texture2D::OnAfterLoadThreaded()
{
    // The lock is dropped before the sleep below, so the main thread can take the list meanwhile.
    // While UploadPendingTextures keeps the lock, this thread waits here.
    PendingUploads& pending = GetPendingUploads();
    pending.mutex.Lock();
    pending.textures.push_back(this);
    pending.mutex.Unlock();
    // Keeps the loading thread from flooding the main thread with uploads.
    ThreadSleep(0.001);
}

void ForgetPendingUpload(Texture2D* texture)
{
    PendingUploads& pending = GetPendingUploads();
    AutoLock lock(pending.mutex);
    // Blanks the entries instead of erasing them; the loops of UploadPendingTextures skip nulls. A
    // texture that was not queued leaves the list as it is.
    std::replace(pending.textures.begin(), pending.textures.end(), texture,
                 static_cast<Texture2D*>(nullptr));
}

void UploadPendingTextures()
{
    PendingUploads& pending = GetPendingUploads();
    pending.mutex.Lock();
    std::vector<Texture2D*> textures;
    // Takes the whole list in one step, so textures appended after an early unlock wait for the
    // next call.
    textures.swap(pending.textures);
    std::size_t pendingBytes = 0;
    for (Texture2D* texture : textures)
    {
        if (texture != nullptr && texture->GetSharedData() != nullptr)
            pendingBytes += std::size_t(texture->GetSharedData()->GetCompleteImageSize());
    }
    // Much pending data: keep the lock, so the loading thread waits in its
    // next append until these uploads are done.
    bool locked = true;
    // A total exactly at the limit still unlocks early; one byte more keeps the loading thread
    // waiting.
    if (pendingBytes <= kPendingUploadThrottleBytes)
    {
        pending.mutex.Unlock();
        locked = false;
    }
    for (Texture2D* texture : textures)
    {
        if (texture != nullptr && texture->GetSharedData() != nullptr)
            texture->UploadTexture(false);
    }
    if (locked)
        pending.mutex.Unlock();
}

SharedTextureData* Texture2D::CreateGLSizedData(TextureFormat format) const
{
    // The format decides how the sides are rounded, so the same texture can get different sizes
    // for its primary and its padded copy.
    const bool hasMips = HasMipMap();
    const int width = GetGLSize(m_DataWidth, hasMips, format);
    const int height = GetGLSize(m_DataHeight, hasMips, format);
    const int mipCount = hasMips ? CalculateMipMapCount(width, height, 1) : 1;
    const std::uint64_t completeImageSize = hasMips ? GetCompleteImageSize(width, height, format)
                                                    : GetMipLevelSize(width, height, format);
    const int imageCount = GetSharedData() != nullptr ? GetSharedData()->GetImageCount() : 0;
    // The total is formed in 64 bits before it is tested, so a product that would wrap in 32 bits
    // cannot pass as a small one. The narrowing to int below comes after this test.
    if (!DoesTextureDataSizeFit(std::uint64_t(imageCount) * completeImageSize +
                                GetTextureDataPadding(format)))
        return nullptr;
    return SharedTextureData::Create(kMemTexture, width, height, format, int(completeImageSize),
                                     imageCount, mipCount, true);
}

void Texture2D::PrepareUploadData(UploadData& upload)
{
    // Ends in one of three states: both pointers share the texture's own data, they hold GL-sized
    // copies, or both are null because a copy could not be made.
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    SharedTextureData* data = GetSharedData();
    const TextureFormat format = GetEffectiveFormat();
    const int alignment = GetTextureSizeAlignment(format);
    // The data can go up as it is when both sides are multiples of the alignment and the device
    // can sample the size. With an alignment of 4, 100 x 60 passes and 102 x 60 does not, as 102 %
    // 4 is 2.
    if (m_DataWidth % alignment == 0 && m_DataHeight % alignment == 0 &&
        (m_PowerOfTwo || IsNonPowerOfTwoUsable()))
    {
        // Two references, because UploadTexture gives back primary and padded separately.
        data->AddRef();
        data->AddRef();
        upload.primary = data;
        upload.padded = data;
        m_TexelSizeX = 1.0f / float(std::max(m_DataWidth, 1));
        m_TexelSizeY = 1.0f / float(std::max(m_DataHeight, 1));
        return;
    }

    // In this mode one GL-sized copy is enough: the padded one, which becomes the primary below.
    const bool paddedPrimary = m_UsageMode == kTextureUsagePaddedPrimary;
    if (!paddedPrimary)
        upload.primary =
            CreateGLSizedData(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    upload.padded = CreateGLSizedData(format);
    // Both copies or none: if one failed, the other is released here, so the caller needs to test
    // primary alone.
    if ((!paddedPrimary && upload.primary == nullptr) || upload.padded == nullptr)
    {
        if (upload.primary != nullptr)
            upload.primary->Release(kMemTexture);
        if (upload.padded != nullptr)
            upload.padded->Release(kMemTexture);
        upload.primary = upload.padded = nullptr;
        return;
    }
    for (int image = 0; image < data->GetImageCount(); ++image)
    {
        for (int level = 0; level < m_MipCount; ++level)
        {
            if (!paddedPrimary)
                SharedTextureData::CopyLevelInto(*data, *upload.primary, image, level, false, true);
            SharedTextureData::CopyLevelInto(*data, *upload.padded, image, level, true, false);
        }
    }
    if (paddedPrimary)
    {
        // The padded copy moves to primary and the texture's own data fills the other slot. The
        // extra reference balances the release of padded in UploadTexture.
        upload.primary = upload.padded;
        data->AddRef();
        upload.padded = data;
    }
}

void Texture2D::UploadTexture(bool force)
{
    SharedTextureData* data = GetSharedData();
    if (data == nullptr)
    {
        ReportTextureError(*this, "No texture data available to upload");
        return;
    }
    // An empty texture is no error: it returns silently, and m_IsUploaded keeps its value.
    if (data->GetWidth() == 0 || data->GetHeight() == 0)
        return;

    UploadData upload;
    PrepareUploadData(upload);
    if (upload.primary == nullptr)
    {
        // Only a GL size whose copy would not fit 32 bits gets here.
        ReportTextureError(*this, "Texture has out of range width / height");
        return;
    }
    if (m_UsageMode == kTextureUsagePaddedPrimary)
    {
        // The sizes now follow the copy that is sent, so a copy 256 wide gives a texel size of
        // 1/256.
        m_GLWidth = upload.primary->GetWidth();
        m_GLHeight = upload.primary->GetHeight();
        m_TexelSizeX = 1.0f / float(m_GLWidth);
        m_TexelSizeY = 1.0f / float(m_GLHeight);
    }
    const int mipCount = HasMipMap() ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    const bool deviceFlag = (m_CreationFlags & kTextureCreateDeviceFlag) != 0;
    std::uint32_t flags = kUploadTextureAlways;
    // Storage is created on the first upload or when forced. Later uploads write into what exists,
    // which is why m_IsUploaded is set once the levels are sent.
    if (force || !m_IsUploaded)
        flags |= kUploadTextureCreateStorage;
    if (deviceFlag)
        flags |= kUploadTextureDeviceFlag;
    if (m_IsReadable)
        flags |= kUploadTextureReadable;
    const int colorSpace = GetUploadColorSpace();
    const int skip = GetMasterTextureLimit();
    GfxDevice& device = GetGfxDevice();

    UploadTexture2DLevels(m_TextureID, upload.primary->GetData(),
                          std::size_t(upload.primary->GetCompleteImageSize()),
                          upload.primary->GetWidth(), upload.primary->GetHeight(), mipCount,
                          upload.primary->GetFormat(), flags, m_UsageMode, colorSpace, skip);
    RegisterTextureID(m_TextureID, this);
    ApplySettingsToID(m_TextureID, upload.primary->GetMipCount() > 1);
    m_IsUploaded = true;
    // Gives up the primary reference through the device. When primary was the texture's own data,
    // the block stays alive for the size test below through the texture's own reference.
    device.ReleaseSharedTextureData(upload.primary);

    // No second upload when the primary already has the data's layout: the padded reference is
    // dropped unused.
    if (m_UsageMode == kTextureUsagePaddedPrimary ||
        (data->GetWidth() == m_GLWidth && data->GetHeight() == m_GLHeight))
    {
        upload.padded->Release(kMemTexture);
    }
    else
    {
        // Tracked by its own flag, m_IsPaddedUploaded, because this second texture can be created
        // later than the primary. The readable flag is not passed on here.
        std::uint32_t paddedFlags = kUploadTextureAlways;
        if (force || !m_IsPaddedUploaded)
            paddedFlags |= kUploadTextureCreateStorage;
        if (deviceFlag)
            paddedFlags |= kUploadTextureDeviceFlag;
        m_IsPaddedUploaded = true;
        const TextureID paddedID = GetTextureID();
        UploadTexture2DLevels(paddedID, upload.padded->GetData(),
                              std::size_t(upload.padded->GetCompleteImageSize()),
                              upload.padded->GetWidth(), upload.padded->GetHeight(), mipCount,
                              upload.padded->GetFormat(), paddedFlags, m_UsageMode, colorSpace,
                              skip);
        RegisterTextureID(paddedID, this);
        ApplySettingsToID(paddedID, upload.padded->GetMipCount() > 1);
        device.ReleaseSharedTextureData(upload.padded);
    }

    device.SetTextureName(m_TextureID, GetName());
    // A texture that is not readable keeps no pixels after its upload.
    if (!m_IsReadable)
        ReleaseData();
}

void UploadTexture2DLevels(TextureID texture, const std::uint8_t* pixels, std::size_t byteCount,
                           int width, int height, int mipCount, TextureFormat format,
                           std::uint32_t uploadFlags, int usageMode, int colorSpace, int skip)
{
    // Drops levels from the front of the chain, first for the requested skip and then for the
    // device maximum, and sends the rest in one call.
    GfxDevice& device = GetGfxDevice();
    // The first uploaded level keeps at least 8 pixels per side (or is level 0).
    int skipped = std::max(0, std::min(skip, mipCount - 1));
    // With 64 x 16 and a skip of 2, the height would be 16 >> 2 = 4, so the skip drops to 1 and
    // the upload starts at 32 x 8.
    while (skipped >= 1 && ((width >> skipped) < 8 || (height >> skipped) < 8))
        --skipped;
    std::uint64_t offset = 0;
    // Adds the size of the current level before halving the sides; the other order would count the
    // wrong level. At 4 bytes per pixel, stepping over 64 x 16 moves the offset by 4096 and leaves
    // 32 x 8.
    auto stepOver = [&] {
        offset += GetMipLevelSize(width, height, format);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        --mipCount;
    };
    for (int i = 0; i < skipped; ++i)
        stepOver();
    const int maxSize = GetDeviceCaps().maxTextureSize;
    // Stops at the last level, so at least one remains. With a maximum of 2048, a full 8192 x 8192
    // chain loses two levels.
    while (mipCount > 1 && (width > maxSize || height > maxSize))
        stepOver();
    if (width > maxSize || height > maxSize)
    {
        device.UploadTexture2D(texture, 2, kPlaceholderPixel, sizeof(kPlaceholderPixel), 1, 1,
                               kTexFormatARGB32, 1, uploadFlags, usageMode, colorSpace);
        return;
    }
    // The device reads every level it is told of: never more levels than
    // the block holds (a chain claimed longer than its data).
    const std::uint64_t available = offset <= byteCount ? byteCount - offset : 0;
    int levelsInBlock = 0;
    std::uint64_t used = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        // Added before the test, so a level that is only partly present is not counted. Levels of
        // 64, 16 and 4 bytes with 80 available give two.
        used += GetMipLevelSize(std::max(1, width >> level), std::max(1, height >> level), format);
        if (used > available)
            break;
        ++levelsInBlock;
    }
    if (levelsInBlock == 0)
        return;
    device.UploadTexture2D(texture, 2, pixels + offset, std::size_t(available), width, height,
                           format, levelsInBlock, uploadFlags, usageMode, colorSpace);
}
