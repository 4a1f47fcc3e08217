// Two lens effects: a tilt shift that blurs outside a sharp band (or area)
// with a depth-independent lens blur, optionally at half size, and a
// vignette that darkens and blurs towards the borders and then pulls the
// colour channels apart. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
struct TiltShift : CameraImageEffect
{
    // 0 a band, any other value an area (the pass's low bit).
    std::int32_t mode;
    std::int32_t quality;
    float areaSize;
    float blurLimit;
    // The blur runs at the source size shifted right by this many bits.
    std::int32_t downsample;
    OrvixEngine::Shader* tiltShiftShader;
    OrvixEngine::Material* tiltShiftMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct VignetteAndChromaticAberration : CameraImageEffect
{
    // 1 the spread aberration (pass 2), any other value the simple one.
    std::int32_t mode;
    float intensity;
    float chromaticAberration;
    float secondaryAberration;
    float edgeBlur;
    float edgeBlurSpread;
    float aberrationFalloff;
    float aberrationSpread;
    OrvixEngine::Shader* vignetteShader;
    OrvixEngine::Shader* blurShader;
    OrvixEngine::Shader* aberrationShader;
    OrvixEngine::Material* vignetteMaterial;
    OrvixEngine::Material* blurMaterial;
    OrvixEngine::Material* aberrationMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
