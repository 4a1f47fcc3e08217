/*
 * Manages one output texture of a procedural material, from placeholder through baked or generated
 * pixels to unloading. Loading uploads baked data if there is any and otherwise a 1 by 1
 * placeholder; finished generations replace either through UploadGeneratedData. The upload state
 * says which of these the device holds, and the recorded size, mip count and format decide whether
 * its storage can be reused. A copy made for a cloned material takes its source's place in that
 * material's properties at its first generated upload. Pixel reads use a copy in main memory, not
 * the device.
 */
#include "Runtime/Materials/Procedural/ProceduralTexture.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
void ReportProceduralTextureWarning(const ProceduralTexture& texture, const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, texture.GetInstanceID());
}

// Both formats take four bytes per pixel, which the size calculations for the readable copy rely
// on.
bool IsRGBA8Format(int format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32;
}
} // namespace

// Turns an output's own format number into a texture format. Only 1 and 3 give uncompressed RGBA,
// so only they can leave a readable copy in UploadGeneratedData.
int GetProceduralTextureFormat(int format)
{
    switch (format)
    {
    case 1:
    case 3: return kTexFormatRGBA32;
    case 2: return 32;
    default: return 33;
    }
}

ProceduralTexture::ProceduralTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_Output.alphaSourceIsGrayscale = true;
}

ProceduralTexture::~ProceduralTexture() = default;

ProceduralTexture* ProceduralTexture::Create(int, MemoryLabel label)
{
    ProceduralTexture* texture = NewObjectOfClass<ProceduralTexture>(label, kCreateObjectDefault);
    if (texture == nullptr)
        return nullptr;
    texture->AllocateInstanceID();
    texture->Reset();
    texture->m_Output.textureInstanceID = texture->GetInstanceID();
    return texture;
}

// Copies the description but no pixels; those come with the new owner's first generation. The
// fields that belong to the copy are written after m_Output is assigned, since the assignment
// would overwrite them.
ProceduralTexture* ProceduralTexture::CreateCopy(const ProceduralTexture& source, ProceduralMaterial* material)
{
    ProceduralTexture* copy = Create(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (copy == nullptr)
        return nullptr;
    copy->m_SubstanceMaterial = PPtr<ProceduralMaterial>(material);
    copy->SetOwner(material);
    copy->m_Output = source.m_Output;
    copy->m_Output.hasData = source.m_UploadedWidth != 0;
    copy->m_Output.usageMode = source.GetUsageMode();
    copy->m_Output.textureInstanceID = copy->GetInstanceID();
    // Remembers which device texture the material's properties show now, so that
    // RebindMaterialProperties can find them later.
    copy->m_ReplacedTextureID = source.GetTextureID();
    copy->SetName(source.GetName());
    copy->m_Output.flags |= kProceduralTextureRebindProperties;
    copy->SetUsageMode(source.GetUsageMode());
    return copy;
}

// The owner is held by ID and looked up among the live objects on each call, so a deleted owner
// gives null, not a dangling pointer.
ProceduralMaterial* ProceduralTexture::GetOwner() const
{
    return dynamic_cast<ProceduralMaterial*>(FindObjectInInstanceIDMap(m_Owner));
}

void ProceduralTexture::SetOwner(ProceduralMaterial* owner)
{
    m_Owner = owner != nullptr ? owner->GetInstanceID() : kInstanceIDNone;
}

void ProceduralTexture::PrepareForDelete()
{
    // The device texture is deleted first, while this object is still intact.
    Unload();
    Texture::PrepareForDelete();
}

void ProceduralTexture::OnAfterLoad(int mode)
{
    m_Output.textureInstanceID = GetInstanceID();
    // The result is not needed: the call is there to bring in the material this texture belongs
    // to.
    if ((mode & 2) == 0)
        (void)m_SubstanceMaterial.Get();
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // Baked pixels may replace nothing or a placeholder, but not an output that has already
        // been generated.
        if (m_Output.uploadState == kProceduralUploadNothing || m_Output.uploadState == kProceduralUploadPlaceholder)
            UploadBakedData();
    }
    else if (m_Output.uploadState == kProceduralUploadNothing)
    {
        UploadPlaceholder();
    }
    UpdateTextureFormat();
}

