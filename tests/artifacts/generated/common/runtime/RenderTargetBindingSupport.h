// The render-texture binding the cameras install in the player (they are not
// linked into every binding test): the texture's surfaces, made first, or
// the back buffer for none.
#pragma once

#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

#include <cstdint>

inline bool BindLikeTheCameras(RenderTexture* texture, int mipLevel, int face, std::uint32_t flags)
{
    if (texture == nullptr)
        return SetBackBufferActive(0, face, flags);
    if (!texture->Create())
        return false;
    RenderTargetSetup setup;
    setup.color[0] = texture->GetColorSurface();
    setup.depth = texture->GetDepthSurface();
    setup.colorCount = 1;
    setup.cubemapFace = face;
    RenderTexture* const textures[1] = {texture};
    return RenderTexture::SetActive(setup, textures, flags);
}
