// Camera behaviours scenes carry that are not built on the rig base: an
// object kept at a world offset from another, a damped chase camera, an
// orbit camera under pointer control with an idle spin, an off-centre lens
// shift, a smoothed mouse orbit with a zooming child camera, and the model
// viewer's orbit, pan and zoom with decaying velocities. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
struct OffsetTracker : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Transform* followedObject;
    OrvixEngine::Vector3 offset;

    void Ctor() { offset = OrvixEngine::Vector3{0.0f, 7.5f, 0.0f}; }
    void LateUpdate() { Track(); }
    void Track();
};

struct ChaseCameraDamped : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Transform* followedObject;
    float followDistance;
    float followHeight;
    float turnDamping;
    float climbDamping;

    void Ctor();
    void Start() {}
    void LateUpdate() { Chase(); }
    void Chase();
};

struct OrbitZoomCamera : OrvixEngine::MonoBehaviour
{
    // Stands in for a time step: zoom, blend and idle timer move per frame.
    static constexpr float kFrameStep = 0.02f;

    OrvixEngine::Transform* orbitCentre;
    OrvixEngine::Vector3 pivotOffset;
    float startDistance;
    float farthest;
    float nearest;
    float yawSpeed;
    float pitchSpeed;
    std::int32_t pitchMin;
    std::int32_t pitchMax;
    std::int32_t wheelZoomGain;
    float smoothing;
    float idleDelay;
    float idleSpinSpeed;
    float yaw;
    float pitch;
    float liveDistance;
    float goalDistance;
    OrvixEngine::Quaternion liveRotation;
    OrvixEngine::Quaternion goalRotation;
    OrvixEngine::Quaternion blendedRotation;
    OrvixEngine::Vector3 cameraPosition;
    float idleTime;
    float idleRamp;

    void Ctor();
    void Start() { Prepare(); }
    void OnEnable() { Prepare(); }
    void LateUpdate() { Orbit(); }
    void Prepare();
    void Orbit();
    static float WrapAndClampAngle(float angle, float min, float max);
};

struct LensShiftProjection : OrvixEngine::MonoBehaviour
{
    float shiftX;
    float shiftY;
    bool shiftEnabled;
    OrvixEngine::Matrix4x4 startProjection;

    void Ctor() {}
    void Start();
    void Update() { ApplyShift(); }
    void ApplyShift();
    static OrvixEngine::Matrix4x4 PerspectiveOffCenter(float left, float right, float bottom,
                                                       float top, float nearPlane, float farPlane);
};

struct SmoothOrbit : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Transform* cameraTransform;
    bool inputEnabled;
    float targetYaw;
    float targetPitch;
    float yaw;
    float pitch;
    float distance;

    void Ctor() { inputEnabled = true; }
    void Start();
    // Declared for the engine's enabling message; nothing to do there.
    void OnEnable() {}
    void LateUpdate() { Step(); }
    void Step();
    void DisableInput() { inputEnabled = false; }
    void EnableInput() { inputEnabled = true; }
};

struct OrbitPanZoomCamera : OrvixEngine::MonoBehaviour
{
    // Drags that start here are ignored (mouse pixels, origin bottom left).
    static constexpr float kIgnoredX = 0.0f;
    static constexpr float kIgnoredY = 65.0f;
    static constexpr float kIgnoredWidth = 230.0f;
    static constexpr float kIgnoredHeight = 260.0f;
    static constexpr float kLowestHeight = 0.3f;
    static constexpr float kHighestHeight = 1.65f;
    static constexpr float kNearestDepth = -0.6f;
    static constexpr float kFarthestDepth = -1.8f;
    static constexpr float kKeyOrbitStep = 15.0f;
    static constexpr float kKeyZoomStep = 1.0f;

    float orbitSensitivity;
    float maxOrbitStep;
    float panSensitivity;
    float maxPanStep;
    float zoomSensitivity;
    float maxZoomSpeed;
    float velocityDamping;
    OrvixEngine::Transform* turnedObject;
    OrvixEngine::Vector3 lastMousePosition;
    OrvixEngine::Vector3 orbitVelocity;
    OrvixEngine::Vector3 panVelocity;
    float zoomVelocity;
    OrvixEngine::Vector3 homePosition;
    OrvixEngine::Vector3 homeEulerAngles;
    bool dragging;

    void Ctor();
    void Start();
    void LateUpdate() { Step(); }
    void Step();
    void ResetView();
};
} // namespace Kelvandor
