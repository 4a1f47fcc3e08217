// Texture3D (class 117): the volume texture asset. Width x height x depth
// texels with an optional mip chain in one plain block (levels largest
// first, each level its depth slices of rows), never shared with the render
// thread and kept after upload. Scripts create, fill and apply it; loading
// reads it from its record. Main thread.
#pragma once

#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstddef>
#include <cstdint>

class ImageReference;
struct ColorRGBAf;

// Sides above this are refused by InitTexture.
constexpr int kMaxTexture3DSide = 2048;

class Texture3D : public Texture
{
public:
    static constexpr int kClassID = 117;

    Texture3D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture3D() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;
    std::size_t GetMemoryFootprint() const override { return m_DataSize; }
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    int GetDimension() const override { return 3; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override { DeleteDeviceTexture(); }
    void UploadToGfxDevice() override { UploadTexture(true); }

    // Bytes of the first levelCount levels (the offset of level levelCount),
    // in 64 bits: sides up to 2048 overflow 32.
    static std::uint64_t GetDataSize(int levelCount, int width, int height, int depth,
                                     TextureFormat format);

    // Power-of-two sides up to 2048, formats 1 to 9, below 2 GiB of data.
    // On failure (reported, except refused memory) the texture is unchanged.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);
    // Writes level mipLevel whole, as a 2D image of its width and
    // height x depth rows.
    bool SetPixels(int colorCount, const ColorRGBAf* colors, int mipLevel);
    // Optionally rebuilds the mips, then uploads.
    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    // Nothing without device 3D-texture support; the pixels stay.
    void UploadTexture(bool force);
    void DeleteDeviceTexture();
    // The first slice of level 0, scaled bilinearly into the image; false
    // without data.
    bool ExtractImage(const ImageReference& image, int imageIndex = 0) const;

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    std::uint8_t* GetImageData() { return m_Data; }
    const std::uint8_t* GetImageData() const { return m_Data; }
    std::uint32_t GetImageDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_IsUploaded; }

private:
    // The record's fields after the name, read into locals and checked.
    struct VolumeRecord;
    template <class TransferFunction> void TransferVolumeRecord(TransferFunction& transfer, VolumeRecord& record);
    template <class TransferFunction> void ReadVolumeRecord(TransferFunction& transfer);
    // Frees the block (label "Texture") and clears the size.
    void FreeData();
    // A block of the bytes plus one texel, 32-aligned; null when refused.
    static std::uint8_t* AllocateData(std::uint64_t bytes, TextureFormat format);

    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    std::int32_t m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    std::uint8_t* m_Data = nullptr;
    std::uint32_t m_DataSize = 0;
    bool m_IsUploaded = false;
};

// A volume texture created from code: allocated under the label, given a
// run-time instance ID, reset, then its after-load step with the mode.
Texture3D* NewTexture3DObject(int mode, MemoryLabel label);
