// Full-screen quads drawn with the engine's immediate GL operations for the
// image effects: a rectangle in the 0..1 orthographic space, a plane filling
// a camera's view at a distance, and one-texel edge strips; every pass of
// the material, with the source as _MainTex. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Camera;
struct Material;
struct RenderTexture;
struct Texture;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
// GL.Begin's mode for a list of quads.
inline constexpr std::int32_t kGLQuadsMode = 7;

struct EffectQuadDrawer : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    // The component draws nothing of its own: it logs so and passes the
    // image on unchanged, so the destination is always written.
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
    static void DrawCameraPlane(float distance, OrvixEngine::Texture* source,
                                OrvixEngine::RenderTexture* destination,
                                OrvixEngine::Material* material, OrvixEngine::Camera* camera);
    static void DrawEdgeStrips(OrvixEngine::RenderTexture* destination,
                               OrvixEngine::Material* material);
    static void DrawQuad(float x1, float x2, float y1, float y2, OrvixEngine::Texture* source,
                         OrvixEngine::RenderTexture* destination, OrvixEngine::Material* material);
};

// One quad from (x1, y1) to (x2, y2) at depth z, corners (x1, y1), (x2, y1),
// (x2, y2), (x1, y2) with texture coordinates (0, 1), (1, 1), (1, 0), (0, 0).
void DrawEffectQuadCorners(float x1, float y1, float x2, float y2, float z);
} // namespace Kelvandor::ImageEffects
