// The base of the camera rigs: a behaviour that keeps a target transform,
// finds the player object by its tag when told to, and runs one step of the
// concrete rig (TrackTarget) from the update entry its setting names.
// PivotRigBase adds the rig, pivot and camera layout (three nested
// transforms). Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Rigidbody;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor
{
// Which engine stage moves the rig: entry 0 runs in FixedUpdate, entry 1 in
// LateUpdate, entry 2 only when the owner calls UpdateEntry2.
enum class CameraUpdateEntry : std::int32_t
{
    FixedStep = 0,
    LateFrame = 1,
    Manual = 2,
};

struct TargetCameraBase : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Transform* trackedTarget;
    bool autoFindPlayer;
    CameraUpdateEntry updateEntry;
    OrvixEngine::Rigidbody* trackedBody;

    void Ctor() { autoFindPlayer = true; }

    ORVIX_VIRTUAL(Start) void Start_Impl();
    // One step of the rig; dt is the frame's delta time, passed unchanged.
    ORVIX_ABSTRACT(TrackTarget, void(float))
    ORVIX_VIRTUAL(SetTarget) void SetTarget_Impl(OrvixEngine::Transform* target)
    {
        trackedTarget = target;
    }

    OrvixEngine::Transform* GetTarget() { return trackedTarget; }
    // Searches even when a target is set.
    void FindPlayerTarget();
    void UpdateEntry0() { RunUpdateEntry(CameraUpdateEntry::FixedStep); }
    void UpdateEntry1() { RunUpdateEntry(CameraUpdateEntry::LateFrame); }
    void UpdateEntry2() { RunUpdateEntry(CameraUpdateEntry::Manual); }
    void FixedUpdate() { UpdateEntry0(); }
    void LateUpdate() { UpdateEntry1(); }

    // The body the three entries share: a lost or self-inactive target is
    // searched for again, then only the chosen entry steps the rig.
    void RunUpdateEntry(CameraUpdateEntry entry);
};

struct PivotRigBase : TargetCameraBase
{
    OrvixEngine::Transform* cameraTransform;
    OrvixEngine::Transform* pivotTransform;

    void Ctor() { TargetCameraBase::Ctor(); }
    void Awake() { FindRigParts(); }
    // The first camera among the rig's children and its parent; without a
    // camera it raises NullReferenceException and both stay null.
    void FindRigParts();
};
} // namespace Kelvandor
