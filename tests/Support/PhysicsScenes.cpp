/*
 * Sets up PhysX on the engine's allocator, error stream and job dispatcher, and fills scenes with
 * simple bodies. A PhysicsInstance supplies the scene and material, the Add functions put bodies
 * in, and StepScene advances the scene to the end of one step before it returns. The falling
 * boxes' layout is pure arithmetic on index and count, so the same bodies can be placed elsewhere.
 */
#include "tests/Support/PhysicsScenes.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Physics/PhysXHost/CompletionTask.h"
#include "Runtime/Physics/PhysXHost/ErrorStream.h"
#include "Runtime/Physics/PhysXHost/NovodexAllocator.h"
#include "Runtime/Physics/PhysXHost/PhysXHostObjects.h"
#include "Runtime/Physics/PhysXHost/PhysxJobDispatcher.h"

#include <sched.h>

#include <cmath>

using namespace physx;

namespace PhysicsScenes
{
PxFilterFlags ReportingFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                    PxFilterObjectAttributes attributes1, PxFilterData,
                                    PxPairFlags& pairFlags, const void*, PxU32)
{
    // The attributes are combined, so one trigger in the pair is enough. Such a pair leaves before
    // the contact flags are set and is never solved.
    if (((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0)
    {
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
        return PxFilterFlag::eDEFAULT;
    }
    pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT |
                PxPairFlag::eDETECT_CCD_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND |
                PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

ScopedJobScheduler::ScopedJobScheduler(unsigned workers)
{
    // One more than the workers asked for: 3 workers set a count of 4. The override goes back to
    // -1 after creation, so it does not carry over to a later scheduler.
    SetJobSchedulerProcessorCountOverride(static_cast<int>(workers) + 1);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
}

ScopedJobScheduler::~ScopedJobScheduler()
{
    JobSchedulerDestroy();
}

PhysicsInstance::PhysicsInstance(PxErrorCallback* errorCallback)
{
    m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(),
                                      errorCallback != nullptr ? *errorCallback : GetPhysXErrorStream());
    // A failure leaves the remaining pointers null, which IsValid reports and the destructor
    // allows for.
    if (m_Foundation == nullptr)
        return;
    m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
    if (m_Physics != nullptr)
        m_Material = m_Physics->createMaterial(0.6f, 0.6f, 0.0f);
}

PhysicsInstance::~PhysicsInstance()
{
    // Physics is built on the foundation and has to go first. The material belongs to the physics
    // object and gets no release of its own.
    if (m_Physics != nullptr)
        m_Physics->release();
    if (m_Foundation != nullptr)
        m_Foundation->release();
}

// Needs a valid instance, as m_Physics is used unchecked. No pointer to the scene is kept here, so
// releasing it is up to the caller.
PxScene* PhysicsInstance::CreateScene(PxSimulationFilterShader shader,
                                      PxSimulationEventCallback* callback) const
{
    PxSceneDesc desc(m_Physics->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, kGravity, 0.0f);
    desc.filterShader = shader;
    desc.simulationEventCallback = callback;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    desc.flags = PxSceneFlag::eENABLE_CCD;
    return m_Physics->createScene(desc);
}

void StepScene(PxScene& scene, float dt)
{
    CompletionTask& completion = GetStepCompletionTask();
    completion.Arm(*scene.getTaskManager());
    scene.simulate(dt, &completion);
    // Simulate holds its own reference until the step ends. Dropping this one lets the task run
    // then; if it were kept, the loop below would never finish.
    completion.removeReference();
    while (!completion.IsDone())
    {
        // Running jobs here helps the workers along; with an empty queue the rest is in other
        // threads' hands, so this one yields.
        if (!ExecuteOneQueuedJob())
            sched_yield();
    }
    scene.fetchResults(true);
}

PxRigidStatic* AddStaticBox(PxScene& scene, const PxMaterial& material, const PxVec3& halfExtents,
                            const PxTransform& pose, PxShapeFlags flags)
{
    PxRigidStatic* actor = scene.getPhysics().createRigidStatic(pose);
    if (actor == nullptr)
        return nullptr;
    actor->createShape(PxBoxGeometry(halfExtents), material, flags);
    scene.addActor(*actor);
    return actor;
}

PxRigidDynamic* AddDynamicBox(PxScene& scene, const PxMaterial& material, const PxVec3& halfExtents,
                              const PxTransform& pose, float mass)
{
    PxRigidDynamic* actor = scene.getPhysics().createRigidDynamic(pose);
    if (actor == nullptr)
        return nullptr;
    actor->createShape(PxBoxGeometry(halfExtents), material);
    // Inertia is computed from the attached shapes, so the shape has to be created before this
    // call.
    PxRigidBodyExt::setMassAndUpdateInertia(*actor, mass);
    scene.addActor(*actor);
    return actor;
}

PxRigidDynamic* AddDynamicSphere(PxScene& scene, const PxMaterial& material, float radius,
                                 const PxTransform& pose, float mass)
{
    PxRigidDynamic* actor = scene.getPhysics().createRigidDynamic(pose);
    if (actor == nullptr)
        return nullptr;
    actor->createShape(PxSphereGeometry(radius), material);
    PxRigidBodyExt::setMassAndUpdateInertia(*actor, mass);
    scene.addActor(*actor);
    return actor;
}

namespace
{
// Unit boxes at this spacing leave gaps of 0.5, so neighbours start apart.
constexpr float kFallingBoxSpacing = 1.5f;

int FallingBoxesSide(int count)
{
    // Rounded up so that every box gets a cell: 10 boxes give a side of 4, with 6 cells left
    // empty.
    return static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
}
} // namespace

PxVec3 FallingBoxesFloorHalfExtents(int count)
{
    // For 10 boxes the grid half is 3 and the floor reaches 5 each way, 2 beyond the grid.
    const float half = 0.5f * kFallingBoxSpacing * static_cast<float>(FallingBoxesSide(count));
    return PxVec3(half + 2.0f, 0.5f, half + 2.0f);
}

PxTransform FallingBoxesFloorPose()
{
    return PxTransform(0.0f, -0.5f, 0.0f);
}

// Count must be at least 1, since the side divides the index. Of 10 boxes, index 5 falls in column
// 1, row 1, so x and z are both -1.5; its height step is 35 % 11 = 2, so y is 1.5. As 7 and 11
// share no factor, 11 boxes in a row get 11 different heights.
PxTransform FallingBoxPose(int index, int count)
{
    const int side = FallingBoxesSide(count);
    const float half = 0.5f * kFallingBoxSpacing * static_cast<float>(side);
    const float x = -half + kFallingBoxSpacing * static_cast<float>(index % side);
    const float z = -half + kFallingBoxSpacing * static_cast<float>(index / side);
    // Bottoms between 0.5 and 3 above the floor, so landings spread over the
    // first steps.
    const float y = 1.0f + 2.5f * static_cast<float>((index * 7) % 11) / 10.0f;
    return PxTransform(x, y, z);
}

void BuildFallingBoxes(PxScene& scene, const PxMaterial& material, int count)
{
    AddStaticBox(scene, material, FallingBoxesFloorHalfExtents(count), FallingBoxesFloorPose());
    for (int i = 0; i < count; ++i)
        AddDynamicBox(scene, material, PxVec3(0.5f), FallingBoxPose(i, count), 1.0f);
}
} // namespace PhysicsScenes
