/*
 * Drives several independent viewer cameras: some trail an object, some orbit or zoom by mouse and
 * keys, and one shifts the projection instead of moving. The interactive ones turn input into
 * goals or velocities, then ease the live transform toward them, keeping that state between
 * frames. Their set-up methods must run before the per-frame ones, since they take the starting
 * angles, distances or projection from the scene. The end of the file registers the classes and
 * their fields with the script system.
 */
#include "Scripts/Game/Utility/Cameras/ViewerCameras.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Time.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Input;
using OrvixEngine::Mathf;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Space;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

using UtilityNames::kDownArrowKey;
using UtilityNames::kLeftAltKey;
using UtilityNames::kLeftArrowKey;
using UtilityNames::kLeftControlKey;
using UtilityNames::kMiddleButton;
using UtilityNames::kPrimaryButton;
using UtilityNames::kResetKey;
using UtilityNames::kRightArrowKey;
using UtilityNames::kSecondaryButton;
using UtilityNames::kUpArrowKey;

// The offset is added in world axes, so a turning object does not swing the tracker around it.
void OffsetTracker::Track()
{
    get_transform()->set_position(ScriptNullCheck(followedObject)->get_position() + offset);
}

void ChaseCameraDamped::Ctor()
{
    followDistance = 10.0f;
    followHeight = 5.0f;
}

// Yaw and height are eased from the camera's own transform, so no smoothing state is stored. The
// distance is not eased: the camera is placed at followDistance behind the object on every call.
void ChaseCameraDamped::Chase()
{
    if (!OrvixEngine::Object::op_Implicit(followedObject))
        return;
    const float dt = OrvixEngine::Time::get_deltaTime();
    const float wantedYaw = followedObject->get_eulerAngles().y;
    const float wantedHeight = followedObject->get_position().y + followHeight;
    Transform* own = get_transform();
    // LerpAngle takes the shorter way round, so going from 350 to 10 degrees turns by 20 and not
    // by 340. With a turnDamping of 3 and a frame of 0.02 s, 6 percent of the gap closes.
    const float currentYaw =
        Mathf::LerpAngle(own->get_eulerAngles().y, wantedYaw, turnDamping * dt);
    const float currentHeight = Mathf::Lerp(own->get_position().y, wantedHeight, climbDamping * dt);
    // Steps back along the eased yaw: at yaw 0 and distance 10 the camera sits 10 units toward
    // negative z from the object.
    Vector3 position = followedObject->get_position() - Quaternion::Euler(0.0f, currentYaw, 0.0f) *
                                                            Vector3::get_forward() * followDistance;
    // Replaces the object's own height, which the line above carried over, with the eased one.
    position.y = currentHeight;
    own->set_position(position);
    // Comes after the move, because the direction to the object depends on the new position.
    own->LookAt(followedObject);
}

void OrbitZoomCamera::Ctor()
{
    startDistance = 5.0f;
    farthest = 20.0f;
    nearest = 0.6f;
    yawSpeed = 200.0f;
    pitchSpeed = 200.0f;
    pitchMin = -80;
    pitchMax = 80;
    wheelZoomGain = 40;
    smoothing = 5.0f;
    idleDelay = 1.0f;
    idleSpinSpeed = 0.1f;
}

// Brings live, goal and blended values to the same starting state, so the first Orbit call has no
// old gap to close. A missing centre is created startDistance ahead of the camera, which leaves
// the view direction on it.
void OrbitZoomCamera::Prepare()
{
    Transform* own = get_transform();
    if (!OrvixEngine::Object::op_Implicit(orbitCentre))
    {
        auto* centre = ScriptNew<OrvixEngine::GameObject>(UtilityNames::OrbitCentreName());
        orbitCentre = centre->get_transform();
        orbitCentre->set_position(own->get_position() + own->get_forward() * startDistance);
    }
    liveDistance = startDistance;
    goalDistance = startDistance;
    cameraPosition = own->get_position();
    blendedRotation = own->get_rotation();
    liveRotation = blendedRotation;
    goalRotation = blendedRotation;
    yaw = Vector3::Angle(Vector3::get_right(), own->get_right());
    pitch = Vector3::Angle(Vector3::get_up(), own->get_up());
    // The same formula as at the end of Orbit, but only the field is set here; the transform is
    // not moved until Orbit runs.
    cameraPosition = orbitCentre->get_position() -
                     (blendedRotation * Vector3::get_forward() * liveDistance + pivotOffset);
}

