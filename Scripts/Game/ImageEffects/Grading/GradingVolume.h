// Box-shaped trigger regions that move a grading effect's strip, and the
// switched fields of its camera object's components, towards their own as
// the camera passes through; and the hidden trigger sphere that follows the
// camera so the volumes' trigger messages fire. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Collider;
struct Rigidbody;
struct SphereCollider;
struct Texture2D;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct EffectSnapshotSet;
struct GradingEffectBase;

struct GradingVolumeBase : OrvixEngine::MonoBehaviour
{
    // No strip means the identity is the target.
    OrvixEngine::Texture2D* volumeLut;
    float enterBlendSeconds;
    // The larger wins among overlapping volumes.
    std::int32_t priority;
    bool drawGizmo;
    // Per grading effect, the values to move to inside.
    EffectSnapshotSet* snapshots;

    void Ctor();
    void OnDrawGizmos();
    // The translucent box of a selected volume.
    void DrawSelectedGizmo();
};

struct GradingVolume : GradingVolumeBase
{
    void Ctor() { GradingVolumeBase::Ctor(); }
    void OnTriggerEnter(OrvixEngine::Collider* other);
    void OnTriggerExit(OrvixEngine::Collider* other);
};

struct GradingTriggerProxy : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Transform* followTarget;
    GradingEffectBase* ownerEffect;
    OrvixEngine::SphereCollider* probeSphere;
    OrvixEngine::Rigidbody* probeBody;

    void Ctor() {}
    void Start() { ConfigureProxyBody(); }
    // After the followed transform moved in the frame.
    void LateUpdate() { CopyTargetPose(); }
    // A 0.01 trigger sphere on a kinematic body without gravity.
    void ConfigureProxyBody();
    void CopyTargetPose();
};
} // namespace Kelvandor::ImageEffects
