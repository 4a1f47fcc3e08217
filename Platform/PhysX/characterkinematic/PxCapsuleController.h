// The capsule controller: radius and height are the capsule's, the height
// being the distance between the two cap centres.
#pragma once

#include "Platform/PhysX/characterkinematic/PxController.h"

namespace physx
{
class PxCapsuleControllerDesc : public PxControllerDesc
{
public:
    PxCapsuleControllerDesc() : PxControllerDesc(PxControllerShapeType::eCAPSULE) {}
    // The base rules, radius and height above 0 and a step offset not above
    // the capsule's full height.
    bool isValid() const override;
    void setToDefault() override;

    PxF32 radius = 0.0f;
    PxF32 height = 0.0f;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PxCapsuleController : public PxController
{
public:
    virtual PxF32 getRadius() const = 0;
    // The shape follows; false for a value not above 0.
    virtual bool setRadius(PxF32 radius) = 0;
    virtual PxF32 getHeight() const = 0;
    virtual bool setHeight(PxF32 height) = 0;
    virtual PxCapsuleClimbingMode::Enum getClimbingMode() const = 0;
    virtual bool setClimbingMode(PxCapsuleClimbingMode::Enum mode) = 0;

protected:
    PxCapsuleController() {}
    ~PxCapsuleController() override {}
};
} // namespace physx