void ProceduralTexture::UpdateTextureFormat()
{
    m_Output.textureFormat = GetProceduralTextureFormat(m_Output.format);
    if (m_UsageMode == 3)
        m_UsageMode = 4;
    // Copied after the replacement above, so that the description and the texture agree on the
    // mode.
    m_Output.usageMode = m_UsageMode;
}

// Each of the three upload paths calls this once m_TextureID has its new contents, as the settings
// are applied to that device texture.
void ProceduralTexture::ApplySamplingSettings(bool hasMips, int colorSpace)
{
    int minimum = 1, maximum = 16;
    Texture::GetAnisoLimits(minimum, maximum);
    m_TextureSettings.Apply(GetGfxDevice(), m_TextureID, GetDimension(), hasMips, colorSpace, minimum, maximum);
}

void ProceduralTexture::UploadPlaceholder()
{
    Unload();
    static const std::uint8_t kPlaceholder[4] = {0xFF, 0x00, 0x00, 0xFF};
    GetGfxDevice().UploadTexture2D(m_TextureID, GetDimension(), kPlaceholder, sizeof(kPlaceholder), 1, 1,
                                   kTexFormatARGB32, 1, kUploadTextureCreateStorage, m_UsageMode, 0);
    RegisterTextureID(m_TextureID, this);
    m_Output.flags |= kProceduralTextureUploaded;
    m_Output.uploadState = kProceduralUploadPlaceholder;
    ApplySamplingSettings(false, 0);
}

void ProceduralTexture::UploadBakedData()
{
    const TextureParameters& baked = m_BakedParameters;
    // Baked records come from files: pixels must cover the chain they claim.
    const std::uint64_t needed = baked.width > 0 && baked.height > 0 && baked.mipLevels > 0 &&
                                         IsValidTextureFormat(baked.textureFormat)
                                     ? GetMipLevelOffset(baked.width, baked.height, baked.textureFormat,
                                                         std::min(baked.mipLevels, 32))
                                     : 0;
    // The offset of the level after the last one is the size of the whole chain: a 4 by 4 RGBA32
    // texture with three levels needs 64 + 16 + 4 = 84 bytes. Zero stands for unusable parameters.
    if (needed == 0 || needed > m_BakedData.size())
    {
        ReportTextureError(*this, "ProceduralTexture baked data does not match its parameters");
        return;
    }
    // Only after the checks, so a bad record leaves the texture already on the device in place.
    Unload();
    // One texel in texture coordinates: a width of 256 gives 0.00390625. The checks above rule out
    // a division by zero.
    m_TexelSizeX = 1.0f / float(baked.width);
    m_TexelSizeY = 1.0f / float(baked.height);
    const int colorSpace = GetUploadColorSpace();
    UploadTexture2DLevels(m_TextureID, m_BakedData.data(), m_BakedData.size(), baked.width, baked.height,
                          baked.mipLevels, baked.textureFormat, kUploadTextureCreateStorage, m_UsageMode, colorSpace,
                          GetMasterTextureLimit());
    RegisterTextureID(m_TextureID, this);
    m_Output.flags |= kProceduralTextureUploaded;
    m_Output.uploadState = kProceduralUploadBaked;
    ApplySamplingSettings(baked.mipLevels != 1, colorSpace);
    // UploadGeneratedData compares against these to decide whether the storage fits.
    m_UploadedWidth = baked.width;
    m_UploadedHeight = baked.height;
    m_UploadedMipCount = baked.mipLevels;
    m_UploadedFormat = baked.textureFormat;
    // Dropped, storage kept: a later upload re-reads the file.
    m_BakedData.clear();
}

