// What the laser and lightning beams share: the main-texture property both
// scroll and tile, the flares and the tiling after a cast; and the push of a
// ray-cast hit's body, which the projectiles use too. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct LineRenderer;
struct Texture;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::WeaponKit
{
inline System::String* BeamTextureProperty()
{
    return ORVIX_STR("_MainTex");
}

// A velocity change of forward × force at the hit point, when the hit
// collider has a body.
void PushHitBody(OrvixEngine::RaycastHit& hit, OrvixEngine::Vector3 forward, float force);

// The cast of both beams: the hit record cleared, then filled by a ray from
// the object's position along its forward axis up to `maxLength` against
// `layers`; `length` the distance to the hit or `maxLength`.
bool CastBeamRay(OrvixEngine::Transform* self, OrvixEngine::RaycastHit& hit, float maxLength,
                 std::int32_t layers, OrvixEngine::Vector3& origin, OrvixEngine::Vector3& forward,
                 float& length);
// The start-up of both beams: the first frame shown unless scrolling; the
// random scroll start in [0, 5].
float BeamStartUp(OrvixEngine::LineRenderer* line, ScriptArray<OrvixEngine::Texture*>* frames,
                  bool scrollTexture);
// Shows one frame on the line's material.
void ShowBeamFrame(OrvixEngine::LineRenderer* line, OrvixEngine::Texture* frame);
// The scroll offset of this frame.
void ScrollBeam(OrvixEngine::LineRenderer* line, float scrollSpeed, float scrollOffset);
// Texture repeats over the visible length.
float BeamTiling(float length, float tilesPer10Units);
void SetBeamTiling(OrvixEngine::LineRenderer* line, float tiling);
// The end flare half a unit before the hit, or at the far end; the start
// flare a tenth ahead of the origin.
void PlaceBeamFlares(OrvixEngine::Transform* endFlare, OrvixEngine::Transform* startFlare,
                     OrvixEngine::Vector3 origin, OrvixEngine::Vector3 forward, bool hit,
                     OrvixEngine::Vector3 hitPoint, float length);
} // namespace Kelvandor::WeaponKit
