// What the sprite library installs at start-up: texture reloads mark every
// sprite's texture coordinates for derivation again.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture/Texture.h"

namespace
{
void InstallSpriteReloadHook(void*)
{
    GetTextureReloadHooks().markAllSpriteRenderDataDirty = &Sprite::MarkAllRenderDataDirty;
}

void RemoveSpriteReloadHook(void*)
{
    TextureReloadHooks& hooks = GetTextureReloadHooks();
    if (hooks.markAllSpriteRenderDataDirty == &Sprite::MarkAllRenderDataDirty)
        hooks.markAllSpriteRenderDataDirty = nullptr;
}

StartupShutdownRegistrar s_SpriteReloadHook(&InstallSpriteReloadHook, &RemoveSpriteReloadHook);
} // namespace
