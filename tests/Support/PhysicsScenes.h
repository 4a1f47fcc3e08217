// Scenes of the 3D physics layer built in code, shared by its tests and the
// physics step benchmark: a PhysX instance on the engine's host services,
// the stepping loop of the engine's fixed step, and the bodies the checks
// drop. Main thread.
#pragma once

#include "Platform/PhysX/PxPhysicsAPI.h"

namespace PhysicsScenes
{
constexpr float kGravity = -9.81f;

// Every pair solves (continuous detection included) and reports found,
// persists, lost and its points; pairs with a trigger report found and lost.
physx::PxFilterFlags ReportingFilterShader(physx::PxFilterObjectAttributes attributes0,
                                           physx::PxFilterData filterData0,
                                           physx::PxFilterObjectAttributes attributes1,
                                           physx::PxFilterData filterData1,
                                           physx::PxPairFlags& pairFlags, const void* constantBlock,
                                           physx::PxU32 constantBlockSize);

// The engine's job scheduler with the given number of workers, for the
// lifetime of the object.
class ScopedJobScheduler
{
public:
    explicit ScopedJobScheduler(unsigned workers);
    ~ScopedJobScheduler();
    ScopedJobScheduler(const ScopedJobScheduler&) = delete;
    ScopedJobScheduler& operator=(const ScopedJobScheduler&) = delete;
};

// Foundation (the engine's allocator; the engine's error stream unless
// another callback is given), physics at the default scale, and the default
// material (friction 0.6, restitution 0). Released in reverse order.
class PhysicsInstance
{
public:
    explicit PhysicsInstance(physx::PxErrorCallback* errorCallback = nullptr);
    ~PhysicsInstance();
    PhysicsInstance(const PhysicsInstance&) = delete;
    PhysicsInstance& operator=(const PhysicsInstance&) = delete;

    bool IsValid() const { return m_Physics != nullptr && m_Material != nullptr; }
    physx::PxPhysics& Physics() const { return *m_Physics; }
    physx::PxMaterial& Material() const { return *m_Material; }

    // A scene on the engine's job dispatcher: gravity (0, -9.81, 0) and
    // continuous detection on.
    physx::PxScene* CreateScene(physx::PxSimulationFilterShader shader = ReportingFilterShader,
                                physx::PxSimulationEventCallback* callback = nullptr) const;

private:
    physx::PxFoundation* m_Foundation = nullptr;
    physx::PxPhysics* m_Physics = nullptr;
    physx::PxMaterial* m_Material = nullptr;
};

// One step as the engine's fixed step takes it: the step completion task is
// armed and passed to simulate, then this thread runs queued jobs until the
// task has run, and fetches the results (the event callbacks run here).
void StepScene(physx::PxScene& scene, float dt);

physx::PxRigidStatic* AddStaticBox(physx::PxScene& scene, const physx::PxMaterial& material,
                                   const physx::PxVec3& halfExtents, const physx::PxTransform& pose,
                                   physx::PxShapeFlags flags = physx::PxShapeFlag::eSIMULATION_SHAPE |
                                                               physx::PxShapeFlag::eSCENE_QUERY_SHAPE);
// A dynamic box of the mass (inertia from its shape), awake, at rest.
physx::PxRigidDynamic* AddDynamicBox(physx::PxScene& scene, const physx::PxMaterial& material,
                                     const physx::PxVec3& halfExtents, const physx::PxTransform& pose,
                                     float mass);
physx::PxRigidDynamic* AddDynamicSphere(physx::PxScene& scene, const physx::PxMaterial& material,
                                        float radius, const physx::PxTransform& pose, float mass);

// The benchmark's scene: a floor box (top at y = 0) and count unit boxes on
// a square grid 1.5 apart, their bottoms from 0.5 to 3 above it.
void BuildFallingBoxes(physx::PxScene& scene, const physx::PxMaterial& material, int count);
// Its layout, for building the same bodies elsewhere: the floor's half
// extents and pose, and box index's pose.
physx::PxVec3 FallingBoxesFloorHalfExtents(int count);
physx::PxTransform FallingBoxesFloorPose();
physx::PxTransform FallingBoxPose(int index, int count);
} // namespace PhysicsScenes
