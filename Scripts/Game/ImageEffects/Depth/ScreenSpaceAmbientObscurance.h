// Ambient obscurance: view-space positions rebuilt from the camera's depth
// with the projection, eight rotated samples around each pixel, a separable
// depth-aware blur, and the frame darkened by the result. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

namespace OrvixEngine
{
struct Texture2D;
}

namespace Kelvandor::ImageEffects
{
struct ScreenSpaceAmbientObscurance : CameraImageEffect
{
    float intensity;
    float radius;
    std::int32_t blurIterations;
    float blurStep;
    // The occlusion image is the source size shifted right by this.
    std::int32_t downsample;
    OrvixEngine::Texture2D* randomTexture;
    OrvixEngine::Shader* obscuranceShader;
    OrvixEngine::Material* obscuranceMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnDisable();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
