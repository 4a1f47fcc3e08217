// Orvix::SpringJoint: its settings, their stored form and the library's
// distance joint. Main thread.
#include "Runtime/Physics/Joints/SpringJoint.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kJointHiddenFlags = 0x800;
// Hidden, and shown as one vector.
constexpr TransferMetaFlags kJointVectorFlags = 0x200800;

// Brings a setting into [minimum, kMaxSetting]. With minimum 0, -3 becomes 0, 10 stays 10 and
// positive infinity becomes kMaxSetting.
float ClampSetting(float value, float minimum)
{
    // NaN falls to the minimum.
    if (!(value >= minimum))
        return minimum;
    return std::min(value, Orvix::SpringJoint::kMaxSetting);
}
} // namespace

namespace Orvix
{
// Moves the fields that come first in the stored form of a joint. The axis is not among them, and
// the break limits and switches follow in the kind's own TransferFields.
template <class TransferFunction> void Joint::TransferJointFields(TransferFunction& transfer)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kJointHiddenFlags);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointVectorFlags);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kJointHiddenFlags);
    // The bool before this takes less than a full word; the padding puts the vector that follows
    // back on an aligned position.
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kJointVectorFlags);
}

SpringJoint::SpringJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
}

template <class TransferFunction> void SpringJoint::TransferFields(TransferFunction& transfer)
{
    // The version, the field names and their order make up the stored form, so a change to any of
    // them affects data already saved.
    transfer.SetVersion(2);
    TransferJointFields(transfer);
    transfer.Transfer(m_Spring, "m_Spring", kJointHiddenFlags);
    transfer.Transfer(m_Damper, "m_Damper", kJointHiddenFlags);
    transfer.Transfer(m_MinDistance, "m_MinDistance", kJointHiddenFlags);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", kJointHiddenFlags);
    transfer.Transfer(m_Tolerance, "m_Tolerance", kJointHiddenFlags);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(SpringJoint, Component)

void SpringJoint::CheckConsistency()
{
    // The shared check runs first and clears a connection to the joint's own body before the
    // settings are clamped.
    Joint::CheckConsistency();
    m_Spring = ClampSetting(m_Spring, 0.0f);
    m_Damper = ClampSetting(m_Damper, 0.0f);
    m_MinDistance = ClampSetting(m_MinDistance, 0.0f);
    m_MaxDistance = ClampSetting(m_MaxDistance, 0.0f);
    // Tolerance has a positive floor, so a stored 0 becomes kMinTolerance, unlike the other
    // settings, which may be 0.
    m_Tolerance = ClampSetting(m_Tolerance, kMinTolerance);
}

void SpringJoint::Reset()
{
    Joint::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

// Makes the distance joint on the first call and reuses it afterwards. Either way the current
// settings, distances and shared joint state are then written to it, so calling it again refreshes
// a live joint.
void SpringJoint::Create()
{
    physx::PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr)
        return;
    Rigidbody* own = GetOwnBody();
    if (own == nullptr)
    {
        ReportLogMessageOnce("A SpringJoint needs a Rigidbody on its GameObject; no joint is made", kLogModeWarning,
                             GetInstanceID());
        return;
    }
    // The downcast holds because the joint this class stores through SetPhysXJoint is a distance
    // joint.
    physx::PxDistanceJoint* joint = static_cast<physx::PxDistanceJoint*>(GetPhysXJoint());
    if (joint == nullptr)
    {
        Rigidbody* connected = m_ConnectedBody;
        physx::PxRigidActor* ownActor = own->GetActor();
        physx::PxRigidActor* connectedActor = connected != nullptr ? connected->GetActor() : nullptr;
        // The library needs at least one real actor, as a null one stands for the world. When
        // neither body has an actor yet, the own body makes its actor here.
        if (ownActor == nullptr && connectedActor == nullptr)
        {
            own->Create(true);
            ownActor = own->GetActor();
        }
        // The identity frames are only a start; the real local frames are set by SetupJoint at the
        // end.
        joint = PxDistanceJointCreate(*physics, ownActor, physx::PxTransform(physx::PxIdentity), connectedActor,
                                      physx::PxTransform(physx::PxIdentity));
        if (joint == nullptr)
            return;
        // Must come before ApplyDistances, which fetches the joint through GetPhysXJoint and does
        // nothing without one.
        SetPhysXJoint(joint);
    }
    // Runs for new and existing joints alike, so a tolerance that its setter only stored reaches
    // the library here.
    joint->setStiffness(m_Spring);
    joint->setDamping(m_Damper);
    joint->setTolerance(m_Tolerance);
    ApplyDistances();
    // Without these flags the library ignores the distance limits and the spring. They are added
    // to the current flags, so others already set stay on.
    joint->setDistanceJointFlags(joint->getDistanceJointFlags() | physx::PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                 physx::PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                 physx::PxDistanceJointFlag::eSPRING_ENABLED);
    // Slot 0 is the own body, matching ownActor as the first actor in the creation call.
    SetupJoint(0);
}

void SpringJoint::ApplyDistances()
{
    auto* joint = static_cast<physx::PxDistanceJoint*>(GetPhysXJoint());
    if (joint == nullptr)
        return;
    if (m_MaxDistance > joint->getMinDistance())
    {
        joint->setMinDistance(m_MinDistance);
        joint->setMaxDistance(m_MaxDistance);
    }
    else
    {
        joint->setMinDistance(m_MaxDistance);
        joint->setMaxDistance(m_MinDistance);
    }
}

void SpringJoint::ApplyFrameChanges(int flags)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && GetPhysXJoint() != nullptr)
        UpdateLocalFrames(flags);
}

void SpringJoint::SetSpring(float spring)
{
    // The clamped value is kept even without a live joint; Create passes it on later.
    m_Spring = ClampSetting(spring, 0.0f);
    if (auto* joint = static_cast<physx::PxDistanceJoint*>(GetPhysXJoint()))
        joint->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampSetting(damper, 0.0f);
    if (auto* joint = static_cast<physx::PxDistanceJoint*>(GetPhysXJoint()))
        joint->setDamping(m_Damper);
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampSetting(distance, 0.0f);
    // Both distances are sent together, so a minimum stored earlier by SetMinDistance goes to a
    // live joint here too.
    ApplyDistances();
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampSetting(distance, 0.0f);
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = ClampSetting(tolerance, kMinTolerance);
}
} // namespace Orvix