// Puts a finished generation on the device, keeps a readable copy if the owner asks for one, and
// rebinds a cloned material's properties once. The buffer must hold the full mip chain in the
// output's texture format, as the data itself names no format.
void ProceduralTexture::UploadGeneratedData(const GeneratedTextureData& generated)
{
    GeneratedTextureData data = generated;
    // Zero asks for the full chain down to one pixel: 256 by 256 gives nine levels.
    if (data.mipCount == 0)
        data.mipCount = static_cast<std::uint8_t>(CalculateMipMapCount(data.width, data.height, 1));
    const int format = m_Output.textureFormat;
    std::uint32_t flags = 0;
    // If size, mip count and format all match the last upload, the existing storage is
    // overwritten. Any difference deletes the texture and has it created again.
    if (data.width != m_UploadedWidth || data.height != m_UploadedHeight || data.mipCount != m_UploadedMipCount ||
        format != m_UploadedFormat)
    {
        Unload();
        flags = kUploadTextureCreateStorage;
    }
    const std::uint64_t size = GetMipLevelOffset(data.width, data.height, format, data.mipCount);
    // Raising the size to at least 1 avoids a division by zero.
    m_TexelSizeX = 1.0f / float(std::max<int>(data.width, 1));
    m_TexelSizeY = 1.0f / float(std::max<int>(data.height, 1));
    const int colorSpace = GetUploadColorSpace();
    UploadTexture2DLevels(m_TextureID, static_cast<const std::uint8_t*>(data.buffer), std::size_t(size), data.width,
                          data.height, data.mipCount, format, flags, m_UsageMode, colorSpace, GetMasterTextureLimit());
    RegisterTextureID(m_TextureID, this);
    m_Output.flags |= kProceduralTextureUploaded;
    m_UploadedWidth = data.width;
    m_UploadedHeight = data.height;
    m_UploadedMipCount = data.mipCount;
    m_UploadedFormat = format;

    ProceduralMaterial* owner = GetOwner();
    if (owner != nullptr && IsRGBA8Format(format) && owner->IsReadable())
    {
        // Just the largest level is kept, which is what ReadPixelsFromCopy reads: 256 by 256 takes
        // 262144 bytes. Converting the width first keeps the product in size_t.
        const std::size_t bytes = std::size_t(data.width) * data.height * 4;
        const auto* pixels = static_cast<const std::uint8_t*>(data.buffer);
        m_BakedData.assign(pixels, pixels + bytes);
        m_BakedParameters = TextureParameters{data.width, data.height, data.mipCount, format};
    }
    // Done after the upload, so the material switches to this texture only once it has real
    // contents.
    if ((m_Output.flags & kProceduralTextureRebindProperties) != 0)
        RebindMaterialProperties();
    ApplySamplingSettings(data.mipCount != 1, colorSpace);
    // Set at the end because Unload, if it ran above, reset the state.
    m_Output.uploadState = kProceduralUploadGenerated;
}

void ProceduralTexture::RebindMaterialProperties()
{
    // Cleared before the owner is looked up, so the rebinding is tried once, whatever the outcome.
    m_Output.flags &= ~kProceduralTextureRebindProperties;
    ProceduralMaterial* owner = GetOwner();
    if (owner == nullptr)
        return;
    Glintform::PropertySheet* sheet = owner->GetWritablePropertySheet();
    owner->SetPropertiesChanged();
    if (sheet == nullptr)
        return;
    // The names are collected first and assigned afterwards, because SetTexture changes the sheet
    // this loop walks through.
    std::vector<std::int32_t> shown;
    for (int i = sheet->GetKindBegin(Glintform::kShaderPropTexture); i < sheet->GetKindEnd(Glintform::kShaderPropTexture);
         ++i)
    {
        const Glintform::TexturePropertyEntry entry = sheet->GetTextureEntry(sheet->GetValueOffset(i));
        // A match by device texture ID finds the properties that still show the source texture;
        // those set to something else are left alone.
        if (entry.texEnv != nullptr && entry.texEnv->GetAssignedTextureID() == m_ReplacedTextureID)
            shown.push_back(sheet->GetPropertyName(i).index);
    }
    for (std::int32_t name : shown)
        owner->SetTexture(name, this);
}