// One of three modes sets the goals: zoom drag, orbit drag or idle. The wheel and the distance
// easing then apply in all three, and the position is rebuilt from the blended rotation and live
// distance.
void OrbitZoomCamera::Orbit()
{
    // A fixed step stands in for the frame time in everything below except the idle spin.
    const float k = kFrameStep;
    const float horizontal = Input::GetAxis(UtilityNames::LookXAxis());
    const float vertical = Input::GetAxis(UtilityNames::LookYAxis());
    const float scroll = Input::GetAxis(UtilityNames::ScrollWheelAxis());
    Transform* own = get_transform();
    // Tested before the orbit drag, so this combination wins when both buttons are down. It leaves
    // the rotation and the idle timer untouched.
    if (Input::GetMouseButton(kMiddleButton) && Input::GetKeyInt(kLeftAltKey) &&
        Input::GetKeyInt(kLeftControlKey))
    {
        // Scaling by the distance makes the zoom proportional: the same drag moves twice as far at
        // 10 units as at 5. The gain is an eighth of the wheel's.
        goalDistance -=
            vertical * k * static_cast<float>(wheelZoomGain) * 0.125f * std::fabs(goalDistance);
    }
    else if (Input::GetMouseButton(kPrimaryButton))
    {
        yaw += horizontal * yawSpeed * k;
        pitch -= vertical * pitchSpeed * k;
        pitch =
            WrapAndClampAngle(pitch, static_cast<float>(pitchMin), static_cast<float>(pitchMax));
        goalRotation = Quaternion::Euler(pitch, yaw, 0.0f);
        liveRotation = own->get_rotation();
        // Blends from the transform's actual rotation, so each call closes a fraction of the
        // remaining gap instead of replaying a fixed path.
        blendedRotation = Quaternion::Lerp(liveRotation, goalRotation, k * smoothing);
        own->set_rotation(blendedRotation);
        // A drag restarts the idle wait and makes the next spin build up from zero again.
        idleTime = 0.0f;
        idleRamp = 0.0f;
    }
    else
    {
        idleTime += k;
        // An idleDelay of 0 or less turns the idle spin off.
        if (idleTime > idleDelay && idleDelay > 0.0f)
        {
            // Growth feeds on itself: at a ramp of 0.5 each call adds a little over 0.0025. The
            // added k is what gets it going from 0, and the clamp ends it at full speed.
            idleRamp = Mathf::Clamp(idleRamp + (idleRamp + k) * 0.005f, 0.0f, 1.0f);
            // At full ramp the defaults give 200 * 0.1 = 20 degrees per second.
            yaw += yawSpeed * OrvixEngine::Time::get_deltaTime() * idleRamp * idleSpinSpeed;
        }
        pitch =
            WrapAndClampAngle(pitch, static_cast<float>(pitchMin), static_cast<float>(pitchMax));
        goalRotation = Quaternion::Euler(pitch, yaw, 0.0f);
        liveRotation = own->get_rotation();
        // Twice the drag's blend factor, so the view settles faster once the button is up.
        blendedRotation = Quaternion::Lerp(liveRotation, goalRotation, k * smoothing * 2.0f);
        own->set_rotation(blendedRotation);
    }
    goalDistance -= scroll * k * static_cast<float>(wheelZoomGain) * std::fabs(goalDistance);
    // Limits the goal only; the live distance follows it by easing and so does not jump at the
    // ends.
    goalDistance = Mathf::Clamp(goalDistance, nearest, farthest);
    liveDistance = Mathf::Lerp(liveDistance, goalDistance, k * smoothing);
    // The pivot offset is subtracted in world axes and is not turned with the view: an offset of 1
    // in y lowers the camera by 1.
    cameraPosition = ScriptNullCheck(orbitCentre)->get_position() -
                     (blendedRotation * Vector3::get_forward() * liveDistance + pivotOffset);
    own->set_position(cameraPosition);
}

// Takes off or adds at most one full turn before clamping. With limits of -80 and 80, 370 becomes
// 10, while 200 is not wrapped and ends at 80.
float OrbitZoomCamera::WrapAndClampAngle(float angle, float min, float max)
{
    if (angle < -360.0f)
        angle += 360.0f;
    if (angle > 360.0f)
        angle -= 360.0f;
    return Mathf::Clamp(angle, min, max);
}

