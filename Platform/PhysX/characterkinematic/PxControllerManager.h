// The controllers of one scene. Release the manager (which releases its
// controllers) before the scene and the physics object.
#pragma once

#include "Platform/PhysX/characterkinematic/PxCapsuleController.h"

namespace physx
{
class PxControllerManager
{
public:
    // Releases every controller, then the manager.
    virtual void release() = 0;
    virtual PxScene& getScene() const = 0;
    virtual PxU32 getNbControllers() const = 0;
    virtual PxController* getController(PxU32 index) = 0;
    // Null (reported) for an invalid descriptor or a type other than the
    // capsule, or when the actor cannot be made.
    virtual PxController* createController(const PxControllerDesc& desc) = 0;
    virtual void purgeControllers() = 0;

protected:
    PxControllerManager() {}
    virtual ~PxControllerManager() {}
};
} // namespace physx

// A manager for the scene; null (reported) without memory.
physx::PxControllerManager* PxCreateControllerManager(physx::PxScene& scene);
