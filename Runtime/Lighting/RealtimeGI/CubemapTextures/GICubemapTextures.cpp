/*
 * Answers a cube map request with an engine Cubemap wrapped in an updater, which is wrapped in
 * turn in a texture object. On construction the updater caches a CPU pointer per face and the row
 * pitch; pixels are written through those pointers, and CommitTexture then uploads them. Ownership
 * runs down the chain: destroying the texture destroys its updater, which destroys the cube map.
 * The updater keeps only the cube map's instance ID and looks the object up again when it commits
 * or dies.
 */
#include "Runtime/Lighting/RealtimeGI/CubemapTextures/GICubemapTextures.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Lighting/RealtimeGI/GITextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"

#include <climits>

OrvixGPUCubeMapTextureUpdater::OrvixGPUCubeMapTextureUpdater(Cubemap& cubemap,
                                                             std::uint32_t identifier)
    : m_Cubemap(cubemap.GetInstanceID()), m_Identifier(identifier)
{
    // The kit writes through these pointers: no other texture may share them.
    cubemap.UnshareTextureData();
    SharedTextureData* data = cubemap.GetSharedData();
    // The faces lie one after another, each as long as the complete image size, so face 2 starts
    // at twice that size. Without CPU data every face pointer is null.
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        m_Faces[face] = data != nullptr && data->GetData() != nullptr
                            ? data->GetData() + std::size_t(data->GetCompleteImageSize()) * face
                            : nullptr;
    const std::uint64_t pitch =
        GetBytesFromWidthAndFormat(cubemap.GetDataWidth(), cubemap.GetEffectiveFormat());
    // A pitch too large for 32 bits becomes 0 rather than a truncated, plausible-looking value.
    m_RowPitch = pitch <= UINT32_MAX ? std::uint32_t(pitch) : 0;
    m_MipCount = std::uint32_t(cubemap.GetMipmapCount());
}

OrvixGPUCubeMapTextureUpdater::~OrvixGPUCubeMapTextureUpdater()
{
    DestroyObjectNow(PPtr<Cubemap>(m_Cubemap).Get());
}

void OrvixGPUCubeMapTextureUpdater::DestroyUpdater()
{
    delete this;
}

void* OrvixGPUCubeMapTextureUpdater::GetFacePointer(std::uint32_t face)
{
    return face < 6 ? m_Faces[face] : nullptr;
}

void OrvixGPUCubeMapTextureUpdater::CommitTexture()
{
    // The lookup gives null once the cube map is gone, and the commit then does nothing.
    if (Cubemap* cubemap = PPtr<Cubemap>(m_Cubemap).Get())
        cubemap->UpdateImageData(false, false);
}

OrvixGPUTexture::~OrvixGPUTexture()
{
    // DestroyUpdater deletes the updater itself, so the pointer must not be deleted here as well.
    if (m_Updater != nullptr)
        m_Updater->DestroyUpdater();
}

void OrvixGPUTexture::DestroyTexture()
{
    delete this;
}

Enlighten::IGpuTexture* OrvixGPUTextureAllocator::AllocateGICubemapTexture(std::uint32_t edge,
                                                                           std::uint32_t identifier)
{
    // The edge is checked before the cast, since a value above INT_MAX does not fit the int
    // parameter.
    Cubemap* cubemap = edge <= std::uint32_t(INT_MAX)
                           ? CreateGICubemap(int(edge), kTexFormatRGBA32, 2, true)
                           : nullptr;
    if (cubemap == nullptr)
    {
        ReportLogMessage("Error allocating texture for dynamic cubemap.", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return nullptr;
    }
    return new OrvixGPUTexture(new OrvixGPUCubeMapTextureUpdater(*cubemap, identifier));
}