// Keeps the projection found at start-up, which ApplyShift puts back when the shift is off.
void LensShiftProjection::Start()
{
    startProjection = ScriptNullCheck(GetComponent<OrvixEngine::Camera>())->get_projectionMatrix();
}

void LensShiftProjection::ApplyShift()
{
    OrvixEngine::Camera* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    if (!shiftEnabled)
    {
        camera->set_projectionMatrix(startProjection);
        camera->ResetProjectionMatrix();
        return;
    }
    // The window on the near plane keeps its size, so shifting every frame
    // does not drift.
    const Matrix4x4 current = camera->get_projectionMatrix();
    // Inverts the scale terms of PerspectiveOffCenter to get the window size back from the matrix.
    // With a near plane of 0.3 and an e00 of 1.5 the width is 0.4.
    const float nearPlane = camera->get_nearClipPlane();
    const float width = 2.0f * nearPlane / current.e00;
    const float height = 2.0f * nearPlane / current.e11;
    // Both edges move by the same amount, in near-plane units. For a width of 0.4 and a shiftX of
    // 0.1 the window runs from -0.3 to 0.1, so the next frame reads the same width again.
    const float left = -0.5f * width - shiftX;
    const float right = left + width;
    const float bottom = -0.5f * height - shiftY;
    const float top = bottom + height;
    camera->set_projectionMatrix(
        PerspectiveOffCenter(left, right, bottom, top, nearPlane, camera->get_farClipPlane()));
}

// Builds a perspective matrix for a window that need not be centred on the view axis. Opposite
// edges must differ, and so must the near and far planes, or the divisions are by zero.
Matrix4x4 LensShiftProjection::PerspectiveOffCenter(float left, float right, float bottom,
                                                    float top, float nearPlane, float farPlane)
{
    Matrix4x4 m{};
    m.e00 = 2.0f * nearPlane / (right - left);
    // Zero for a centred window. A window from -0.3 to 0.1 gives -0.2 / 0.4 = -0.5, which slides
    // the picture sideways without changing its scale.
    m.e02 = (right + left) / (right - left);
    m.e11 = 2.0f * nearPlane / (top - bottom);
    m.e12 = (top + bottom) / (top - bottom);
    // Together with the next term this maps the near plane to -1 and the far plane to 1 after the
    // divide.
    m.e22 = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m.e23 = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
    // Makes w the distance in front of the camera, which looks along negative z; this gives the
    // perspective divide.
    m.e32 = -1.0f;
    return m;
}

// Starts the targets and smoothed values equal, so the view rests at its scene pose until there is
// input.
void SmoothOrbit::Start()
{
    const Vector3 angles = get_transform()->get_eulerAngles();
    targetYaw = angles.y;
    yaw = angles.y;
    targetPitch = angles.x;
    pitch = angles.x;
    // The camera sits behind the rig on negative z, so a local z of -5 is stored as a distance of
    // 5.
    distance = -ScriptNullCheck(cameraTransform)->get_localPosition().z;
}

// Turns the rig and slides its child camera along the rig's z axis. Input changes the target
// angles and distance, and the transforms ease after them.
void SmoothOrbit::Step()
{
    // Disabled input also freezes easing that is still under way, since everything below is
    // skipped.
    if (!inputEnabled)
        return;
    const float horizontal = Input::GetAxis(UtilityNames::LookXAxis());
    const float vertical = Input::GetAxis(UtilityNames::LookYAxis());
    if (Input::GetMouseButton(kPrimaryButton))
    {
        targetYaw += horizontal * 5.0f;
        targetPitch -= vertical * 5.0f;
    }
    const float dt = OrvixEngine::Time::get_deltaTime();
    // Yaw may run through full turns and takes the shorter way; pitch is eased as a plain number.
    yaw = Mathf::LerpAngle(yaw, targetYaw, dt * 5.0f);
    pitch = Mathf::Lerp(pitch, targetPitch, dt * 5.0f);
    // Zoom multiplies the distance, so it acts evenly near and far: a vertical axis of 1 takes off
    // 10 percent.
    if (Input::GetMouseButton(kSecondaryButton))
        distance *= 1.0f - 0.1f * vertical;
    distance *= 1.0f - Input::GetAxis(UtilityNames::ScrollWheelAxis());
    get_transform()->set_rotation(Quaternion::Euler(pitch, yaw, 0.0f));
    Transform* child = ScriptNullCheck(cameraTransform);
    // Eases from the camera's present local z, so the distance acts as a goal. The result is
    // positive, and the back vector below returns it to negative z with x and y at zero.
    const float z = Mathf::Lerp(-child->get_localPosition().z, distance, dt * 2.0f);
    child->set_localPosition(Vector3::get_back() * z);
}

