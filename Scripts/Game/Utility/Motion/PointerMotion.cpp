/*
 * Moves and turns objects from pointer input or elapsed time: tilting within a range, steady drift
 * and spin, facing a probed point, and dragging bodies on a spring. Several pairs of calls depend
 * on order. Rotate builds on the rotation saved by StoreRestRotation, a real-time Step measures
 * from MarkRealTime, and FaceAimPoint uses the result of the latest ProbeAimPoint. For dragging,
 * PollPress connects the hit body to a joint and starts a coroutine that moves the joint with the
 * pointer until the button is released, then restores the body.
 */
#include "Scripts/Game/Utility/Motion/PointerMotion.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;

void PointerTiltRotator::Ctor()
{
    // Full ranges in degrees, x for pitch and y for yaw: 70 allows 35 either way from the rest
    // rotation.
    angleRange = OrvixEngine::Vector2{70.0f, 70.0f};
    turnSpeed = 10.0f;
    smoothTime = 0.2f;
    autoCentrePitch = true;
    relativeInput = true;
}

void PointerTiltRotator::StoreRestRotation()
{
    restRotation = get_transform()->get_localRotation();
}

void PointerTiltRotator::Rotate()
{
    OrvixEngine::Transform* own = get_transform();
    own->set_localRotation(restRotation);
    // Yaw turns about the y axis and pitch about x, so horizontal input drives the y components
    // and vertical input the x ones.
    const float halfYaw = angleRange.y / 2.0f;
    const float halfPitch = angleRange.x / 2.0f;
    if (relativeInput)
    {
        // Read through the registry, so on-screen controls work here when the virtual backend is
        // active. The other branch takes the engine's mouse position directly.
        const float h = VirtualInputRegistry::GetAxis(UtilityNames::LookXAxis());
        const float v = VirtualInputRegistry::GetAxis(UtilityNames::LookYAxis());
        // The smoothed angle wraps with its goal, so smoothing never swings
        // the long way round.
        if (goalAngles.y > 180.0f)
        {
            // Both angles shift by the same amount, which keeps their gap: goal 190 and smoothed
            // 170 become -170 and -190. Goals are held to half the range, so a range of 70 never
            // gets here; it takes one above 360.
            goalAngles.y -= 360.0f;
            smoothedAngles.y -= 360.0f;
        }
        if (goalAngles.x > 180.0f)
        {
            goalAngles.x -= 360.0f;
            smoothedAngles.x -= 360.0f;
        }
        if (goalAngles.y < -180.0f)
        {
            goalAngles.y += 360.0f;
            smoothedAngles.y += 360.0f;
        }
        if (goalAngles.x < -180.0f)
        {
            goalAngles.x += 360.0f;
            smoothedAngles.x += 360.0f;
        }
        // Centring maps the axis from -1..1 to 0..1 across the range: with a half range of 35, 0
        // gives 0 degrees and 0.5 gives 17.5, so a released axis returns to the middle. Without
        // centring, each call adds to the previous goal.
        if (autoCentreYaw)
            goalAngles.y = Mathf::Lerp(-halfYaw, halfYaw, h * 0.5f + 0.5f);
        else
            goalAngles.y += h * turnSpeed;
        if (autoCentrePitch)
            goalAngles.x = Mathf::Lerp(-halfPitch, halfPitch, v * 0.5f + 0.5f);
        else
            goalAngles.x += v * turnSpeed;
        // Stops accumulated input from building up past the limit, so reversing the axis moves the
        // goal back at once.
        goalAngles.y = Mathf::Clamp(goalAngles.y, -halfYaw, halfYaw);
        goalAngles.x = Mathf::Clamp(goalAngles.x, -halfPitch, halfPitch);
    }
    else
    {
        const Vector3 pointer = OrvixEngine::Input::get_mousePosition();
        // The pointer's share of the screen picks the angle: a quarter of the way across with a
        // half range of 35 gives -17.5, the middle gives 0.
        goalAngles.y = Mathf::Lerp(
            -halfYaw, halfYaw, pointer.x / static_cast<float>(OrvixEngine::Screen::get_width()));
        goalAngles.x =
            Mathf::Lerp(-halfPitch, halfPitch,
                        pointer.y / static_cast<float>(OrvixEngine::Screen::get_height()));
    }
    // smoothingVelocity carries the smoothing from one call to the next and should not be reset
    // between them.
    smoothedAngles = Vector3::SmoothDamp(smoothedAngles, goalAngles, smoothingVelocity, smoothTime);
    // The tilt is multiplied on the right, so it applies in the rest rotation's own frame. Pitch
    // is negated: a larger vertical input lowers the x angle.
    own->set_localRotation(restRotation *
                           Quaternion::Euler(-smoothedAngles.x, smoothedAngles.y, 0.0f));
}

