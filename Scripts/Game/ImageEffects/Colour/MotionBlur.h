// A motion trail: every frame is blended over a persistent accumulation of
// the earlier ones, which is then shown. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/SimpleImageEffect.h"

namespace OrvixEngine
{
struct RenderTexture;
}

namespace Kelvandor::ImageEffects
{
struct MotionBlur : SimpleImageEffect
{
    // Share of the earlier frames kept; clamped to 0..0.92 every frame.
    float trailAmount;
    // Blur the accumulation each frame through a quarter-size copy.
    bool softenAccumulation;
    // The persistent target (hide flags 61), remade when the source's size
    // changes and destroyed when the component is disabled.
    OrvixEngine::RenderTexture* accumulation;

    void Ctor();
    // Off on a device without render textures, then the base's checks.
    void Start();
    void OnDisable();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
