// The post effect's shared render textures, kept from frame to frame and
// handed out by width, height, depth bits and format. Textures are made on
// demand and only freed by DestroyAll. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Foundation/Utilities/Singletons.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
struct RenderTexturePool : ClassSingleton<RenderTexturePool>
{
    using TextureList = System::Collections::Generic::List<OrvixEngine::RenderTexture*>;

    // Every texture the pool made, in creation order, and those free to hand
    // out; both made on first use.
    TextureList* allTextures;
    TextureList* freeTextures;

    void Ctor() {}
    OrvixEngine::RenderTexture* AcquireTexture(std::int32_t width, std::int32_t height,
                                               std::int32_t depth,
                                               OrvixEngine::RenderTextureFormat format);
    void ReleaseTexture(OrvixEngine::RenderTexture* texture);
    void ReplaceTexture(OrvixEngine::RenderTexture*& current, OrvixEngine::RenderTexture* next);
    void ReleaseAll();
    void DestroyAll();
    void LogContents();
    void LogUsage(System::String* label);
};

// A texture of the shared pool with the image's size and format and no depth
// buffer, as the post effect's passes take them.
OrvixEngine::RenderTexture* AcquirePooledLike(OrvixEngine::RenderTexture* image);
} // namespace Kelvandor::ImageEffects
