// The displacement effects: a fisheye lens distortion and the twirl and
// vortex rotations around a centre. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/Base/SimpleImageEffect.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor::ImageEffects
{
struct Fisheye : CameraImageEffect
{
    float amountX;
    float amountY;
    OrvixEngine::Shader* fisheyeShader;
    OrvixEngine::Material* fisheyeMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

// Twirl and Vortex differ only in their default radius and their shader.
struct Twirl : SimpleImageEffect
{
    OrvixEngine::Vector2 radius;
    float angle;
    OrvixEngine::Vector2 center;

    void Ctor();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct Vortex : SimpleImageEffect
{
    OrvixEngine::Vector2 radius;
    float angle;
    OrvixEngine::Vector2 center;

    void Ctor();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
