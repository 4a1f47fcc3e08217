// Darkens creases: the full-size linear depth against a blurred half-size
// copy of it. Needs the camera's depth texture. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

namespace Kelvandor::ImageEffects
{
struct CreaseShading : CameraImageEffect
{
    float intensity;
    // Blur rounds over the half-size depth.
    std::int32_t softness;
    float spread;
    OrvixEngine::Shader* blurShader;
    OrvixEngine::Material* blurMaterial;
    OrvixEngine::Shader* depthFetchShader;
    OrvixEngine::Material* depthFetchMaterial;
    OrvixEngine::Shader* creaseApplyShader;
    OrvixEngine::Material* creaseApplyMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
