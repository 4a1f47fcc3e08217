// What the joint library registers: Joint (57, abstract) and SpringJoint
// (145), and what the physics manager's joint-break delivery asks of
// joints.
#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

namespace
{
Object* CreateSpringJoint(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Orvix::SpringJoint>(label, mode);
}

// The owner comes from the library joint's userData, read back as a Joint pointer, so whatever
// fills userData must store exactly that type. A null reference, or a joint without an owner,
// gives kInstanceIDNone.
InstanceID JointInstanceIDOfExternalReference(void* externalReference)
{
    const auto* joint = static_cast<physx::PxJoint*>(externalReference);
    const auto* owner = joint != nullptr ? static_cast<Orvix::Joint*>(joint->userData) : nullptr;
    return owner != nullptr ? owner->GetInstanceID() : kInstanceIDNone;
}

bool ConstraintForceOfJoint(Object& joint, Vector3f& linear, Vector3f& angular)
{
    // The class check guards the downcast below: an Object of another class gives false before it
    // is treated as a Joint.
    if (!joint.IsDerivedFrom(Orvix::Joint::kClassID))
        return false;
    return static_cast<Orvix::Joint&>(joint).GetConstraintForce(linear, angular);
}

// The entries are matched by position, and the manager is given this table's address, so it has
// static lifetime.
const PhysicsJointCalls kJointCallsForEvents = {&JointInstanceIDOfExternalReference, &ConstraintForceOfJoint};

void RegisterJointClass()
{
    // The base class must be known before a class that names it as parent. Joint passes no
    // creation function because it is abstract.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Orvix::Joint::kClassID, Orvix::Component::kClassID, "Joint", sizeof(Orvix::Joint), nullptr,
                      true);
}

void PostInitJointClass()
{
    PhysicsManager::SetJointCalls(&kJointCallsForEvents);
}

void CleanupJointClass()
{
    // Withdraws the table that the post-init step handed over.
    PhysicsManager::SetJointCalls(nullptr);
}

void RegisterSpringJointClass()
{
    // Registers Joint on demand, so the two registrations below do not depend on their order.
    EnsureClassRegistered(Orvix::Joint::kClassID);
    RegisterClassInfo(Orvix::SpringJoint::kClassID, Orvix::Joint::kClassID, "SpringJoint",
                      sizeof(Orvix::SpringJoint), &CreateSpringJoint, false);
}

const EngineClassRegistration s_Joint(Orvix::Joint::kClassID, &RegisterJointClass, &PostInitJointClass, nullptr,
                                      &CleanupJointClass);
const EngineClassRegistration s_SpringJoint(Orvix::SpringJoint::kClassID, &RegisterSpringJointClass, nullptr,
                                            nullptr, nullptr);
} // namespace
