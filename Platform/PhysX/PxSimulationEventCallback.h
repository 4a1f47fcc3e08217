// What a step reports to the host. Every callback runs on the thread calling
// PxScene::fetchResults, inside that call; the arrays passed are valid only
// for the call.
#pragma once

#include "Platform/PhysX/PxFiltering.h"
#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
class PxActor;
class PxRigidActor;
class PxShape;
struct PxConstraintInfo;

struct PxContactPairHeaderFlag
{
    enum Enum
    {
        // The actor left the scene (released or removed) since the step.
        eDELETED_ACTOR_0 = 1 << 0,
        eDELETED_ACTOR_1 = 1 << 1,
    };
};
typedef PxFlags<PxContactPairHeaderFlag::Enum, PxU16> PxContactPairHeaderFlags;
PX_FLAGS_OPERATORS(PxContactPairHeaderFlag::Enum, PxU16)

// The two actors of the pairs of one onContact call. An actor with its
// deleted flag may be gone: compare the pointer, never follow it.
struct PxContactPairHeader
{
    PxContactPairHeader() : actors{nullptr, nullptr} {}
    PxRigidActor* actors[2];
    PxContactPairHeaderFlags flags;
};

struct PxContactPairFlag
{
    enum Enum
    {
        // The shape was detached or released while the pair touched; the
        // pair reports touch lost this once.
        eREMOVED_SHAPE_0 = 1 << 0,
        eREMOVED_SHAPE_1 = 1 << 1,
        // The points carry the impulses the solver applied.
        eINTERNAL_HAS_IMPULSES = 1 << 5,
    };
};
typedef PxFlags<PxContactPairFlag::Enum, PxU16> PxContactPairFlags;
PX_FLAGS_OPERATORS(PxContactPairFlag::Enum, PxU16)

// One contact point as extractContacts gives it.
struct PxContactPairPoint
{
    // World position, between the two surfaces.
    PxVec3 position;
    // Negative when the shapes overlap.
    PxReal separation;
    // From shape 1 towards shape 0.
    PxVec3 normal;
    PxU32 internalFaceIndex0;
    // The impulse the solver applied along the normal (world space); zero
    // without eINTERNAL_HAS_IMPULSES.
    PxVec3 impulse;
    PxU32 internalFaceIndex1;
};

struct PxContactPair
{
    PxContactPair();

    // Copies up to bufferSize points into userBuffer; returns the number
    // copied.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const;

    // A shape with its removed flag may be gone: compare, never follow.
    PxShape* shapes[2];
    // The layer's own point records, read by extractContacts.
    const PxU8* contactStream;
    PxU32 requiredBufferSize;
    // Points in the report: those the pair touches with, when its pair flags
    // ask for contact points (eNOTIFY_CONTACT_POINTS); else 0.
    PxU16 contactCount;
    PxContactPairFlags flags;
    // eNOTIFY_TOUCH_FOUND, eNOTIFY_TOUCH_PERSISTS or eNOTIFY_TOUCH_LOST.
    PxPairFlags events;
};

struct PxTriggerPairFlag
{
    enum Enum
    {
        eREMOVED_SHAPE_TRIGGER = 1 << 0,
        eREMOVED_SHAPE_OTHER = 1 << 1,
    };
};
typedef PxFlags<PxTriggerPairFlag::Enum, PxU8> PxTriggerPairFlags;
PX_FLAGS_OPERATORS(PxTriggerPairFlag::Enum, PxU8)

struct PxTriggerPair
{
    PxTriggerPair()
        : triggerShape(nullptr), triggerActor(nullptr), otherShape(nullptr), otherActor(nullptr),
          status(PxPairFlag::eNOTIFY_TOUCH_FOUND)
    {
    }
    PxShape* triggerShape;
    PxRigidActor* triggerActor;
    PxShape* otherShape;
    PxRigidActor* otherActor;
    // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST.
    PxPairFlag::Enum status;
    // A removed shape: the pair ends without a separate lost report.
    PxTriggerPairFlags flags;
};

class PxSimulationEventCallback
{
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs,
                           PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
    virtual ~PxSimulationEventCallback() {}
};
} // namespace physx
