// A material, counted by its creator and by every shape that uses it. The
// stepping thread reads its values; changes are refused while a step runs.
#pragma once

#include "Platform/PhysX/PxMaterial.h"

namespace physx
{
namespace impl
{
class PhysicsImpl;

class MaterialImpl final : public PxMaterial
{
public:
    MaterialImpl(PhysicsImpl& physics, PxReal staticFriction, PxReal dynamicFriction,
                 PxReal restitution);

    void release() override;
    PxU32 getReferenceCount() const override { return m_References; }
    void setDynamicFriction(PxReal coefficient) override;
    PxReal getDynamicFriction() const override { return m_DynamicFriction; }
    void setStaticFriction(PxReal coefficient) override;
    PxReal getStaticFriction() const override { return m_StaticFriction; }
    void setRestitution(PxReal restitution) override;
    PxReal getRestitution() const override { return m_Restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) override;
    PxCombineMode::Enum getFrictionCombineMode() const override { return m_FrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) override;
    PxCombineMode::Enum getRestitutionCombineMode() const override { return m_RestitutionCombine; }

    void AddReference() { ++m_References; }
    // Frees the material with its last reference.
    void RemoveReference();
    bool IsReleasedByUser() const { return m_ReleasedByUser; }
    // Let go by the physics object at its release.
    void ReleaseForPhysics();

    static bool AreValidValues(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    // The two materials' values combined by the larger of their modes.
    static PxReal Combine(PxReal a, PxCombineMode::Enum modeA, PxReal b, PxCombineMode::Enum modeB);

private:
    bool IsChangeAllowed(const char* operation) const;

    PhysicsImpl& m_Physics;
    PxReal m_StaticFriction;
    PxReal m_DynamicFriction;
    PxReal m_Restitution;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
    PxU32 m_References = 1;
    bool m_ReleasedByUser = false;
};
} // namespace impl
} // namespace physx
