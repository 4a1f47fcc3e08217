// libFuzzer target over the 3D physics readers: the first byte picks the
// class (the physics settings, the box, sphere and capsule colliders, the
// rigid body, the spring joint, the character controller) and the byte order, the rest is read as that object's record
// and then checked as the loader checks it. Built only with ORVIX_FUZZ
// (clang).
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {PhysicsManager::kClassID, BoxCollider::kClassID, SphereCollider::kClassID,
                             CapsuleCollider::kClassID, Rigidbody::kClassID, Orvix::SpringJoint::kClassID,
                             CharacterController::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
