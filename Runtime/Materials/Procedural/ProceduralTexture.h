// ProceduralTexture (class 186): one output of a procedural material. Its
// device texture shows, in turn, a 1 x 1 placeholder, the baked pixels stored
// with the asset, or the image the procedural material system generated.
// Readable materials keep a CPU copy of the last generated image for pixel
// reads. Main thread (generated images arrive through the system's pump).
#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Textures/Procedural/ProceduralMaterialData.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstdint>
#include <vector>

class ImageReference;
class ProceduralMaterial;

// Texture format 62: nothing uploaded.
constexpr int kProceduralNoTextureFormat = 62;

// What the baked pixels (or the CPU copy) hold.
struct TextureParameters
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t mipLevels = 0;
    std::int32_t textureFormat = kProceduralNoTextureFormat;

    static const char* GetTypeString() { return "TextureParameters"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

// Output description flag bits (SubstanceOutputInfo::flags of a texture).
enum ProceduralTextureFlags : std::int32_t
{
    kProceduralTextureUploaded = 1 << 1,
    kProceduralTextureRebindProperties = 1 << 2,
};

enum ProceduralUploadState : std::int32_t
{
    kProceduralUploadNothing = 0,
    kProceduralUploadPlaceholder = 1,
    kProceduralUploadBaked = 3,
    kProceduralUploadGenerated = 4,
};

// Format 0 -> 33, 1 -> RGBA32, 2 -> 32, 3 -> RGBA32 (alpha unused).
int GetProceduralTextureFormat(int format);

class ProceduralTexture : public Texture
{
public:
    static constexpr int kClassID = kProceduralTextureClassID;

    ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    // Allocated, given a run-time instance ID and reset; not registered with
    // the class registry, so code makes these directly.
    static ProceduralTexture* Create(int mode, MemoryLabel label);
    // A texture showing the same output for the material (or none): the
    // source's description, name and usage mode; the material's properties
    // that showed the source are rebound to it at its first upload.
    static ProceduralTexture* CreateCopy(const ProceduralTexture& source, ProceduralMaterial* material);

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override { UpdateTextureFormat(); }
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    int GetDimension() const override { return 2; }
    int GetDataWidth() const override { return m_UploadedWidth; }
    int GetDataHeight() const override { return m_UploadedHeight; }
    bool HasMipMap() const override { return m_UploadedMipCount != 1; }
    int GetStoredMipCount() const override { return m_UploadedMipCount; }
    void UnloadFromGfxDevice(bool) override { Unload(); }
    // Baked data again: re-read from the asset's file when it was dropped.
    void UploadToGfxDevice() override;

    // Uploads an image of the output's texture format; the buffer stays the
    // caller's. A new size, mip count or format replaces the device texture.
    void UploadGeneratedData(const GeneratedTextureData& data);
    void UploadBakedData();
    void UploadPlaceholder();
    void Unload();
    // Into an image of any format (through RGBA32); false after a report.
    bool ExtractImage(const ImageReference& destination, int imageIndex = 0) const;
    // From the CPU copy into RGBA32 pixels of its size; false after a warning.
    bool ReadPixelsFromCopy(const ImageReference& target) const;
    void RebindMaterialProperties();
    void UpdateTextureFormat();
    // Uploaded size and format forgotten (before a device reload).
    void ForgetUploadedData();

    const SubstanceOutputInfo& GetOutputDescription() const { return m_Output; }
    SubstanceOutputInfo& GetOutputDescription() { return m_Output; }
    ProceduralMaterial* GetOwner() const;
    void SetOwner(ProceduralMaterial* owner);
    InstanceID GetSubstanceMaterialID() const { return m_SubstanceMaterial.GetInstanceID(); }
    int GetUploadState() const { return m_Output.uploadState; }
    int GetUploadedFormat() const { return m_UploadedFormat; }
    TextureID GetReplacedTextureID() const { return m_ReplacedTextureID; }
    const std::vector<std::uint8_t>& GetBakedData() const { return m_BakedData; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    void SetBakedData(const std::vector<std::uint8_t>& data, const TextureParameters& parameters)
    {
        m_BakedData = data;
        m_BakedParameters = parameters;
    }

private:
    void ApplySamplingSettings(bool hasMips, int colorSpace);

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    // Looked up by ID, so a destroyed material is never reached through it.
    InstanceID m_Owner = kInstanceIDNone;
    int m_UploadedWidth = 0;
    int m_UploadedHeight = 0;
    int m_UploadedMipCount = 0;
    int m_UploadedFormat = kProceduralNoTextureFormat;
    std::vector<std::uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_ReplacedTextureID = 0;
    SubstanceOutputInfo m_Output;
};