void ConstantDriftSpin::MarkRealTime()
{
    // Sets the baseline for the first real-time Step; with a baseline of 0 and a clock at 12, that
    // step would move by 12 seconds' worth.
    previousRealTime = OrvixEngine::Time::get_realtimeSinceStartup();
}

void ConstantDriftSpin::Step()
{
    float dt = OrvixEngine::Time::get_deltaTime();
    if (useRealTime)
    {
        const float now = OrvixEngine::Time::get_realtimeSinceStartup();
        dt = now - previousRealTime;
        // Advances in this branch alone, so turning useRealTime on midway calls for MarkRealTime
        // first, or the first step spans the whole gap.
        previousRealTime = now;
    }
    OrvixEngine::Transform* own = get_transform();
    // Both values are rates per second, each in its own space. The move comes before the turn, so
    // a drift in the object's own space follows the heading it had before this step.
    own->Translate(ScriptNullCheck(drift)->value * dt, drift->space);
    own->Rotate(ScriptNullCheck(spin)->value * dt, spin->space);
}

void GazePointAimer::Ctor(OrvixEngine::Component* turnedObject, OrvixEngine::Component* eyeObject,
                          Vector3 offset)
{
    turned = turnedObject;
    eye = eyeObject;
    eyeOffset = offset;
}

void GazePointAimer::ProbeAimPoint()
{
    OrvixEngine::Transform* eyeTransform = ScriptNullCheck(eye)->get_transform();
    OrvixEngine::RaycastHit hit{};
    // eyeOffset is added in world space and does not turn with the eye.
    if (OrvixEngine::Physics::Raycast(ScriptNullCheck(eyeTransform)->get_position() + eyeOffset,
                                      eyeTransform->get_forward(), hit, kProbeDistance))
    {
        aimPoint = hit.get_point();
        hasAimPoint = true;
    }
    else
    {
        // aimPoint keeps its old value after a miss, so it means something only while hasAimPoint
        // is true.
        hasAimPoint = false;
    }
}

void GazePointAimer::FaceAimPoint()
{
    // After a miss the object keeps its current heading.
    if (hasAimPoint)
        ScriptNullCheck(ScriptNullCheck(turned)->get_transform())->LookAt(aimPoint);
}

OrvixEngine::Camera* PointerSpringDrag::PickCamera()
{
    auto* own = GetComponent<OrvixEngine::Camera>();
    // The engine's conversion also treats a destroyed object as absent. A camera on this object
    // wins over the main one; the result can still be null, which callers check.
    if (OrvixEngine::Object::op_Implicit(own))
        return own;
    return OrvixEngine::Camera::get_main();
}

void PointerSpringDrag::PollPress()
{
    if (!OrvixEngine::Input::GetMouseButtonDown(0))
        return;
    OrvixEngine::Camera* camera = ScriptNullCheck(PickCamera());
    const Vector3 origin =
        camera->ScreenPointToRay(OrvixEngine::Input::get_mousePosition()).get_origin();
    const Vector3 direction =
        camera->ScreenPointToRay(OrvixEngine::Input::get_mousePosition()).get_direction();
    OrvixEngine::RaycastHit hit{};
    if (!OrvixEngine::Physics::Raycast(origin, direction, hit, kProbeDistance, kProbeLayers))
        return;
    OrvixEngine::Rigidbody* body = hit.get_rigidbody();
    // Colliders without a body are skipped, and so are kinematic bodies, since a spring's force
    // does not move them.
    if (!OrvixEngine::Object::op_Implicit(body) || body->get_isKinematic())
        return;
    // One anchor serves successive drags and is built again if it has been destroyed.
    if (!OrvixEngine::Object::op_Implicit(grabJoint))
    {
        auto* anchor = ScriptNew<OrvixEngine::GameObject>(UtilityNames::SpringAnchorName());
        OrvixEngine::Rigidbody* anchorBody = anchor->AddComponent<OrvixEngine::Rigidbody>();
        grabJoint = anchor->AddComponent<OrvixEngine::SpringJoint>();
        // Kinematic, so the spring pulls the grabbed body towards the anchor while the anchor
        // stays where the routine puts it.
        ScriptNullCheck(anchorBody)->set_isKinematic(true);
    }
    OrvixEngine::SpringJoint* joint = ScriptNullCheck(grabJoint);
    // Placed at the hit before the body is connected, so the spring takes hold at the point that
    // was clicked.
    joint->get_transform()->set_position(hit.get_point());
    joint->set_anchor(Vector3{0.0f, 0.0f, 0.0f});
    joint->set_spring(kSpring);
    joint->set_damper(kDamper);
    joint->set_maxDistance(kMaxDistance);
    joint->set_connectedBody(body);
    // Started by name, so the text must match the method registered below. The hit distance is
    // boxed as its argument and becomes the depth of the drag.
    StartCoroutine(ORVIX_STR("DragRoutine"), ScriptBoxValue(hit.get_distance()));
}

