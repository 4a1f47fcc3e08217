// Texture2D (class 28): the 2D texture asset. Its pixels (one or more images
// with their mip chains) live in a counted SharedTextureData that the device
// may keep reading after the main thread has moved on; uploads make a primary
// device texture and, when the device cannot sample the data's size, a second
// texture that holds the image unscaled and padded to the GL size.
// Main thread, except OnAfterLoadThreaded (the loading thread), which only
// queues the texture for UploadPendingTextures.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstddef>
#include <cstdint>

class ImageReference;
class SharedTextureData;
struct ColorRGBA32;
struct ColorRGBAf;
template <class T> class dynamic_array;

// Creation flags of InitTexture.
constexpr std::uint32_t kTextureCreateMipChain = 1u << 0;
// Passed to the device as upload-flag bit 2.
constexpr std::uint32_t kTextureCreateDeviceFlag = 1u << 3;
constexpr std::uint32_t kTextureCreateUninitialized = 1u << 4;
constexpr std::uint32_t kTextureCreateKeepDeviceTextures = 1u << 5;
constexpr std::uint32_t kTextureCreateNativeTexture = 1u << 6;

// Upload flags handed to GfxDevice::UploadTexture2D.
constexpr std::uint32_t kUploadTextureAlways = 1u << 0;
constexpr std::uint32_t kUploadTextureCreateStorage = 1u << 1;
constexpr std::uint32_t kUploadTextureDeviceFlag = 1u << 2;
constexpr std::uint32_t kUploadTextureReadable = 1u << 4;

// Sides larger than this are refused by InitTexture.
constexpr int kMaxTextureSide = 16384;

class Texture2D : public Texture
{
public:
    static constexpr int kClassID = 28;

    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;
    void Reset() override;
    std::size_t GetMemoryFootprint() const override { return sizeof(Texture2D); }
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    int GetDimension() const override { return m_TextureDimension; }
    TextureID GetTextureID() const override;
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    bool IsNonPowerOfTwoUsable() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // Copies image imageIndex, scaled to the buffer; false (with "Texture is
    // not accessible.") without data.
    virtual bool ExtractImage(const ImageReference& image, int imageIndex = 0) const;
    virtual void UploadTexture(bool force);
    // The stored format (-1 before creation).
    virtual TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    // Sizes, re-creates and fills with 0xCD (unless flag bit 4). Mip count
    // -1 means the full chain with bit 0, else one level. False, leaving the
    // texture as it was, for a side above 16384 or negative, an invalid
    // format, or data that would not fit in 32 bits.
    virtual bool InitTexture(int width, int height, TextureFormat format, std::uint32_t flags,
                             int imageCount, int mipCount, std::intptr_t nativeTexture);
    virtual void RebuildMipsAndUpload();
    virtual void UploadOnly() { UploadTexture(false); }
    virtual void RebuildMipMap();

    // The script's Apply: rebuilds mips (uncompressed formats, when asked),
    // uploads, and with makeNoLongerReadable gives the pixels up for good.
    void UpdateImageData(bool updateMipmaps, bool makeNoLongerReadable);
    // Clears the readable flag; the next upload gives the pixels up.
    void MarkNoLongerReadable();
    // Copy on write: the data becomes private to this texture.
    void UnshareTextureData();
    // A view of image i, level m after unsharing; false without data or for
    // compressed formats.
    bool GetPixelsFromShared(ImageReference& image, int imageIndex, int mipLevel);
    // Releases the data and deletes the device textures.
    void ReleaseDataAndDeviceTextures();
    // 1 without a mip chain, else the data size's full chain.
    int GetMipmapCount() const;

