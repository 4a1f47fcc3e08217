// The single-pass colour effects: a greyscale remap through a ramp texture,
// a sepia tone, and a texture overlay with a blend mode per shader pass.
// Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/Base/SimpleImageEffect.h"

namespace OrvixEngine
{
struct Texture;
}

namespace Kelvandor::ImageEffects
{
struct Grayscale : SimpleImageEffect
{
    OrvixEngine::Texture* rampTexture;
    float rampOffset;

    void Ctor() {}
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct SepiaTone : SimpleImageEffect
{
    void Ctor() {}
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct ScreenOverlay : CameraImageEffect
{
    // The shader pass drawn.
    std::int32_t blendMode;
    float intensity;
    OrvixEngine::Texture* overlayTexture;
    OrvixEngine::Shader* overlayShader;
    OrvixEngine::Material* overlayMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    // A blend mode the shader has no pass for is reported by the blit and
    // the frame then copied unchanged, so the destination is always written.
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
