// Surface properties of shapes, combined per contact by their combine modes
// (of the two materials' modes, the larger value wins).
#pragma once

#include "Platform/PhysX/foundation/PxBase.h"
#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
struct PxCombineMode
{
    enum Enum
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
        eN_VALUES = 4,
    };
};

class PxMaterial : public PxBase
{
public:
    // Drops the creator's reference; the material lives on while shapes
    // still use it, but leaves the physics object's material list.
    virtual void release() = 0;
    virtual PxU32 getReferenceCount() const = 0;

    // Friction coefficients and restitution: finite and not negative
    // (restitution at most 1); other values are refused with an
    // invalid-parameter report.
    virtual void setDynamicFriction(PxReal coefficient) = 0;
    virtual PxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(PxReal coefficient) = 0;
    virtual PxReal getStaticFriction() const = 0;
    virtual void setRestitution(PxReal restitution) = 0;
    virtual PxReal getRestitution() const = 0;
    virtual void setFrictionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getRestitutionCombineMode() const = 0;

    void* userData;

protected:
    PxMaterial() : userData(nullptr) {}
    virtual ~PxMaterial() {}
};
} // namespace physx
