// What a query reports about one hit.
#pragma once

#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
class PxRigidActor;
class PxShape;

// Which fields of a hit the caller wants filled.
struct PxHitFlag
{
    enum Enum
    {
        ePOSITION = 1 << 0,
        eNORMAL = 1 << 1,
        eDISTANCE = 1 << 2,
        eUV = 1 << 3,
    };
};
typedef PxFlags<PxHitFlag::Enum, PxU16> PxHitFlags;
PX_FLAGS_OPERATORS(PxHitFlag::Enum, PxU16)

struct PxActorShape
{
    PxActorShape() : actor(nullptr), shape(nullptr) {}
    PxRigidActor* actor;
    PxShape* shape;
};

struct PxQueryHit : public PxActorShape
{
    PxQueryHit() : faceIndex(0xFFFFFFFF) {}
    PxU32 faceIndex;
};

struct PxLocationHit : public PxQueryHit
{
    PxLocationHit() : position(0.0f), normal(0.0f), distance(PX_MAX_F32) {}
    // The fields filled in.
    PxHitFlags flags;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance;
};

struct PxRaycastHit : public PxLocationHit
{
    PxRaycastHit() : u(0.0f), v(0.0f) {}
    // Barycentric coordinates of the hit on a mesh triangle; 0 on primitives.
    PxReal u, v;
};
} // namespace physx
