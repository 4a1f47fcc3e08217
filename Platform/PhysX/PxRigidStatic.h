// An actor that never moves by itself.
#pragma once

#include "Platform/PhysX/PxRigidActor.h"

namespace physx
{
class PxRigidStatic : public PxRigidActor
{
protected:
    virtual ~PxRigidStatic() {}
};
} // namespace physx
