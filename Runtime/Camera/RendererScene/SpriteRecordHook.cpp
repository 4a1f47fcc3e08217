// Deleting a sprite tells the intermediate records that draw it; the sprite
// library sits below the renderer scene, so the scene installs the call.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"
#include "Runtime/Textures/Sprites/Sprite.h"

namespace
{
void TellRecordSpriteDeleted(IntermediateRenderer* renderer)
{
    renderer->OnDrawnSpriteDeleted();
}

void InstallSpriteRecordHook(void*)
{
    Sprite::SetIntermediateRendererDeletedHook(&TellRecordSpriteDeleted);
}

void RemoveSpriteRecordHook(void*)
{
    Sprite::SetIntermediateRendererDeletedHook(nullptr);
}

StartupShutdownRegistrar s_SpriteRecordHook(&InstallSpriteRecordHook, &RemoveSpriteRecordHook);
} // namespace
