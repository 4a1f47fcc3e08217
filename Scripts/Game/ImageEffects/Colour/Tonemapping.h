// Maps a high-dynamic-range image to the displayable range: four fixed
// operators, one through a user curve baked into a 256 x 1 texture, and two
// adaptive ones that measure the image's log luminance by halving a square
// copy down to 1 x 1 and blend it over time into a persistent 1 x 1 target.
// Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

namespace OrvixEngine
{
struct AnimationCurve;
struct Texture2D;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct Tonemapping : CameraImageEffect
{
    // 0 to 6: see OnRenderImage.
    std::int32_t operatorType;
    // The side of the square the adaptive types measure; below 2 counts as
    // 2 for the frame.
    std::int32_t adaptiveSize;
    OrvixEngine::AnimationCurve* userCurve;
    OrvixEngine::Texture2D* curveTexture;
    float exposure;
    float midGrey;
    float whitePoint;
    float adaptationRate;
    OrvixEngine::Shader* tonemapShader;
    OrvixEngine::Material* tonemapMaterial;
    OrvixEngine::RenderTexture* luminanceTarget;
    std::int32_t luminanceFormat;

    void Ctor();
    bool PrepareResources_Impl();
    // Bakes userCurve over its whole time range into curveTexture (an empty
    // or missing curve becomes (0, 0) to (2, 1)); returns 1 / range.
    float BakeCurve();
    // Makes the 1 x 1 adapted-luminance target when there is none; true when
    // it was made now.
    bool EnsureLuminanceTarget();
    void OnDisable();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
