// The two whole-image blurs: Blur, a plain behaviour with one material for
// all its components, downsampling to a quarter with four taps and then
// spreading a cone of four-tap passes; and BlurOptimized, separable passes
// after a power-of-two downsample. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
struct Blur : OrvixEngine::MonoBehaviour
{
    std::int32_t iterations;
    float blurSpread;
    OrvixEngine::Shader* blurShader;
    // Class-wide: made by the first component that needs it, from its
    // shader, and destroyed when any component is disabled.
    static OrvixEngine::Material* sharedMaterial;

    void Ctor();
    OrvixEngine::Material* GetMaterial();
    void Start();
    void OnDisable();
    void DownsampleQuarter(OrvixEngine::RenderTexture* source,
                           OrvixEngine::RenderTexture* destination);
    void FourTapPass(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination,
                     std::int32_t iteration);
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct BlurOptimized : CameraImageEffect
{
    // The working size is the source's shifted right by this many bits.
    std::int32_t downsample;
    float blurSize;
    std::int32_t blurIterations;
    // 0 the seven-tap passes, any other value the nine-tap ones.
    std::int32_t blurType;
    OrvixEngine::Shader* blurShader;
    OrvixEngine::Material* blurMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnDisable();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
