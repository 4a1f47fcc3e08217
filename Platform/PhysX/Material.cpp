// Materials: values, combine modes and reference counting.
#include "Platform/PhysX/Internal/MaterialImpl.h"

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"

#include <cmath>

namespace physx
{
namespace impl
{
namespace
{
// Validates material values, mixes the values of two touching materials and counts references. A
// setter checks the value first and then asks the physics object whether a scene is simulating; a
// refusal is reported and leaves the old value in place. The user's reference is given up once,
// through release or through ReleaseForPhysics, with m_ReleasedByUser as the shared guard. The
// object deletes itself when the last reference goes.
bool IsValidCoefficient(PxReal value)
{
    // The comparison alone refuses NaN but would let positive infinity through.
    return std::isfinite(value) && value >= 0.0f;
}
// eN_VALUES is one past the last mode, so an integer cast to the enum is refused on either side.
bool IsValidCombineMode(PxCombineMode::Enum mode)
{
    return mode >= PxCombineMode::eAVERAGE && mode < PxCombineMode::eN_VALUES;
}
} // namespace

MaterialImpl::MaterialImpl(PhysicsImpl& physics, PxReal staticFriction, PxReal dynamicFriction,
                           PxReal restitution)
    : m_Physics(physics), m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction),
      m_Restitution(restitution)
{
}

// Frictions may exceed 1 and static may be below dynamic; restitution 1.0 passes and 1.01 does
// not. The constructor checks nothing, so createMaterial calls this first.
bool MaterialImpl::AreValidValues(PxReal staticFriction, PxReal dynamicFriction,
                                  PxReal restitution)
{
    return IsValidCoefficient(staticFriction) && IsValidCoefficient(dynamicFriction) &&
           IsValidCoefficient(restitution) && restitution <= 1.0f;
}

PxReal MaterialImpl::Combine(PxReal a, PxCombineMode::Enum modeA, PxReal b,
                             PxCombineMode::Enum modeB)
{
    // The mode with the higher enum value wins, so the enum's order is a priority order and
    // swapping the two materials changes nothing. For 0.2 and 0.8, eMIN gives 0.2, eMULTIPLY 0.16
    // and eMAX 0.8.
    switch (modeA > modeB ? modeA : modeB)
    {
    case PxCombineMode::eMIN:
        return a < b ? a : b;
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return a > b ? a : b;
    // eAVERAGE is the lowest valid mode, so this is reached only when both materials ask for it:
    // 0.2 and 0.8 give 0.5.
    default:
        return (a + b) * 0.5f;
    }
}

bool MaterialImpl::IsChangeAllowed(const char* operation) const
{
    // Any simulating scene blocks the change, whether or not it uses this material.
    if (m_Physics.IsAnySceneSimulating())
    {
        PXI_REPORT(eINVALID_OPERATION, "PxMaterial::%s: not allowed while a scene simulates",
                   operation);
        return false;
    }
    return true;
}

void MaterialImpl::setDynamicFriction(PxReal coefficient)
{
    if (!IsValidCoefficient(coefficient))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxMaterial::setDynamicFriction: invalid coefficient %g",
                   static_cast<double>(coefficient));
        return;
    }
    if (IsChangeAllowed("setDynamicFriction"))
        m_DynamicFriction = coefficient;
}

void MaterialImpl::setStaticFriction(PxReal coefficient)
{
    if (!IsValidCoefficient(coefficient))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxMaterial::setStaticFriction: invalid coefficient %g",
                   static_cast<double>(coefficient));
        return;
    }
    if (IsChangeAllowed("setStaticFriction"))
        m_StaticFriction = coefficient;
}

void MaterialImpl::setRestitution(PxReal restitution)
{
    if (!IsValidCoefficient(restitution) || restitution > 1.0f)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxMaterial::setRestitution: invalid restitution %g",
                   static_cast<double>(restitution));
        return;
    }
    if (IsChangeAllowed("setRestitution"))
        m_Restitution = restitution;
}

void MaterialImpl::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    if (!IsValidCombineMode(mode))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxMaterial::setFrictionCombineMode: invalid mode %d",
                   static_cast<int>(mode));
        return;
    }
    if (IsChangeAllowed("setFrictionCombineMode"))
        m_FrictionCombine = mode;
}

void MaterialImpl::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    if (!IsValidCombineMode(mode))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxMaterial::setRestitutionCombineMode: invalid mode %d",
                   static_cast<int>(mode));
        return;
    }
    if (IsChangeAllowed("setRestitutionCombineMode"))
        m_RestitutionCombine = mode;
}

void MaterialImpl::release()
{
    if (m_ReleasedByUser)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxMaterial::release: released twice");
        return;
    }
    if (!IsChangeAllowed("release"))
        return;
    m_ReleasedByUser = true;
    // Leaves the physics object's list before the reference is dropped, as RemoveReference may
    // delete this object.
    m_Physics.OnMaterialReleasedByUser(*this);
    RemoveReference();
}

// Called by the physics destructor, which has already taken the material off its list, so no list
// is touched here.
void MaterialImpl::ReleaseForPhysics()
{
    if (m_ReleasedByUser)
        return;
    m_ReleasedByUser = true;
    RemoveReference();
}

void MaterialImpl::RemoveReference()
{
    // Nothing may use a member after this.
    if (--m_References == 0)
        Delete(this);
}
} // namespace impl
} // namespace physx
