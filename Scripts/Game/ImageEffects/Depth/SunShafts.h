// Sun shafts: the bright sky around the sun's screen position, found by the
// depth texture or against the skybox, blurred radially towards the sun at a
// lower resolution and laid back over the frame. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/Color.h"

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor::ImageEffects
{
struct SunShafts : CameraImageEffect
{
    // The working size: 0 a quarter, 1 a half, 2 the full source.
    std::int32_t resolution;
    // 0 a screen blend, any other value an additive one.
    std::int32_t compositeMode;
    // The sun's position; without it the sun sits at the screen's centre.
    OrvixEngine::Transform* sunSource;
    // Double radial blur steps, 1 to 4.
    std::int32_t radialPasses;
    OrvixEngine::Color shaftColor;
    OrvixEngine::Color brightThreshold;
    float blurLength;
    float shaftStrength;
    // The shafts' screen radius around the sun.
    float maxRadius;
    // Find the sky by depth (otherwise against a skybox image).
    bool useDepth;
    OrvixEngine::Shader* shaftsShader;
    OrvixEngine::Material* shaftsMaterial;
    OrvixEngine::Shader* clearShader;
    OrvixEngine::Material* clearMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
