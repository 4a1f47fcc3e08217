/*
 * Shortens a camera's distance behind its pivot when something solid is in the way. Start must run
 * first, because LateStep needs the transforms, distances and sorter it stores. LateStep tests for
 * an overlap at the pivot, picks a ray or a sphere probe from the result, sorts the hits and turns
 * the nearest obstacle into a wanted distance. The current distance and its smoothing velocity
 * carry over between frames, so the camera glides instead of jumping.
 */
#include "Scripts/Game/Utility/Cameras/WallClipGuard.h"

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <limits>

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Object;
using OrvixEngine::RaycastHit;
using OrvixEngine::Vector3;

std::int32_t HitDistanceSorter::Compare(System::Object* first, System::Object* second)
{
    const float a = ScriptUnbox<RaycastHit>(first).m_Distance;
    const float b = ScriptUnbox<RaycastHit>(second).m_Distance;
    return ScriptEquality<float>::Compare(a, b);
}

void WallClipGuard::Ctor()
{
    pullInTime = 0.05f;
    releaseTime = 0.4f;
    probeRadius = 0.1f;
    closestAllowedDistance = 0.5f;
    ignoreTag = UtilityNames::PlayerTag();
}

void WallClipGuard::Start()
{
    auto* camera = GetComponentInChildren<OrvixEngine::Camera>();
    cameraTransform = ScriptNullCheck(camera)->get_transform();
    pivotTransform = cameraTransform->get_parentInternal();
    // The length of the camera's whole local offset, not just its depth: (0, 3, -4) gives 5, and
    // with nothing in the way LateStep settles it at (0, 0, -5).
    restDistance = cameraTransform->get_localPosition().get_magnitude();
    currentDistance = restDistance;
    hitSorter = ScriptNew<HitDistanceSorter>();
}

// The tag is read from the attached body, not from the collider, so a solid collider without a
// body is an obstacle whatever its own tag.
bool WallClipGuard::IsObstacle(OrvixEngine::Collider* collider)
{
    if (ScriptNullCheck(collider)->get_isTrigger())
        return false;
    OrvixEngine::Rigidbody* body = collider->get_attachedRigidbody();
    return Object::op_Equality(body, nullptr) || !body->CompareTag(ignoreTag);
}

void WallClipGuard::LateStep()
{
    float wanted = restDistance;
    OrvixEngine::Transform* pivot = ScriptNullCheck(pivotTransform);
    const Vector3 forward = pivot->get_forward();
    // Starts one radius in front of the pivot, so the probe sphere just touches it. The sweep
    // below adds that radius to its length, so its centre still ends at the resting distance.
    probeRay.set_origin(pivot->get_position() + forward * probeRadius);
    probeRay.set_direction(-forward);

    bool startsInside = false;
    ScriptArray<OrvixEngine::Collider*>* overlapping =
        OrvixEngine::Physics::OverlapSphere(probeRay.get_origin(), probeRadius);
    for (std::int32_t i = 0; i < overlapping->Length(); ++i)
    {
        if (IsObstacle(overlapping->AtUnchecked(i)))
        {
            startsInside = true;
            break;
        }
    }
    if (startsInside)
    {
        // A sweep starting inside a wall would miss it: a thin ray from
        // further in front finds its far face instead.
        probeRay.set_origin(probeRay.get_origin() + forward * probeRadius);
        hits = OrvixEngine::Physics::RaycastAll(probeRay, restDistance - probeRadius);
    }
    else
    {
        hits =
            OrvixEngine::Physics::SphereCastAll(probeRay, probeRadius, restDistance + probeRadius);
    }
    // Nearest first, so the loop below settles on the first accepted hit; later ones are not
    // strictly closer.
    ScriptArraySort(hits, ScriptCast<System::Collections::IComparer>(hitSorter));

    float nearest = std::numeric_limits<float>::infinity();
    bool found = false;
    for (std::int32_t i = 0; i < hits->Length(); ++i)
    {
        RaycastHit& hit = hits->AtUnchecked(i);
        if (hit.m_Distance < nearest && IsObstacle(hit.m_Collider))
        {
            nearest = hit.m_Distance;
            // Local z is negative behind the pivot: a hit 2 units back has z -2, which gives a
            // wanted distance of 2.
            wanted = -pivot->InverseTransformPoint(hit.m_Point).z;
            found = true;
        }
    }
    if (found)
        OrvixEngine::Debug::DrawRay(probeRay.get_origin(), -forward * (wanted + probeRadius),
                                    OrvixEngine::Color::get_red());
    // Rewritten on each run, so a value given to set_IsClipping lasts until the next LateStep.
    isClipping = found;
    currentDistance = Mathf::SmoothDamp(currentDistance, wanted, distanceVelocity,
                                        currentDistance > wanted ? pullInTime : releaseTime);
    // With the default minimum, an obstacle at 0.3 still leaves the camera at 0.5.
    currentDistance = Mathf::Clamp(currentDistance, closestAllowedDistance, restDistance);
    // On the pivot's back axis, whatever the camera's start-up direction was.
    ScriptNullCheck(cameraTransform)
        ->set_localPosition(Vector3{0.0f, 0.0f, -1.0f} * currentDistance);
}

namespace
{
ORVIX_SCRIPT_CLASS(HitDistanceSorter, kGameImage, kGameNamespace)
{
    builder.Interface<System::Collections::IComparer>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Compare);
}
ORVIX_SCRIPT_CLASS(WallClipGuard, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(pullInTime, releaseTime, probeRadius, closestAllowedDistance, ignoreTag);
    ORVIX_PRIVATE_FIELDS(cameraTransform, pivotTransform, restDistance, currentDistance,
                         distanceVelocity, probeRay, hits, hitSorter, isClipping);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, LateUpdate, LateStep, get_IsClipping, set_IsClipping, IsObstacle);
}
} // namespace
} // namespace Kelvandor
