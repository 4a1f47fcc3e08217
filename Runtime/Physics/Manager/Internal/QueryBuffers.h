// The manager's reusable hit buffers of the scene queries: each flush of a
// query's touches goes through one of them.
#pragma once

#include "Platform/PhysX/PxQueryReport.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

struct PhysicsManager::QueryBuffers
{
    static constexpr physx::PxU32 kTouchCount = 128;
    physx::PxRaycastHit raycastHits[kTouchCount];
    physx::PxSweepHit sweepHits[kTouchCount];
    physx::PxOverlapHit overlapHits[kTouchCount];
};