// The flag makes a second call do nothing. The recorded size and format are left as they are;
// ForgetUploadedData resets those.
void ProceduralTexture::Unload()
{
    if ((m_Output.flags & kProceduralTextureUploaded) == 0)
        return;
    GetGfxDevice().DeleteTexture(m_TextureID);
    m_Output.flags &= ~kProceduralTextureUploaded;
    m_Output.uploadState = kProceduralUploadNothing;
}

// No real upload matches these values, so the next generated one creates its storage.
void ProceduralTexture::ForgetUploadedData()
{
    m_UploadedWidth = 0;
    m_UploadedHeight = 0;
    m_UploadedMipCount = 0;
    m_UploadedFormat = kProceduralNoTextureFormat;
}

void ProceduralTexture::UploadToGfxDevice()
{
    // The baked parameters outlive the pixels, so a width of 0 means there is nothing to restore.
    if (m_BakedParameters.width == 0)
        return;
    if (!m_BakedData.empty())
    {
        UploadBakedData();
        return;
    }
    // The pixels were dropped after an earlier upload, so the object is read from its file again.
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);
}

bool ProceduralTexture::ReadPixelsFromCopy(const ImageReference& target) const
{
    ProceduralMaterial* owner = GetOwner();
    const std::string name = owner != nullptr ? owner->GetName() : "";
    // The output format must be 1, and an owner, if there is one, must be readable. Both failures
    // name the material in a warning; an unusable copy further down just returns false.
    if (m_Output.format != 1)
    {
        ReportProceduralTextureWarning(*this, "Substance " + name +
                                                  " should be set to RAW in order to use GetPixels32 on its "
                                                  "texture outputs.");
        return false;
    }
    if (owner != nullptr && !owner->IsReadable())
    {
        ReportProceduralTextureWarning(*this, "The isReadable property of Substance " + name +
                                                  " should be set to true in order to use GetPixels32 on its "
                                                  "texture outputs.");
        return false;
    }
    const TextureParameters& copy = m_BakedParameters;
    // The product is formed in 64 bits, so large sizes cannot wrap around and pass the test.
    if (m_BakedData.empty() || !IsRGBA8Format(copy.textureFormat) || copy.width <= 0 || copy.height <= 0 ||
        std::uint64_t(copy.width) * copy.height * 4 > m_BakedData.size())
        return false;
    // The image type wants a writable pointer, but here it is only the source of the blit, so the
    // pixels stay unchanged. A row is width times four bytes, without padding.
    const ImageReference source(copy.width, copy.height, copy.width * 4, copy.textureFormat,
                                const_cast<std::uint8_t*>(m_BakedData.data()));
    // A target of another size is scaled into rather than overrun.
    const bool sameSize = target.GetWidth() == copy.width && target.GetHeight() == copy.height;
    BlitImage(target, source, sameSize ? 0 : 2);
    return true;
}

bool ProceduralTexture::ExtractImage(const ImageReference& destination, int) const
{
    Image temporary;
    const ImageReference* target = &destination;
    // RGBA32 destinations are filled directly. Others go through a temporary RGBA32 image of the
    // copy's size, which is then converted and scaled into the destination.
    if (destination.GetFormat() != kTexFormatRGBA32)
    {
        temporary.Reformat(m_BakedParameters.width, m_BakedParameters.height, kTexFormatRGBA32, true);
        if (!temporary.HasData())
            return false;
        target = &temporary;
    }
    // Guards the direct path, since the temporary image was already checked above.
    if (!target->HasData())
        return false;
    if (!ReadPixelsFromCopy(*target))
    {
        ReportTextureError(*this, "Texture data not accessible.");
        return false;
    }
    if (target == &temporary)
        BlitImage(destination, temporary, 2);
    return true;
}