void OrbitPanZoomCamera::Ctor()
{
    orbitSensitivity = 3.0f;
    maxOrbitStep = 50.0f;
    panSensitivity = 0.1f;
    maxPanStep = 2.0f;
    zoomSensitivity = 40.0f;
    maxZoomSpeed = 30.0f;
    velocityDamping = 8.0f;
}

// Stores the pose that ResetView returns to, and the pointer position, so the first Step does not
// read a large false movement.
void OrbitPanZoomCamera::Start()
{
    Transform* camera = ScriptNullCheck(OrvixEngine::Camera::get_main())->get_transform();
    homePosition = camera->get_position();
    homeEulerAngles = camera->get_eulerAngles();
    lastMousePosition = Input::get_mousePosition();
}

// Input adds to velocities, which move the object and the main camera and then fade, so motion
// glides on after release. The order is input, movement, position limits, fade.
void OrbitPanZoomCamera::Step()
{
    const float dt = OrvixEngine::Time::get_deltaTime();
    const Vector3 mouse = Input::get_mousePosition();
    const Vector3 delta = mouse - lastMousePosition;
    if (dragging)
    {
        if (Input::GetMouseButtonUp(kPrimaryButton))
            dragging = false;
    }
    else
    {
        OrvixEngine::Rect ignored{};
        ignored.Ctor(kIgnoredX, kIgnoredY, kIgnoredWidth, kIgnoredHeight);
        // The excluded rectangle counts only at the press: a drag begun outside it goes on when
        // the pointer enters.
        dragging = Input::GetMouseButtonDown(kPrimaryButton) && !ignored.Contains(mouse);
    }
    if (dragging)
        orbitVelocity.y += Mathf::Clamp(delta.x * orbitSensitivity, -maxOrbitStep, maxOrbitStep);
    else if (Input::GetMouseButton(kMiddleButton) || Input::GetMouseButton(kSecondaryButton))
        panVelocity.y += Mathf::Clamp(-delta.y * panSensitivity, -maxPanStep, maxPanStep);
    // Left wins over right when both keys are down, and so does up over down below.
    if (Input::GetKeyInt(kLeftArrowKey))
        orbitVelocity.y += kKeyOrbitStep;
    else if (Input::GetKeyInt(kRightArrowKey))
        orbitVelocity.y -= kKeyOrbitStep;
    if (Input::GetKeyInt(kUpArrowKey))
        zoomVelocity += kKeyZoomStep;
    else if (Input::GetKeyInt(kDownArrowKey))
        zoomVelocity -= kKeyZoomStep;
    // Resets the pose but not the velocities, so the movement left in them still applies in this
    // same step.
    if (Input::GetKeyDownInt(kResetKey))
        ResetView();
    Transform* camera = ScriptNullCheck(OrvixEngine::Camera::get_main())->get_transform();
    // Turning further over the top or under the bottom is cut.
    const float cameraPitch = camera->get_localEulerAngles().x;
    if (cameraPitch >= 60.0f && cameraPitch < 180.0f && orbitVelocity.y > 0.0f)
        orbitVelocity.y = 0.0f;
    if (cameraPitch > 180.0f && cameraPitch <= 300.0f && orbitVelocity.y < 0.0f)
        orbitVelocity.y = 0.0f;
    // The orbit turns the viewed object rather than the camera. The minus sign turns a rightward
    // drag, a positive velocity, into a negative turn about y.
    ScriptNullCheck(turnedObject)->Rotate(-orbitVelocity * dt, Space::World);
    camera->Translate(panVelocity * dt, Space::World);
    zoomVelocity += Input::GetAxis(UtilityNames::ScrollWheelAxis()) * zoomSensitivity;
    // The limit covers wheel and keys together, since both have been added by now.
    zoomVelocity = Mathf::Clamp(zoomVelocity, -maxZoomSpeed, maxZoomSpeed);
    // Zoom runs along the world z axis, not the view direction, so the depth limits below bound it
    // directly.
    camera->Translate(Vector3::get_forward() * zoomVelocity * dt, Space::World);
    Vector3 position = camera->get_position();
    if (position.y > kHighestHeight)
        position.y = kHighestHeight;
    else if (position.y < kLowestHeight)
        position.y = kLowestHeight;
    if (position.z < kFarthestDepth)
        position.z = kFarthestDepth;
    else if (position.z > kNearestDepth)
        position.z = kNearestDepth;
    // Only the position is limited; the velocities keep their values and fade as usual.
    camera->set_position(position);
    // With damping 8 and a frame of 0.02 s, 16 percent of each velocity is lost. From 0.125 s on
    // the clamp gives 1 and motion stops at once, instead of overshooting into reverse.
    const float fade = Mathf::Clamp01(velocityDamping * dt);
    orbitVelocity = Vector3::Lerp(orbitVelocity, Vector3::get_zero(), fade);
    panVelocity = Vector3::Lerp(panVelocity, Vector3::get_zero(), fade);
    zoomVelocity = Mathf::Lerp(zoomVelocity, 0.0f, fade);
    lastMousePosition = mouse;
}

