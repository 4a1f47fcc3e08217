// Cubemap creation, upload, mip rebuild, registration and its record
// ("m_SourceTextures" after the Texture2D fields).
#include "Runtime/Textures/Cubemap/Cubemap.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

namespace
{
// A power of two has a single set bit, which subtracting 1 clears: 64 & 63 is 0, while 96 & 95 is
// 64. Zero also passes, as 0 & -1 is 0.
bool IsPowerOfTwoOrZero(int value)
{
    return (value & (value - 1)) == 0;
}

Object* CreateCubemap(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Cubemap>(label, mode);
}

void RegisterCubemapClass()
{
    // The parent class has to be registered first, since the registration below names it by its
    // class ID.
    EnsureClassRegistered(Texture2D::kClassID);
    RegisterClassInfo(Cubemap::kClassID, Texture2D::kClassID, "Cubemap", sizeof(Cubemap),
                      &CreateCubemap, false);
}

const EngineClassRegistration s_Cubemap(Cubemap::kClassID, &RegisterCubemapClass, nullptr,
                                        nullptr, nullptr);
} // namespace

// The source list starts with one default entry for each face, so a new cubemap already has six
// slots to record.
Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode)
    : Texture2D(label, mode), m_SourceTextures(kFaceCount)
{
}

// Handles only the field this class adds; the Texture2D fields belong to the base named in the
// macro below.
template <class TransferFunction> void Cubemap::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(Cubemap, Texture2D)

bool Cubemap::InitTexture(int width, int height, TextureFormat format, std::uint32_t flags,
                          int imageCount, int mipCount, std::intptr_t nativeTexture)
{
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height))
    {
        ReportTextureError(*this, "Texture has non-power of two size");
        return false;
    }
    if (width != height)
    {
        ReportTextureError(*this, "Cubemap faces must be square");
        return false;
    }
    // With width and height equal, the width serves for both, and kFaceCount replaces the caller's
    // image count. UploadTexture and RebuildMipMap rely on that count and refuse any other.
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount,
                                  nativeTexture);
}

void Cubemap::UploadTexture(bool force)
{
    SharedTextureData* data = GetSharedData();
    if (GetGLWidth() != GetGLHeight() || data == nullptr || data->GetImageCount() != kFaceCount)
    {
        // Faces that are not square would be read past their data as square
        // ones: no upload either.
        ReportLogMessage("GetGLWidth() != GetGLHeight() || GetImageCount() != 6", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return;
    }
    // Unsharing can give this texture its own copy of the data, so the pointer read above may be
    // stale and is fetched again.
    UnshareTextureData();
    data = GetSharedData();
    // This reference is for the device and is handed back through ReleaseSharedTextureData below.
    // It keeps the pixels alive during the upload even when ReleaseData drops the texture's own
    // hold at the end.
    data->AddRef();
    // Device storage is created on the first upload or when forced; later uploads write into the
    // storage that exists.
    const std::uint32_t flags = force || !m_IsUploaded
                                    ? kUploadTextureAlways | kUploadTextureCreateStorage
                                    : kUploadTextureAlways;
    // The size of one face with its whole mip chain, which is also the step from face to face.
    // Without padding, a 4 x 4 face of 4-byte pixels with three levels takes 64 + 16 + 4 = 84
    // bytes, and six faces take 504.
    const std::size_t faceBytes = std::size_t(data->GetCompleteImageSize());
    GfxDevice& device = GetGfxDevice();
    device.UploadTextureCube(m_TextureID, data->GetLevelData(0, 0), faceBytes * kFaceCount,
                             faceBytes, GetGLWidth(), data->GetFormat(), m_MipCount, flags,
                             GetUploadColorSpace());
    device.ReleaseSharedTextureData(data);
    RegisterTextureID(m_TextureID, this);
    // Each upload sets clamp again, so a wrap mode chosen earlier does not last past this point.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_IsUploaded = true;
    device.SetTextureName(m_TextureID, GetName());
    // Must stay last: the upload above reads from this data.
    if (!m_IsReadable)
        ReleaseData();
}

void Cubemap::RebuildMipMap()
{
    // Without a mip chain there is nothing to rebuild, which is not an error; the two cases below
    // are reported and leave the data as it was.
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetEffectiveFormat()))
    {
        ReportTextureError(*this, "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    const SharedTextureData* data = GetSharedData();
    if (data == nullptr || data->GetImageCount() != kFaceCount)
    {
        ReportTextureError(*this, "Cubemap must have 6 faces");
        return;
    }
    // Each face is rebuilt in place from its level 0, as a 2D image's chain.
    Texture2D::RebuildMipMap();
}

Cubemap* NewCubemapObject(int mode, MemoryLabel label)
{
    return NewTextureObject<Cubemap>(mode, label);
}
