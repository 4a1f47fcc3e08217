/*
 * Helper functions for a beam drawn with a line renderer: casting its ray, animating and tiling
 * its texture, placing its flares and pushing what it hits. CastBeamRay yields the origin,
 * direction and length that BeamTiling and PlaceBeamFlares take as input. Nothing is stored here,
 * so the caller carries these values from one call to the next.
 */
#include "Scripts/Game/WeaponKit/Effects/BeamSupport.h"

#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

void PushHitBody(OrvixEngine::RaycastHit& hit, Vector3 forward, float force)
{
    OrvixEngine::Rigidbody* body = hit.get_rigidbody();
    // A hit collider need not belong to a rigidbody; such a hit is left without a push.
    if (!OrvixEngine::Object::op_Implicit(body))
        return;
    body->AddForceAtPosition(forward * force, hit.get_point(),
                             OrvixEngine::ForceMode::VelocityChange);
}

bool CastBeamRay(OrvixEngine::Transform* self, OrvixEngine::RaycastHit& hit, float maxLength,
                 std::int32_t layers, Vector3& origin, Vector3& forward, float& length)
{
    // Cleared first, so that a miss does not leave the data of an earlier hit with the caller.
    hit = OrvixEngine::RaycastHit{};
    origin = ScriptNullCheck(self)->get_position();
    forward = self->get_forward();
    OrvixEngine::Ray ray{};
    ray.Ctor(origin, forward);
    const bool found = OrvixEngine::Physics::Raycast(ray, hit, maxLength, layers);
    // A miss still gives a usable length: the beam then reaches its full maxLength.
    length = found ? Vector3::Distance(origin, hit.get_point()) : maxLength;
    return found;
}

float BeamStartUp(OrvixEngine::LineRenderer* line, ScriptArray<OrvixEngine::Texture*>* frames,
                  bool scrollTexture)
{
    // The line is touched only when there is a first frame to show; a scrolling beam keeps its own
    // texture.
    if (!scrollTexture && frames != nullptr && frames->Length() >= 1)
        ShowBeamFrame(line, frames->At(0));
    return OrvixEngine::Random::Range(0.0f, 5.0f);
}

void ShowBeamFrame(OrvixEngine::LineRenderer* line, OrvixEngine::Texture* frame)
{
    ScriptNullCheck(ScriptNullCheck(line)->get_material())->set_mainTexture(frame);
}

void ScrollBeam(OrvixEngine::LineRenderer* line, float scrollSpeed, float scrollOffset)
{
    // The offset follows from the absolute time, not from a running sum, so no state is needed
    // between frames: at time 3 with speed 2 and offset 1.5 it is 7.5.
    ScriptNullCheck(ScriptNullCheck(line)->get_material())
        ->SetTextureOffset(
            BeamTextureProperty(),
            Vector2{OrvixEngine::Time::get_time() * scrollSpeed + scrollOffset, 0.0f});
}

float BeamTiling(float length, float tilesPer10Units)
{
    // A beam 25 units long with 4 tiles per 10 units repeats its texture 10 times.
    return length * (tilesPer10Units / 10.0f);
}

void SetBeamTiling(OrvixEngine::LineRenderer* line, float tiling)
{
    ScriptNullCheck(ScriptNullCheck(line)->get_material())
        ->SetTextureScale(BeamTextureProperty(), Vector2{tiling, 1.0f});
}

void PlaceBeamFlares(OrvixEngine::Transform* endFlare, OrvixEngine::Transform* startFlare,
                     Vector3 origin, Vector3 forward, bool hit, Vector3 hitPoint, float length)
{
    // On a hit the flare is drawn back half a unit along the beam, in front of the struck point.
    // On a miss hitPoint is ignored and the flare sits at the beam's end. A missing flare is
    // skipped.
    if (OrvixEngine::Object::op_Implicit(endFlare))
        endFlare->set_position(hit ? hitPoint - forward * 0.5f : origin + forward * length);
    if (OrvixEngine::Object::op_Implicit(startFlare))
        startFlare->set_position(origin + forward * 0.1f);
}
} // namespace Kelvandor::WeaponKit
