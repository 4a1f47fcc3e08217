/*
 * Creates the 2D textures and cube maps that hold GI results. Both creators follow one path: make
 * the object, set its hide flags, initialise its storage, then pass it to a shared finishing step
 * that names it, clears its pixels and uploads it. A failure at any point ends in null.
 */
#include "Runtime/Lighting/RealtimeGI/GITextures.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cstring>

namespace
{
constexpr int kGITextureHideFlags = 61;

// The texture's own pixels set to zero and sent to the device, mips as they are.
template <class T> T* FinishGITexture(T* texture, bool initialized, const char* name, int usageMode)
{
    // The object already exists when initialising fails, so it is destroyed here and the caller
    // has nothing to release.
    if (!initialized || texture->GetSharedData() == nullptr)
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetUsageMode(usageMode);
    // Unsharing comes before the clear, so that zeros are not written into pixels another holder
    // uses. The data pointer is fetched again afterwards because unsharing may replace the block.
    texture->UnshareTextureData();
    SharedTextureData* data = texture->GetSharedData();
    std::memset(data->GetData(), 0, data->GetDataSize());
    texture->UploadOnly();
    return texture;
}
} // namespace

Texture2D* CreateGITexture2D(int width, int height, TextureFormat format, int usageMode,
                             const char* name)
{
    Texture2D* texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kGITextureHideFlags);
    const bool initialized = texture->InitTexture(width, height, format, 0, 1, -1, 0);
    return FinishGITexture(texture, initialized, name, usageMode);
}

Cubemap* CreateGICubemap(int size, TextureFormat format, int usageMode, bool mipmaps)
{
    Cubemap* cubemap = NewCubemapObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (cubemap == nullptr)
        return nullptr;
    cubemap->SetHideFlags(kGITextureHideFlags);
    const bool initialized = cubemap->InitTexture(
        size, size, format, mipmaps ? kTextureCreateMipChain : 0, Cubemap::kFaceCount, -1, 0);
    // The filter mode is set only on a cube map with storage; a failed one goes straight to
    // destruction.
    if (initialized)
        cubemap->SetFilterMode(2);
    return FinishGITexture(cubemap, initialized, "Orvix GI cubemap", usageMode);
}
