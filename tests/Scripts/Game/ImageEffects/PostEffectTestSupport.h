// Test support of the post effect: the pools' teardown (the pool's textures,
// also those a reset forgot, are engine objects the world does not know, so
// every render texture is destroyed while the device is still there) and the
// chain with every stage off.
#pragma once

#include "Scripts/Game/ImageEffects/PostEffect/PostEffect.h"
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

// Every stage of the chain off (the limit stays as set).
inline void AllStagesOff(Kelvandor::ImageEffects::PostEffect* effect)
{
    effect->colorEffectEnabled = false;
    effect->lensEnabled = false;
    effect->prePassEnabled = false;
    effect->dofEnabled = false;
    effect->bloomEnabled = false;
    effect->grainAmount = 0.0f;
}
} // namespace EffectTests
