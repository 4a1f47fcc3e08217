// The pivot rigs that follow a target's position: AutoFollowCamera also turns
// toward the target's heading by itself (less while the target spins fast,
// optionally from its body's velocity, rolling toward its up vector);
// FreeLookCamera turns by the registry's two look axes, the horizontal one
// yawing the rig and the vertical one tilting the pivot. Main thread only.
#pragma once

#include "Scripts/Game/Utility/Cameras/TargetCameraBase.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
struct AutoFollowCamera : PivotRigBase
{
    float followRate;
    float turnRate;
    float rollRate;
    bool alignToVelocity;
    bool keepTargetTilt;
    // Degrees per second of target spin at which the rig stops turning;
    // 0 or less turns always.
    float spinLimit;
    float minAlignSpeed;
    float turnSmoothTime;
    float prevYaw;
    float turnWeight;
    float turnWeightVelocity;
    OrvixEngine::Vector3 upVector;

    void Ctor();
    void TrackTarget_Impl(float dt);
};

struct FreeLookCamera : PivotRigBase
{
    float followRate;
    // Degrees per unit of axis value.
    float turnRate;
    float turnSmoothing;
    float tiltLimitPositive;
    float tiltLimitNegative;
    bool lockPointer;
    bool autoLevelTilt;
    float yawAngle;
    float tiltAngle;
    OrvixEngine::Vector3 pivotStartEuler;
    OrvixEngine::Quaternion pivotGoal;
    OrvixEngine::Quaternion rigGoal;

    void Ctor();
    void Awake();
    void Update();
    void OnDisable();
    void TrackTarget_Impl(float dt);
    void HandleLook();
    void ApplyPointerLock();
};
} // namespace Kelvandor
