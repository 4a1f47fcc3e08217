// A static actor.
#pragma once

#include "Platform/PhysX/Internal/RigidActorForwarding.h"
#include "Platform/PhysX/PxRigidStatic.h"

namespace physx
{
namespace impl
{
// Passes null as the dynamic actor, so the core's IsStatic is true; apart from the type, all
// behaviour comes from the forwarding base.
class RigidStaticImpl final : public RigidActorForwarding<PxRigidStatic>
{
public:
    explicit RigidStaticImpl(PhysicsImpl& physics) : RigidActorForwarding(physics, nullptr) {}
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }
};
} // namespace impl
} // namespace physx
