// A cone of thrust along the object's forward axis, like an engine nozzle's
// blast: rigid bodies in it are pushed away from the object, hardest near the
// axis and the apex, fading to nothing at the cone's edge and its reach. The
// object's sphere collider is the query volume. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Collider;
struct SphereCollider;
} // namespace OrvixEngine

namespace Kelvandor
{
struct ConeThrustField : OrvixEngine::MonoBehaviour
{
    float coneHalfAngle;
    float coreWidth;
    float reach;
    float thrust;
    ScriptArray<OrvixEngine::Collider*>* overlaps;
    OrvixEngine::SphereCollider* triggerSphere;

    void Ctor()
    {
        coneHalfAngle = 15.0f;
        coreWidth = 1.0f;
        reach = 10.0f;
        thrust = 10.0f;
    }
    void OnEnable() { Enable(); }
    void FixedUpdate() { ApplyThrust(); }
    void Enable();
    void ApplyThrust();
    // Shapes the sphere round the cone and draws the cone's four edges.
    void OnDrawGizmos();
};
} // namespace Kelvandor
