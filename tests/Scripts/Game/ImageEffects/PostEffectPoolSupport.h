// Test teardown for pools: the pool's textures, also those a reset forgot,
// are engine objects the world does not know, so every render texture is
// destroyed while the device is still there.
#pragma once

#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"

namespace EffectTests
{
inline void DestroyPoolTextures(Kelvandor::ImageEffects::RenderTexturePool* pool)
{
    if (pool != nullptr)
        pool->DestroyAll();
    ScriptArray<OrvixEngine::Object*>* textures =
        OrvixEngine::Object::FindObjectsOfType(ScriptTypeObjectOf<OrvixEngine::RenderTexture>());
    for (int i = 0; textures != nullptr && i < textures->Length(); ++i)
        if (OrvixEngine::Object::op_Implicit(textures->At(i)))
            OrvixEngine::Object::DestroyImmediate(textures->At(i));
}
} // namespace EffectTests
