// The scale of the simulated world: the typical length of an object, mass
// of an object and speed, from which other default tolerances derive.
#pragma once

#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
class PxTolerancesScale
{
public:
    PxTolerancesScale() : length(1.0f), mass(1000.0f), speed(10.0f) {}
    // All three positive and finite.
    bool isValid() const
    {
        return length > 0.0f && length <= PX_MAX_F32 && mass > 0.0f && mass <= PX_MAX_F32 &&
               speed > 0.0f && speed <= PX_MAX_F32;
    }

    PxReal length;
    PxReal mass;
    PxReal speed;
};
} // namespace physx
