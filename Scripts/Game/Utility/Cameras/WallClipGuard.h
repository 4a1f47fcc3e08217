// Keeps a rig's camera in front of solid obstacles between its pivot and the
// camera's resting place: each late frame it probes behind the pivot, takes
// the nearest solid hit toward the camera and moves the camera along the
// pivot's back axis to it, quickly inward and slowly back out. Bodies that
// carry the ignore tag are never obstacles. It runs after the rigs (a later
// execution order of its script), so it follows their movement of the same
// frame. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/ArraySort.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Ray.h"

namespace OrvixEngine
{
struct Collider;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor
{
// Orders boxed raycast hits by distance, nearest first. Anything but a hit
// raises InvalidCastException, null NullReferenceException.
struct HitDistanceSorter : System::Object
{
    void Ctor() {}
    std::int32_t Compare(System::Object* first, System::Object* second);
};

struct WallClipGuard : OrvixEngine::MonoBehaviour
{
    float pullInTime;
    float releaseTime;
    float probeRadius;
    float closestAllowedDistance;
    System::String* ignoreTag;
    OrvixEngine::Transform* cameraTransform;
    OrvixEngine::Transform* pivotTransform;
    float restDistance;
    float currentDistance;
    float distanceVelocity;
    OrvixEngine::Ray probeRay;
    ScriptArray<OrvixEngine::RaycastHit>* hits;
    HitDistanceSorter* hitSorter;
    bool isClipping;

    void Ctor();
    void Start();
    void LateUpdate() { LateStep(); }
    void LateStep();
    bool get_IsClipping() { return isClipping; }
    void set_IsClipping(bool value) { isClipping = value; }
    // Not a trigger, and no body or one without the ignore tag.
    bool IsObstacle(OrvixEngine::Collider* collider);
};
} // namespace Kelvandor