// Acts on the current main camera only; the turned object keeps its rotation.
void OrbitPanZoomCamera::ResetView()
{
    Transform* camera = ScriptNullCheck(OrvixEngine::Camera::get_main())->get_transform();
    camera->set_position(homePosition);
    camera->set_eulerAngles(homeEulerAngles);
}

namespace
{
using OrvixEngine::MonoBehaviour;

// This and the header functions below are passed by address to the registration, which uses them
// to make the attribute objects.
System::Object* SmoothOrbitMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(UtilityNames::SmoothOrbitMenuPath());
}
System::Object* OrbitHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(ORVIX_STR("Orbit"));
}
System::Object* PanningHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(ORVIX_STR("Panning"));
}
System::Object* ZoomingHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(ORVIX_STR("Zooming"));
}
System::Object* MiscHeader()
{
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(ORVIX_STR("Misc"));
}

ORVIX_SCRIPT_CLASS(OffsetTracker, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(followedObject, offset);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(LateUpdate, Track);
}
ORVIX_SCRIPT_CLASS(ChaseCameraDamped, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(followedObject, followDistance, followHeight, turnDamping, climbDamping);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, LateUpdate, Chase);
}
ORVIX_SCRIPT_CLASS(OrbitZoomCamera, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(orbitCentre, pivotOffset, startDistance, farthest, nearest, yawSpeed, pitchSpeed,
                 pitchMin, pitchMax, wheelZoomGain, smoothing, idleDelay, idleSpinSpeed);
    ORVIX_PRIVATE_FIELDS(yaw, pitch, liveDistance, goalDistance, liveRotation, goalRotation,
                         blendedRotation, cameraPosition, idleTime, idleRamp);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnEnable, LateUpdate, Prepare, Orbit, WrapAndClampAngle);
}
ORVIX_SCRIPT_CLASS(LensShiftProjection, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(shiftX, shiftY, shiftEnabled, startProjection);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, ApplyShift, PerspectiveOffCenter);
}
ORVIX_SCRIPT_CLASS(SmoothOrbit, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&SmoothOrbitMenu);
    ORVIX_FIELDS(cameraTransform, inputEnabled);
    ORVIX_PRIVATE_FIELDS(targetYaw, targetPitch, yaw, pitch, distance);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnEnable, LateUpdate, Step, DisableInput, EnableInput);
}
ORVIX_SCRIPT_CLASS(OrbitPanZoomCamera, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    // Fields that carry a header are registered singly, between the plain lists, so each header
    // stands before the fields of its group.
    builder.Field("orbitSensitivity", &OrbitPanZoomCamera::orbitSensitivity)
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&OrbitHeader);
    ORVIX_FIELDS(maxOrbitStep);
    builder.Field("panSensitivity", &OrbitPanZoomCamera::panSensitivity)
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&PanningHeader);
    ORVIX_FIELDS(maxPanStep);
    builder.Field("zoomSensitivity", &OrbitPanZoomCamera::zoomSensitivity)
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&ZoomingHeader);
    ORVIX_FIELDS(maxZoomSpeed);
    builder.Field("velocityDamping", &OrbitPanZoomCamera::velocityDamping)
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&MiscHeader);
    ORVIX_FIELDS(turnedObject);
    ORVIX_PRIVATE_FIELDS(lastMousePosition, orbitVelocity, panVelocity, zoomVelocity, homePosition,
                         homeEulerAngles, dragging);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, LateUpdate, Step, ResetView);
}
} // namespace
} // namespace Kelvandor
