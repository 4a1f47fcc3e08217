// What the physics library asks while a character controller moves: the
// shared hit report that records touches for "OnControllerColliderHit",
// the shared filter deciding whether two controllers collide, and each
// controller's own query filter. Main thread, inside PxController::move.
#pragma once

#include "Platform/PhysX/PxQueryFiltering.h"
#include "Platform/PhysX/characterkinematic/PxController.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <vector>

class Collider;

struct ControllerHitRecord
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

class ControllerHitReport final : public physx::PxUserControllerHitReport
{
public:
    void onShapeHit(const physx::PxControllerShapeHit& hit) override;
    void onControllerHit(const physx::PxControllersHit& hit) override;
    void onObstacleHit(const physx::PxControllerObstacleHit&) override {}

    // Records the touch unless the moving controller's GameObject has no
    // handler for "OnControllerColliderHit".
    void AddHit(const physx::PxControllerHit& hit, Collider* collider);
    // Moves every record out, leaving the list empty.
    void TakeRecords(std::vector<ControllerHitRecord>& out);
    const std::vector<ControllerHitRecord>& GetRecords() const { return m_Records; }

private:
    std::vector<ControllerHitRecord> m_Records;
};

class ControllerFilterCallback final : public physx::PxControllerFilterCallback
{
public:
    // False when the layers or the colliders ignore each other.
    bool filter(const physx::PxController& a, const physx::PxController& b) override;
};

// The query filter of one controller's moves.
class ControllerContactFilter final : public physx::PxQueryFilterCallback
{
public:
    void SetOwnShape(const physx::PxShape* shape) { m_OwnShape = shape; }
    const physx::PxShape* GetOwnShape() const { return m_OwnShape; }

    // Nothing for the own shape, layers or colliders that ignore each other,
    // and colliders on the controller's Transform or below it; else a block.
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                          const physx::PxRigidActor* actor, physx::PxHitFlags& queryFlags) override;
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit&) override
    {
        return physx::PxQueryHitType::eBLOCK;
    }

private:
    const physx::PxShape* m_OwnShape = nullptr;
};

// The shared instances, alive for the whole program.
ControllerHitReport& GetControllerHitReport();
ControllerFilterCallback& GetControllerFilterCallback();
