// The one-shader bloom: a thresholded downsample to a half or a quarter of
// the frame, blurred in separable passes and added over it. No flares, no
// HDR decision (its temporaries take the source's format). Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
struct BloomOptimized : CameraImageEffect
{
    float threshold;
    float intensity;
    float blurSize;
    // 0 a quarter of the frame at half the spread, any other value a half.
    std::int32_t resolution;
    std::int32_t blurIterations;
    // 0 the seven-tap blur passes, any other value the nine-tap ones.
    std::int32_t blurType;
    OrvixEngine::Shader* bloomShader;
    OrvixEngine::Material* bloomMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnDisable();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
