// The extensions' default filter shader, for scenes whose host keeps no
// filter rules of its own (the engine's cloth scene). Every pair is kept:
// pairs with a trigger report found and lost, other pairs solve. Collision
// groups are not kept here: every group collides with every other.
#pragma once

#include "Platform/PhysX/PxFiltering.h"

namespace physx
{
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0,
                                              PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1,
                                              PxFilterData filterData1, PxPairFlags& pairFlags,
                                              const void* constantBlock, PxU32 constantBlockSize);
} // namespace physx
