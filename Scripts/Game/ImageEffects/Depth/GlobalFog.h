// Distance and height fog drawn after the opaque geometry: each pixel's world
// position is rebuilt from the camera's depth texture along the ray through
// the view frustum's corner, then blended towards the scene's fog colour.
// Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

namespace Kelvandor::ImageEffects
{
struct GlobalFog : CameraImageEffect
{
    bool applyDistanceFog;
    // Distance fog by the radial distance from the camera, not the depth.
    bool radialDistance;
    bool applyHeightFog;
    // The world height of the fog's top.
    float fogTopY;
    float heightDensity;
    // Pushes the distance fog away from the camera.
    float startOffset;
    OrvixEngine::Shader* fogShader;
    OrvixEngine::Material* fogMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
    // A full-screen quad whose vertices carry the index of their frustum
    // corner row as z: 3 bottom left, 2 bottom right, 1 top right, 0 top left.
    static void DrawFogQuad(OrvixEngine::RenderTexture* source,
                            OrvixEngine::RenderTexture* destination,
                            OrvixEngine::Material* material, std::int32_t pass);
};
} // namespace Kelvandor::ImageEffects