    // CPU pixel access (Texture2DPixels.cpp). None of these uploads; failures
    // report with the texture and give false, white or nothing. Writes go to
    // the texture's own copy of the data.
    //
    // True when there is data of non-zero size; else reports, once per
    // texture and message, why not.
    bool CheckReadableForScript();
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int image, int x, int y);
    ColorRGBAf GetPixelBilinear(int image, float u, float v);
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors,
                   int mipLevel, int image);
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors,
                   int image);
    bool GetPixels32Rect(int x, int y, int width, int height, int mipLevel, ColorRGBA32* colors,
                         int image);
    // Level mipLevel of image 0 as RGBA32 rows; compressed levels are decoded
    // at least one block per side. False when capacity is too small.
    bool GetPixels32(int mipLevel, ColorRGBA32* colors, int capacity);
    // Silent unless colorCount is the level's pixel count.
    void SetAllPixels32(int mipLevel, const ColorRGBA32* colors, int colorCount);
    // Copies a rectangle of the current render target into level 0 of the
    // image at the destination, clipped to both; optionally flips the copied
    // rows and rebuilds the mip chain. Nothing is uploaded.
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destinationX,
                    int destinationY, bool flip, bool rebuildMips);
    // Kind 0 PNG, 1 JPEG (at quality).
    bool EncodeTo(dynamic_array<std::uint8_t>& output, int kind, int quality);
    bool EncodeToPNG(dynamic_array<std::uint8_t>& output) { return EncodeTo(output, 0, 0); }
    bool EncodeToJPG(dynamic_array<std::uint8_t>& output, int quality)
    {
        return EncodeTo(output, 1, quality);
    }
    // Re-creates the readable texture at the size and format; pixels are not
    // kept (fresh data is 0xCD) and nothing is uploaded.
    bool Resize(int width, int height, TextureFormat format, bool hasMips);

    SharedTextureData* GetSharedData() const
    {
        return static_cast<SharedTextureData*>(m_ImageDataReference);
    }
    // The data's format when there is data, else the stored one with -1 read
    // as ARGB32.
    TextureFormat GetEffectiveFormat() const;
    std::uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool IsPaddedUploaded() const { return m_IsPaddedUploaded; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsReadAllowed() const { return m_ReadAllowed; }
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    bool IsDataReleased() const { return m_DataReleased; }
    TextureID GetPrimaryTextureID() const { return m_TextureID; }
    TextureID GetPaddedTextureID() const { return m_PaddedTextureID; }

protected:
    void InitTextureInternal(int width, int height, TextureFormat format, int completeImageSize,
                             std::uint32_t flags, int imageCount, int mipCount);
    void UpdatePOTFlag();
    void DeleteDeviceTextures();
    // The label a new data block's pixels get.
    MemoryLabel GetDataLabel() const;
    // Drops the data (label "Texture") and nulls the reference.
    void ReleaseData();
    void SetData(SharedTextureData* data);

    // The record's fields after the name: written (and described) from the
    // data, read into a record and rebuilt.
    struct ImageRecord;
    template <class TransferFunction>
    void TransferImageRecord(TransferFunction& transfer, ImageRecord& record);
    template <class TransferFunction> void WriteImageRecord(TransferFunction& transfer);
    template <class TransferFunction> void ReadImageRecord(TransferFunction& transfer);

    std::int32_t m_TextureDimension = 0;
    std::int32_t m_DataWidth = 0;
    std::int32_t m_DataHeight = 0;
    TextureFormat m_TextureFormat = -1;
    std::int32_t m_GLWidth = 0;
    std::int32_t m_GLHeight = 0;
    std::uint32_t m_CreationFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_IsUploaded = false;
    bool m_IsPaddedUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_DataReleased = false;
    TextureID m_PaddedTextureID = 0;

private:
    // The image count for range messages: -1 without data.
    int GetImageCountForMessage() const;
    bool CheckImageIndex(int image, const char* operation);
    bool CheckMipLevel(int mipLevel);
    // The data after the readability and image checks; null when they fail.
    const SharedTextureData* ReadableImage(int image, const char* operation);
    template <class Color, class Reader>
    bool ReadLevelRect(int x, int y, int width, int height, int mipLevel, Color* colors, int image,
                       Reader read);

    struct UploadData;
    void PrepareUploadData(UploadData& upload);
    SharedTextureData* CreateGLSizedData(TextureFormat format) const;
};

// GL size of one side: aligned to the format's block size, then a power of
// two unless the device samples this size (non-power-of-two support level,
// mips, and whether restricted support excludes compressed formats).
int GetGLSize(int size, bool hasMips, TextureFormat format);

// Uploads a mip chain to the device, leaving out `skip` top levels (the
// master texture limit) while the first level keeps 8 pixels per side, and
// further levels while a side exceeds the device's maximum; a chain still too
// large becomes a 1 x 1 placeholder.
void UploadTexture2DLevels(TextureID texture, const std::uint8_t* pixels, std::size_t byteCount,
                           int width, int height, int mipCount, TextureFormat format,
                           std::uint32_t uploadFlags, int usageMode, int colorSpace, int skip);

// Main thread: uploads every texture the loading thread queued. Above
// 512 KiB of pending data the queue's lock is held across the uploads, so a
// loading thread that queues more waits (a throttle).
void UploadPendingTextures();
// Bytes above which UploadPendingTextures keeps the queue locked.
constexpr std::size_t kPendingUploadThrottleBytes = 512 * 1024;

// Reading the screen into a texture is allowed until a texture was made from
// a download its source did not permit (the download's texture clears it).
// Process-wide; any thread.
bool IsScreenReadAllowed();
void DisallowScreenRead();

// A texture created from code: allocated under the label, given a run-time
// instance ID, reset, then its after-load step with the mode. It has no
// pixels until InitTexture.
Texture2D* NewTexture2DObject(int mode, MemoryLabel label);
