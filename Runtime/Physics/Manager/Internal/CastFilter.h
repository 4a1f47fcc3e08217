// The one filter of the manager's scene queries and the raycast interface's
// segment batch. Private to the physics manager library.
#pragma once

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

#include <cstdint>

// Set in word2 of a shape's simulation filter data when its body does not
// detect collisions.
constexpr std::uint32_t kQueryCollisionsDisabledBit = 0x10;
constexpr std::uint32_t kQueryLayerBits = 0xFF;

// Every query's filter: the ignored actor, triggers, bodies that do not
// detect collisions, ignore lists and the layer mask, in that order; hits at
// distance 0 (the query starts inside) are dropped after the exact test.
class CastFilter final : public physx::PxQueryFilterCallback
{
public:
    CastFilter(const physx::PxRigidActor* ignoredActor, bool multipleHits, std::uint32_t layerMask,
               int triggerInteraction, bool queriesHitTriggers)
        : m_IgnoredActor(ignoredActor),
          m_HitType(multipleHits ? physx::PxQueryHitType::eTOUCH : physx::PxQueryHitType::eBLOCK),
          m_LayerMask(layerMask),
          m_HitsTriggers(triggerInteraction == 2 ? true : triggerInteraction == 1 ? false : queriesHitTriggers)
    {
    }

    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, physx::PxHitFlags&) override
    {
        if (actor == m_IgnoredActor)
            return physx::PxQueryHitType::eNONE;
        if (shape->getFlags().isSet(physx::PxShapeFlag::eTRIGGER_SHAPE) && !m_HitsTriggers)
            return physx::PxQueryHitType::eNONE;
        if (actor->userData != nullptr && (shape->getSimulationFilterData().word2 & kQueryCollisionsDisabledBit) != 0)
            return physx::PxQueryHitType::eNONE;
        const physx::PxFilterData shapeData = shape->getQueryFilterData();
        if (PhysicsManager::IsColliderPairIgnored(filterData, shape->getSimulationFilterData()))
            return physx::PxQueryHitType::eNONE;
        return (m_LayerMask & (1u << (shapeData.word0 & kQueryLayerBits))) != 0 ? m_HitType : physx::PxQueryHitType::eNONE;
    }

    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit) override
    {
        return static_cast<const physx::PxLocationHit&>(hit).distance > 0.0f ? m_HitType
                                                                               : physx::PxQueryHitType::eNONE;
    }

private:
    const physx::PxRigidActor* m_IgnoredActor;
    physx::PxQueryHitType::Enum m_HitType;
    std::uint32_t m_LayerMask;
    bool m_HitsTriggers;
};
