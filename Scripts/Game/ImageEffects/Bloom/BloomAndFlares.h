// The older bloom with flares: seven shaders, always at a quarter of the
// frame, one separable-blur material, and flares only when they are
// switched on. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/Color.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture;
}

namespace Kelvandor::ImageEffects
{
struct BloomAndFlares : CameraImageEffect
{
    std::int32_t auxMode;
    std::int32_t compositePass;
    // As Bloom's: 0 automatic, 1 on, any other value off.
    std::int32_t hdrMode;
    bool hdrActive;
    float blurSpread;
    float brightPassWeight;
    float intensity;
    float threshold;
    // Raised to 1 when below and stored; no upper bound.
    std::int32_t blurIterations;
    bool flaresEnabled;
    std::int32_t flareBlurIterations;
    // As Bloom's: 0 ghosts, 1 streaks, any other value both.
    std::int32_t flareMode;
    float flareStretchWidth;
    float flareIntensity;
    float flareThreshold;
    OrvixEngine::Color flareColorA;
    OrvixEngine::Color flareColorB;
    OrvixEngine::Color flareColorC;
    OrvixEngine::Color flareColorD;
    OrvixEngine::Texture* flareMask;
    OrvixEngine::Shader* flareShader;
    OrvixEngine::Material* flareMaterial;
    OrvixEngine::Shader* vignetteShader;
    OrvixEngine::Material* vignetteMaterial;
    OrvixEngine::Shader* separableBlurShader;
    OrvixEngine::Material* separableBlurMaterial;
    OrvixEngine::Shader* addShader;
    OrvixEngine::Material* addMaterial;
    OrvixEngine::Shader* blendShader;
    OrvixEngine::Material* blendMaterial;
    OrvixEngine::Shader* streakShader;
    OrvixEngine::Material* streakMaterial;
    OrvixEngine::Shader* brightPassShader;
    OrvixEngine::Material* brightPassMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void BrightFilter(float thresh, float weight, OrvixEngine::RenderTexture* from,
                      OrvixEngine::RenderTexture* to);
    void ApplyVignette(float amount, OrvixEngine::RenderTexture* from,
                       OrvixEngine::RenderTexture* to);
    void BlendFlares(OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to);
    void AddOnto(float amount, OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to);
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