System::Collections::IEnumerator* PointerSpringDrag::DragRoutine(float distance)
{
    // Only stores the arguments; the body's drag is untouched until the routine's first step.
    auto* routine = ScriptNew<PointerSpringDragRoutine>();
    routine->owner = this;
    routine->distance = distance;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool PointerSpringDragRoutine::MoveNext_Impl()
{
    // Whatever is needed after a yield, such as the saved drag and the camera, lives in the
    // routine's fields, because locals end when a step returns.
    ORVIX_ITERATOR_BEGIN
    {
        OrvixEngine::Rigidbody* body =
            ScriptNullCheck(ScriptNullCheck(owner)->grabJoint)->get_connectedBody();
        savedDrag = ScriptNullCheck(body)->get_drag();
        savedAngularDrag = body->get_angularDrag();
        body->set_drag(PointerSpringDrag::kHeldDrag);
        body->set_angularDrag(PointerSpringDrag::kHeldAngularDrag);
        camera = owner->PickCamera();
    }
    // The anchor follows the current pointer ray at the distance of the original hit. If the
    // button is already up at the first step, the loop is skipped and the drag values are restored
    // straight away.
    while (OrvixEngine::Input::GetMouseButton(0))
    {
        ScriptNullCheck(ScriptNullCheck(owner->grabJoint)->get_transform())
            ->set_position(ScriptNullCheck(camera)
                               ->ScreenPointToRay(OrvixEngine::Input::get_mousePosition())
                               .GetPoint(distance));
        ORVIX_YIELD(nullptr);
    }
    {
        // Fetched again from the joint, since the body may have gone while the button was held.
        OrvixEngine::SpringJoint* joint = ScriptNullCheck(owner->grabJoint);
        OrvixEngine::Rigidbody* body = joint->get_connectedBody();
        // A body destroyed during the drag is left alone.
        if (OrvixEngine::Object::op_Implicit(body))
        {
            body->set_drag(savedDrag);
            body->set_angularDrag(savedAngularDrag);
            joint->set_connectedBody(nullptr);
        }
    }
    ORVIX_ITERATOR_END
}

namespace
{
using OrvixEngine::MonoBehaviour;

ORVIX_SCRIPT_CLASS(PointerTiltRotator, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(angleRange, turnSpeed, smoothTime, autoCentrePitch, autoCentreYaw, relativeInput);
    ORVIX_PRIVATE_FIELDS(goalAngles, smoothedAngles, smoothingVelocity, restRotation);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, StoreRestRotation, Rotate);
}
// A plain serializable object, not a component; the drift and spin settings each hold one.
ORVIX_SCRIPT_CLASS(VectorInSpace, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(value, space);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(ConstantDriftSpin, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(drift, spin, useRealTime);
    ORVIX_PRIVATE_FIELDS(previousRealTime);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, MarkRealTime, Step);
}
// Also no component: it has no frame callbacks, so its owner has to call the probe and then the
// turn.
ORVIX_SCRIPT_CLASS(GazePointAimer, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(turned, eye, eyeOffset);
    ORVIX_PRIVATE_FIELDS(aimPoint, hasAimPoint);
    ORVIX_CONSTRUCTOR(OrvixEngine::Component*, OrvixEngine::Component*, Vector3);
    ORVIX_METHODS(SetTurned, SetEye, ProbeAimPoint, FaceAimPoint);
}
ORVIX_SCRIPT_CLASS(PointerSpringDrag, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(grabJoint);
    ORVIX_CONSTRUCTOR();
    // DragRoutine has to stay listed, as PollPress starts it by name.
    ORVIX_METHODS(Update, PollPress, DragRoutine, PickCamera);
}
ORVIX_SCRIPT_CLASS_NAMED(PointerSpringDragRoutine, kGameImage, kGameNamespace,
                         "PointerSpringDrag/DragRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, distance, savedDrag, savedAngularDrag, camera);
    builder.Override<&PointerSpringDragRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
