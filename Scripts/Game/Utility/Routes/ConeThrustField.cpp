/*
 * Pushes the rigid bodies found in a sphere query away from the object, with a force scaled by how
 * near they are to the apex and to the forward axis. Enable looks up the sphere collider, and it
 * must run before ApplyThrust, which reads the query volume from it in the fixed step.
 * OnDrawGizmos writes the sphere's radius and centre from reach, so drawing the gizmo also changes
 * what ApplyThrust finds.
 */
#include "Scripts/Game/Utility/Routes/ConeThrustField.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Gizmos.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

void ConeThrustField::Enable()
{
    triggerSphere = GetComponent<OrvixEngine::SphereCollider>();
}

void ConeThrustField::ApplyThrust()
{
    Transform* own = get_transform();
    OrvixEngine::SphereCollider* sphere = ScriptNullCheck(triggerSphere);
    // The centre offset is added in world axes, unrotated.
    overlaps = OrvixEngine::Physics::OverlapSphere(own->get_position() + sphere->get_center(),
                                                   sphere->get_radius());
    // The loop runs over colliders, not bodies: a body with two colliders in the sphere is pushed
    // twice. Colliders without a body are skipped.
    for (std::int32_t i = 0; i < overlaps->Length(); ++i)
    {
        OrvixEngine::Collider* collider = ScriptNullCheck(overlaps->AtUnchecked(i));
        OrvixEngine::Rigidbody* body = collider->get_attachedRigidbody();
        if (!OrvixEngine::Object::op_Inequality(body, nullptr))
            continue;
        const Vector3 bodyPosition = collider->get_transform()->get_position();
        Vector3 local = own->InverseTransformPoint(bodyPosition);
        // Pulls the point toward the axis by up to half the core width, so whatever is inside the
        // core counts as on the axis. With coreWidth 1, local (0.3, 0, 5) becomes (0, 0, 5) and
        // (1.5, 0, 5) becomes (1, 0, 5).
        local = Vector3::MoveTowards(local, Vector3{0.0f, 0.0f, local.z}, coreWidth * 0.5f);
        const float angle = std::fabs(std::atan2(local.x, local.z) * 57.29578f);
        const float distanceFactor = Mathf::InverseLerp(reach, 0.0f, Vector3::Magnitude(local));
        // Both factors run from 1 to 0 and clamp there, so a body outside either limit gets no
        // force. With the defaults, (1, 0, 5) lies 5.1 away at 11.3 degrees: factors 0.49 and
        // 0.25, a force of about 1.2 out of 10. A body straight behind has an angle of 180 and
        // gets 0.
        const float angleFactor = Mathf::InverseLerp(coneHalfAngle, 0.0f, angle);
        const Vector3 direction = Vector3::Normalize(bodyPosition - own->get_position());
        const Vector3 force = direction * thrust * (distanceFactor * angleFactor);
        // The force acts a tenth of the way from the collider's position toward the axis, so it
        // can turn the body as well as push it.
        const Vector3 point =
            Vector3::Lerp(bodyPosition, own->TransformPoint(0.0f, 0.0f, local.z), 0.1f);
        body->AddForceAtPosition(force, point);
    }
}

void ConeThrustField::OnDrawGizmos()
{
    // Drawing can come before Enable has run, so the collider is looked up here when it is still
    // unset.
    if (OrvixEngine::Object::op_Equality(triggerSphere, nullptr))
        Enable();
    OrvixEngine::SphereCollider* sphere = ScriptNullCheck(triggerSphere);
    const float sphereRadius = reach * 0.5f;
    sphere->set_radius(sphereRadius);
    // The sphere touches the apex and the far end of the cone: reach 10 gives radius 5 and a
    // centre 5 ahead, covering 0 to 10 along the axis.
    sphere->set_center(Vector3{0.0f, 0.0f, reach * 0.5f});
    OrvixEngine::Gizmos::set_color(OrvixEngine::Color{0.0f, 1.0f, 0.0f, 0.5f});
    Transform* own = get_transform();
    const Vector3 offsets[] = {Vector3::get_up(), Vector3::get_down(), Vector3::get_right(),
                               Vector3::get_left()};
    // Paired by index with offsets: turning forward about axes[k] tilts it toward offsets[k], so
    // the four lines spread outward from the core's rim.
    const Vector3 axes[] = {-Vector3::get_right(), Vector3::get_right(), Vector3::get_up(),
                            -Vector3::get_up()};
    for (int k = 0; k < 4; ++k)
    {
        const Vector3 start =
            own->get_position() + own->get_rotation() * offsets[k] * coreWidth * 0.5f;
        const Vector3 edge = own->TransformDirection(Quaternion::AngleAxis(coneHalfAngle, axes[k]) *
                                                     Vector3::get_forward());
        OrvixEngine::Gizmos::DrawLine(start, start + edge * sphereRadius * 2.0f);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(ConeThrustField, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(coneHalfAngle, coreWidth, reach, thrust);
    ORVIX_PRIVATE_FIELDS(overlaps, triggerSphere);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, FixedUpdate, Enable, ApplyThrust, OnDrawGizmos);
}
} // namespace
} // namespace Kelvandor
