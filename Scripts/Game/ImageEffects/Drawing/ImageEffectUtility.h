// Helpers the image effects share: the rotation distortion of the twirl and
// vortex effects, and two blits kept for old callers. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace OrvixEngine
{
struct Material;
struct RenderTexture;
struct Texture;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct ImageEffectUtility : System::Object
{
    // Sends the rotation (angle in degrees about z), the centre-and-radius
    // vector and the angle in radians, then blits through every pass. An
    // upside-down source (negative texel height) mirrors the angle and the
    // centre's y.
    static void ApplyDistortion(OrvixEngine::Material* material, OrvixEngine::Texture* source,
                                OrvixEngine::RenderTexture* destination, float angle,
                                OrvixEngine::Vector2 center, OrvixEngine::Vector2 radius);
    static void LegacyBlit(OrvixEngine::Texture* source, OrvixEngine::RenderTexture* destination);
    static void LegacyBlitWithMaterial(OrvixEngine::Texture* source,
                                       OrvixEngine::RenderTexture* destination,
                                       OrvixEngine::Material* material);
};
} // namespace Kelvandor::ImageEffects
