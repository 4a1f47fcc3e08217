// The base of everything a scene simulates.
#pragma once

#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/foundation/PxBounds3.h"
#include "Platform/PhysX/foundation/PxFlags.h"

namespace physx
{
class PxScene;

struct PxActorType
{
    enum Enum
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
        eCLOTH = 2,
    };
};

struct PxActorFlag
{
    enum Enum
    {
        // Gravity does not act on the actor.
        eDISABLE_GRAVITY = 1 << 1,
    };
};
typedef PxFlags<PxActorFlag::Enum, PxU8> PxActorFlags;
PX_FLAGS_OPERATORS(PxActorFlag::Enum, PxU8)

class PxActor : public PxBase
{
public:
    // Removes the actor from its scene (touching bodies wake up; touching
    // pairs report their removed shapes at the next fetch) and frees it with
    // its shapes.
    virtual void release() = 0;
    virtual PxActorType::Enum getType() const = 0;
    // Null while the actor is in no scene.
    virtual PxScene* getScene() const = 0;
    // The box around the actor's shapes, extents scaled by inflation.
    virtual PxBounds3 getWorldBounds(float inflation = 1.01f) const = 0;

    virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
    virtual void setActorFlags(PxActorFlags flags) = 0;
    virtual PxActorFlags getActorFlags() const = 0;

    void* userData;

protected:
    PxActor() : userData(nullptr) {}
    virtual ~PxActor() {}
};
} // namespace physx
