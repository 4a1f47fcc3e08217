// What a query reports about one hit, and the callbacks and buffers that
// collect a scene query's hits.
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
        // Ray casts hit the back faces of triangle meshes too.
        eMESH_BOTH_SIDES = 1 << 7,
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
struct PxSweepHit : public PxLocationHit
{
};

struct PxOverlapHit : public PxQueryHit
{
};

// Collects one scene query's hits. The closest blocking hit goes to block;
// touching hits closer than it fill the touch buffer, and processTouches
// receives the buffer each time it is full and once more with the rest at
// the end (returning false stops the query). finalizeQuery runs last.
template <class HitType> struct PxHitCallback
{
    PxHitCallback(HitType* aTouches, PxU32 aMaxNbTouches)
        : hasBlock(false), touches(aTouches), maxNbTouches(aMaxNbTouches), nbTouches(0)
    {
    }
    virtual ~PxHitCallback() {}
    virtual bool processTouches(const HitType* buffer, PxU32 nbHits) = 0;
    virtual void finalizeQuery() {}

    HitType block;
    bool hasBlock;
    HitType* touches;
    PxU32 maxNbTouches;
    // Touches left in the buffer after the query (0 once flushed).
    PxU32 nbTouches;
};

// A callback that only keeps the blocking hit (and touches up to its own
// buffer, when given); a full buffer ends the query.
template <class HitType> struct PxHitBuffer : public PxHitCallback<HitType>
{
    PxHitBuffer(HitType* aTouches = nullptr, PxU32 aMaxNbTouches = 0) : PxHitCallback<HitType>(aTouches, aMaxNbTouches) {}
    bool processTouches(const HitType*, PxU32) override { return false; }
};

typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
typedef PxHitCallback<PxSweepHit> PxSweepCallback;
typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;
typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
typedef PxHitBuffer<PxSweepHit> PxSweepBuffer;
typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;
} // namespace physx
