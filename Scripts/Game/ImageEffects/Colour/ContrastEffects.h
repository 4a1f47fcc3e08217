// The contrast effects: an unsharp mask against a blurred quarter-size copy,
// and a contrast stretch over a luminance range that is reduced to 1 x 1 each
// frame and adapted over time in two 1 x 1 textures used in turn. Main
// thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Texture;
}

namespace Kelvandor::ImageEffects
{
struct ContrastEnhance : CameraImageEffect
{
    float intensity;
    float threshold;
    OrvixEngine::Material* separableBlurMaterial;
    OrvixEngine::Material* compositeMaterial;
    // The blur's step in texels of the quarter-size image.
    float blurSpread;
    OrvixEngine::Shader* separableBlurShader;
    OrvixEngine::Shader* compositeShader;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct ContrastStretch : OrvixEngine::MonoBehaviour
{
    float adaptationSpeed;
    float limitMinimum;
    float limitMaximum;
    // The adapted range (r: low, g: high), written in turn.
    ScriptArray<OrvixEngine::RenderTexture*>* adaptTextures;
    std::int32_t currentAdaptIndex;
    OrvixEngine::Shader* luminanceShader;
    OrvixEngine::Material* luminanceMaterial;
    OrvixEngine::Shader* reduceShader;
    OrvixEngine::Material* reduceMaterial;
    OrvixEngine::Shader* adaptShader;
    OrvixEngine::Material* adaptMaterial;
    OrvixEngine::Shader* applyShader;
    OrvixEngine::Material* applyMaterial;

    void Ctor();
    // Each made from its shader on first use (hide flags 61).
    OrvixEngine::Material* get_materialLuminance();
    OrvixEngine::Material* get_materialReduce();
    OrvixEngine::Material* get_materialAdapt();
    OrvixEngine::Material* get_materialApply();
    // A missing shader counts as unsupported: the component is switched off
    // without a notice.
    void Start();
    void OnEnable();
    void OnDisable();
    // Moves the stored range towards current's at a rate independent of the
    // frame rate.
    void CalculateAdaptation(OrvixEngine::Texture* current);
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
