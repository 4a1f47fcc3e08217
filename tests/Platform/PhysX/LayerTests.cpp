// The physics layer's contract outside the step: versions, bad input, the
// scene refusing changes while its step runs, geometry queries, mass
// properties and memory.
#include "tests/Platform/PhysX/PhysXTestSupport.h"
#include "tests/Support/PhysicsScenes.h"

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Physics/PhysXHost/NovodexAllocator.h"
#include "Runtime/Physics/PhysXHost/PhysXHostObjects.h"
#include "Runtime/Physics/PhysXHost/PhysxJobDispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>

using namespace physx;

namespace
{
// Checks how the physics layer answers calls around a simulation step: creation by version,
// refused input, scene settings, geometry queries, mass and memory. Each test builds its own
// physics objects, and most pass in a RecordingErrors whose counts by error code are compared with
// the refusals just provoked. Those counts add up until Clear, so the order of calls, checks and
// clears matters. Only one foundation may exist at a time, so a test has to take its own down
// before the next one starts. The test of a running step uses a dispatcher that holds tasks back,
// which keeps the step open while calls are tried against it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST(PhysXLayer, OnlyTheOneVersionStartsAndCookingKeepsItsParameters)
{
    RecordingErrors errors;
    // The recorder is given directly to this call, so the refusal is reported even though no
    // foundation exists yet.
    EXPECT_EQ(PxCreateFoundation(0x03030000, GetNovodexAllocator(), errors), nullptr);
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 1);

    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), errors);
    ASSERT_NE(foundation, nullptr);
    // The version is right this time; the call fails because a foundation is alive, hence
    // eINVALID_OPERATION and not eINVALID_PARAMETER.
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), errors), nullptr)
        << "one foundation at a time";
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_OPERATION), 1);

    const PxTolerancesScale scale;
    EXPECT_EQ(PxCreatePhysics(0x03030000, *foundation, scale), nullptr);
    PxCookingParams params(scale);
    // Set by the test, so reading it back later shows that the cooking object keeps the parameters
    // it was given.
    params.targetPlatform = PxPlatform::eARM;
    EXPECT_EQ(PxCreateCooking(0x03030000, *foundation, params), nullptr);
    // The count has not been cleared since the start: one refusal each from the foundation, the
    // physics and the cooking call.
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 3);

    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, scale);
    ASSERT_NE(physics, nullptr);
    EXPECT_TRUE(PxInitExtensions(*physics));
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, params);
    ASSERT_NE(cooking, nullptr);
    EXPECT_EQ(cooking->getParams().targetPlatform, PxPlatform::eARM);
    // This and the next two values were not set by the test; they are what PxCookingParams starts
    // with.
    EXPECT_FLOAT_EQ(cooking->getParams().skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(cooking->getParams().areaTestEpsilon, 0.06f);
    EXPECT_FLOAT_EQ(cooking->getParams().meshSizePerformanceTradeoff, 0.55f);
    // A negative skin width makes setParams keep the old parameters, so 0.025 is read back below.
    params.skinWidth = -1.0f;
    cooking->setParams(params);
    EXPECT_FLOAT_EQ(cooking->getParams().skinWidth, 0.025f);

    // The foundation outlives what was made on it.
    errors.Clear();
    // Physics and cooking still exist, so the release is refused with a report and the foundation
    // stays usable for the calls that follow.
    foundation->release();
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    // Reports outside the error level are not passed on.
    foundation->setErrorLevel(PxErrorCode::eINVALID_OPERATION);
    // The negative friction is still refused with null; the error level only silences the report.
    // The total therefore stays at 1, the refused release above.
    EXPECT_EQ(physics->createMaterial(-1.0f, 0.5f, 0.0f), nullptr);
    EXPECT_EQ(errors.Total(), 1);
    // Without an argument this restores the default level, so later reports get through again.
    foundation->setErrorLevel();

    // Cooking, extensions and physics go first; the foundation can go only when nothing made on it
    // remains.
    cooking->release();
    PxCloseExtensions();
    physics->release();
    foundation->release();
}

// Runs a table of bad calls against one body, shape and scene. After each call it compares their
// whole visible state with the starting values, so an input that is refused but partly applied is
// noticed.
TEST(PhysXLayer, BadInputIsRefusedWithAReportAndChangesNothing)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance instance(&errors);
    ASSERT_TRUE(instance.IsValid());
    PxPhysics& physics = instance.Physics();
    PxScene* scene = instance.CreateScene();
    ASSERT_NE(scene, nullptr);
    const PxTransform start(1, 2, 3);
    PxRigidDynamic* body = physics.createRigidDynamic(start);
    PxShape* shape = body->createShape(PxSphereGeometry(0.5f), instance.Material());
    scene->addActor(*body);
    const PxTransform shapePose = shape->getLocalPose();

    struct Case
    {
        const char* name;
        // A std::function, because the entries capture the local objects by reference; they must
        // run while those objects live.
        std::function<void()> call;
    };
    // Each entry has to cause exactly one report, of eINVALID_PARAMETER. The createShape entries
    // also check their null result themselves, since a refused shape shows up only there and in
    // the shape count.
    const Case cases[] = {
        {"NaN box", [&] { EXPECT_EQ(body->createShape(PxBoxGeometry(kNaN, 1, 1), instance.Material()), nullptr); }},
        {"zero box", [&] { EXPECT_EQ(body->createShape(PxBoxGeometry(1, 0, 1), instance.Material()), nullptr); }},
        {"negative sphere", [&] { EXPECT_EQ(body->createShape(PxSphereGeometry(-1), instance.Material()), nullptr); }},
        {"zero capsule", [&] { EXPECT_EQ(body->createShape(PxCapsuleGeometry(0.5f, 0), instance.Material()), nullptr); }},
        {"infinite capsule", [&] { EXPECT_EQ(body->createShape(PxCapsuleGeometry(kInf, 1), instance.Material()), nullptr); }},
        {"geometry of another type", [&] { shape->setGeometry(PxBoxGeometry(1, 1, 1)); }},
        {"NaN sphere for the shape", [&] { shape->setGeometry(PxSphereGeometry(kNaN)); }},
        {"NaN pose", [&] { body->setGlobalPose(PxTransform(kNaN, 0, 0)); }},
        {"rotation not unit", [&] { body->setGlobalPose(PxTransform(PxVec3(0), PxQuat(0, 0, 0, 2))); }},
        {"infinite local pose", [&] { shape->setLocalPose(PxTransform(0, kInf, 0)); }},
        {"NaN velocity", [&] { body->setLinearVelocity(PxVec3(kNaN, 0, 0)); }},
        {"infinite angular velocity", [&] { body->setAngularVelocity(PxVec3(0, kInf, 0)); }},
        {"zero mass", [&] { body->setMass(0.0f); }},
        {"NaN mass", [&] { body->setMass(kNaN); }},
        {"negative inertia", [&] { body->setMassSpaceInertiaTensor(PxVec3(1, -1, 1)); }},
        {"NaN force", [&] { body->addForce(PxVec3(kNaN, 0, 0)); }},
        {"acceleration mode", [&] { body->addForce(PxVec3(1, 0, 0), PxForceMode::eACCELERATION); }},
        {"negative damping", [&] { body->setLinearDamping(-1.0f); }},
        {"contact offset below rest offset", [&] { shape->setContactOffset(-0.5f); }},
        {"trigger and simulation", [&] { shape->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSIMULATION_SHAPE); }},
        {"zero step", [&] { scene->simulate(0.0f); }},
        {"negative step", [&] { scene->simulate(-0.02f); }},
        {"NaN step", [&] { scene->simulate(kNaN); }},
        {"infinite gravity", [&] { scene->setGravity(PxVec3(0, -kInf, 0)); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        errors.Clear();
        test.call();
        EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 1);
        EXPECT_EQ(errors.Total(), 1);
        // Exact equality is meant here: no step has run, so the pose must still be the very
        // numbers it was created with.
        EXPECT_EQ(body->getGlobalPose(), start);
        EXPECT_EQ(body->getLinearVelocity(), PxVec3(0.0f));
        EXPECT_EQ(body->getAngularVelocity(), PxVec3(0.0f));
        // The mass was not set by the test; 1 is the value a new dynamic body starts with.
        EXPECT_EQ(body->getMass(), 1.0f);
        EXPECT_EQ(body->getNbShapes(), 1u);
        EXPECT_EQ(shape->getGeometryType(), PxGeometryType::eSPHERE);
        EXPECT_EQ(shape->getLocalPose(), shapePose);
        EXPECT_EQ(scene->getGravity(), PxVec3(0, PhysicsScenes::kGravity, 0));
        // No step was started by a refused simulate.
        EXPECT_FALSE(scene->fetchResults(false));
        // Drops whatever fetchResults may have reported for having no step to fetch. After the
        // last case this is the only clear before the count of 2 further down.
        errors.Clear();
    }

    // A scene needs its filter shader and CPU dispatcher.
    for (int missing = 0; missing < 2; ++missing)
    {
        PxSceneDesc desc(physics.getTolerancesScale());
        // The first turn leaves out the shader and the second the dispatcher, so each descriptor
        // lacks just one of the two.
        desc.filterShader = missing == 0 ? nullptr : PhysicsScenes::ReportingFilterShader;
        desc.cpuDispatcher = missing == 1 ? nullptr : &GetPhysxJobDispatcher();
        EXPECT_FALSE(desc.isValid());
        EXPECT_EQ(physics.createScene(desc), nullptr);
    }
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 2);
    // Only the scene made at the top exists; neither refused createScene left one behind.
    EXPECT_EQ(physics.getNbScenes(), 1u);
}

namespace
{
// Holds the submitted tasks, so a step stays in progress until the test runs
// them.
class HoldingDispatcher final : public PxCpuDispatcher
{
public:
    // Keeps a pointer without owning the task. Nothing runs until RunHeld, which also has to
    // release it.
    void submitTask(PxBaseTask& task) override { held.push_back(&task); }
    PxU32 getWorkerCount() const override { return 0; }
    // Runs the held tasks on the calling thread, oldest first, until none are left.
    void RunHeld()
    {
        // Checks for emptiness each turn instead of iterating, because running or releasing a task
        // may submit another one, and growing the vector would invalidate iterators.
        while (!held.empty())
        {
            PxBaseTask* task = held.front();
            held.erase(held.begin());
            task->run();
            // Tells the task system that the task is finished, which lets the task waiting on it
            // go ahead. Without it the completion task would not start.
            task->release();
        }
    }
    std::vector<PxBaseTask*> held;
};

// Counts its own runs. The test keeps it on the stack, so it has to outlive the step it is
// attached to.
class CountingTask final : public PxLightCpuTask
{
public:
    void run() override { ++runs; }
    const char* getName() const override { return "counting"; }
    int runs = 0;
};
} // namespace

TEST(PhysXLayer, TheStepOwnsTheSceneUntilFetchResultsAndThenRunsTheCompletionTask)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance instance(&errors);
    ASSERT_TRUE(instance.IsValid());
    HoldingDispatcher dispatcher;
    PxSceneDesc desc(instance.Physics().getTolerancesScale());
    desc.filterShader = PhysicsScenes::ReportingFilterShader;
    desc.cpuDispatcher = &dispatcher;
    desc.gravity = PxVec3(0, -10, 0);
    PxScene* scene = instance.Physics().createScene(desc);
    ASSERT_NE(scene, nullptr);
    PxRigidDynamic* body = PhysicsScenes::AddDynamicBox(*scene, instance.Material(), PxVec3(0.5f),
                                                        PxTransform(0, 5, 0), 1.0f);
    // Belongs to no scene, so adding it would normally be allowed; its refusal below can come only
    // from the running step.
    PxRigidDynamic* outside = instance.Physics().createRigidDynamic(PxTransform(PxIdentity));

    CountingTask completion;
    // Prepares the task with one reference, held by the test, and with no task to follow it.
    completion.setContinuation(*scene->getTaskManager(), nullptr);
    scene->simulate(0.1f, &completion);
    // One reference is from setContinuation and the other is taken by simulate.
    EXPECT_EQ(completion.getReference(), 2);
    // Gives up the test's reference. The step's reference remains, so the task waits for the step
    // to end and runs is still 0 before RunHeld.
    completion.removeReference();
    ASSERT_EQ(dispatcher.held.size(), 1u) << "the step is one task on the scene's dispatcher";
    // With false the call does not wait. The held task has not run, so there is no result yet.
    EXPECT_FALSE(scene->fetchResults(false));

    // Reads are refused as well as writes, and so are changes to the material, which is not part
    // of the scene but is used by it.
    const std::function<void()> refused[] = {
        [&] { scene->addActor(*outside); },
        [&] { scene->removeActor(*body); },
        [&] { body->setGlobalPose(PxTransform(1, 2, 3)); },
        [&] { (void)body->getGlobalPose(); },
        [&] { (void)body->getLinearVelocity(); },
        [&] { (void)body->isSleeping(); },
        [&] { body->addForce(PxVec3(1, 0, 0)); },
        [&] { scene->setGravity(PxVec3(0)); },
        [&] { instance.Material().setRestitution(0.5f); },
        [&] { scene->simulate(0.1f); },
        [&] { scene->release(); },
    };
    for (const auto& call : refused)
    {
        // Cleared per call, so that each one is shown to give its own single report.
        errors.Clear();
        call();
        EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    }
    EXPECT_EQ(completion.runs, 0);
    // Runs the step here on the test's thread; the completion task follows within the same call.
    dispatcher.RunHeld();
    EXPECT_EQ(completion.runs, 1) << "the step's end ran the completion task";
    // Asking to wait costs nothing now that the work is done. The call hands the scene back, and
    // reads such as the pose below are allowed again.
    EXPECT_TRUE(scene->fetchResults(true));
    // Still one body: the refused calls neither added outside nor removed body.
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 1u);
    // Velocity is updated before position: it becomes -10 * 0.1 = -1, and the move is -1 * 0.1, so
    // y goes from 5 to 4.9. A refused setGlobalPose that had taken effect would show here.
    EXPECT_FLOAT_EQ(body->getGlobalPose().p.y, 5.0f - 10.0f * 0.1f * 0.1f);
    EXPECT_EQ(instance.Material().getRestitution(), 0.0f);
    // No scene holds this body, so the test releases it itself.
    outside->release();
}

TEST(PhysXLayer, ScenesKeepTheirDescriptorAndSelectActorsByType)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance instance(&errors);
    ASSERT_TRUE(instance.IsValid());
    PxPhysics& physics = instance.Physics();
    const PxTolerancesScale& scale = physics.getTolerancesScale();
    PxSceneDesc desc(scale);
    desc.filterShader = PhysicsScenes::ReportingFilterShader;
    desc.cpuDispatcher = &GetPhysxJobDispatcher();
    // These values are multiples of the tolerance scale. The default length is 1, so the saved
    // descriptor is expected to hold the bare factors, such as 0.01.
    desc.meshContactMargin = 0.01f * scale.length;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE;
    desc.staticStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.solverBatchSize = 128;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    PxScene* scene = physics.createScene(desc);
    ASSERT_NE(scene, nullptr);
    // Adaptive force is kept and said to be unavailable, once per process.
    EXPECT_LE(errors.Count(PxErrorCode::eDEBUG_INFO), 1);

    // Filled with defaults first, so the fields that differ from them below must have been written
    // by saveToDesc.
    PxSceneDesc saved(PxTolerancesScale{});
    scene->saveToDesc(saved);
    EXPECT_EQ(saved.flags, desc.flags);
    EXPECT_EQ(saved.staticStructure, PxPruningStructure::eDYNAMIC_AABB_TREE);
    // Not set in desc, like the rebuild hint, friction type and broad phase type below; these come
    // back as the descriptor's defaults.
    EXPECT_EQ(saved.dynamicStructure, PxPruningStructure::eDYNAMIC_AABB_TREE);
    EXPECT_EQ(saved.dynamicTreeRebuildRateHint, 100u);
    EXPECT_FLOAT_EQ(saved.meshContactMargin, 0.01f);
    EXPECT_FLOAT_EQ(saved.contactCorrelationDistance, 0.025f);
    EXPECT_FLOAT_EQ(saved.frictionOffsetThreshold, 0.04f);
    EXPECT_EQ(saved.frictionType, PxFrictionType::ePATCH);
    EXPECT_EQ(saved.broadPhaseType, PxBroadPhaseType::eSAP);
    EXPECT_EQ(saved.maxNbContactDataBlocks, 65536u);
    EXPECT_EQ(saved.contactReportStreamBufferSize, 8192u);
    EXPECT_EQ(saved.cpuDispatcher, static_cast<PxCpuDispatcher*>(&GetPhysxJobDispatcher()));
    // Gravity and bounce threshold can be changed after creation, while the wake counter read
    // below is still the one from the descriptor.
    scene->setGravity(PxVec3(0, -9.81f, 0));
    scene->setBounceThresholdVelocity(2.0f);
    EXPECT_EQ(scene->getGravity(), PxVec3(0, -9.81f, 0));
    EXPECT_EQ(scene->getBounceThresholdVelocity(), 2.0f);
    EXPECT_EQ(scene->getWakeCounterResetValue(), 0.4f);

    PhysicsScenes::AddStaticBox(*scene, instance.Material(), PxVec3(1), PxTransform(0, -5, 0));
    PhysicsScenes::AddDynamicBox(*scene, instance.Material(), PxVec3(1), PxTransform(0, 5, 0), 1.0f);
    PhysicsScenes::AddDynamicBox(*scene, instance.Material(), PxVec3(1), PxTransform(5, 5, 0), 1.0f);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 1u);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 2u);
    // A selection bit that matches neither kind of actor added above gives a count of zero.
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlags(0x20)), 0u);
    PxActor* actors[4] = {};
    EXPECT_EQ(scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, actors, 4), 2u);
    EXPECT_EQ(actors[0]->getType(), PxActorType::eRIGID_DYNAMIC);
    EXPECT_EQ(actors[1]->getType(), PxActorType::eRIGID_DYNAMIC);
    // The last argument is the start index: three actors match, the first is skipped and two are
    // returned, although the buffer has room for four.
    EXPECT_EQ(scene->getActors(PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC,
                               actors, 4, 1),
              2u);
    PxMaterial* first = nullptr;
    // The count of 1 shows that the instance's material is the only one the physics object knows.
    EXPECT_EQ(physics.getMaterials(&first, 1, 0), 1u);
    EXPECT_EQ(first, &instance.Material());
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 0);
}

TEST(PhysXLayer, GeometryQueriesGiveBoundsAndRayHits)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance instance(&errors);
    // A quarter turn about Z swaps the X and Y extents, so bounds that ignored the rotation would
    // give wrong numbers.
    const PxQuat quarterZ(1.5707963f, PxVec3(0, 0, 1));
    const PxTransform pose(PxVec3(1, 2, 3), quarterZ);

    // The last argument scales the bounds about their centre, here by 1. Half extents (1, 2, 3)
    // become (2, 1, 3) after the turn.
    PxBounds3 box = PxGeometryQuery::getWorldBounds(PxBoxGeometry(1, 2, 3), pose, 1.0f);
    EXPECT_NEAR(box.getExtents().x, 2.0f, 1e-5f);
    EXPECT_NEAR(box.getExtents().y, 1.0f, 1e-5f);
    EXPECT_NEAR(box.getExtents().z, 3.0f, 1e-5f);
    EXPECT_NEAR(box.getCenter().y, 2.0f, 1e-5f);
    // The capsule lies along its own X axis, which the pose turns to Y: extents 0.5 and 2 + 0.5 =
    // 2.5. The factor 2 doubles them to 1 and 5.
    const PxBounds3 capsule = PxGeometryQuery::getWorldBounds(PxCapsuleGeometry(0.5f, 2), pose, 2.0f);
    EXPECT_NEAR(capsule.getExtents().x, 1.0f, 1e-5f);
    EXPECT_NEAR(capsule.getExtents().y, 5.0f, 1e-5f);
    const PxBounds3 sphere = PxGeometryQuery::getWorldBounds(PxSphereGeometry(0.5f), pose, 1.0f);
    EXPECT_EQ(sphere.minimum, PxVec3(0.5f, 1.5f, 2.5f));

    // One ray against one shape at the origin. When hits is 0 the expected distance and normal are
    // not looked at.
    struct Ray
    {
        const char* name;
        PxGeometryHolder geometry;
        PxVec3 origin, direction;
        PxReal maxDistance;
        PxU32 hits;
        PxReal distance;
        PxVec3 normal;
    };
    const PxTransform at(PxVec3(0, 0, 0));
    // The box face is at x = 1, so a ray from x = 5 travels 4, and a limit of 3.9 falls short. The
    // capsule's end is at 1 + 0.5 = 1.5, so from x = 4 the distance is 2.5. A ray starting inside
    // a shape hits at distance 0 with a normal pointing back along the ray.
    const Ray rays[] = {
        {"box face", PxBoxGeometry(1, 1, 1), PxVec3(5, 0.5f, 0), PxVec3(-1, 0, 0), 10, 1, 4, PxVec3(1, 0, 0)},
        {"box too far", PxBoxGeometry(1, 1, 1), PxVec3(5, 0.5f, 0), PxVec3(-1, 0, 0), 3.9f, 0, 0, PxVec3(0)},
        {"box missed", PxBoxGeometry(1, 1, 1), PxVec3(5, 2, 0), PxVec3(-1, 0, 0), 10, 0, 0, PxVec3(0)},
        {"sphere", PxSphereGeometry(1), PxVec3(0, -5, 0), PxVec3(0, 1, 0), 10, 1, 4, PxVec3(0, -1, 0)},
        {"capsule side", PxCapsuleGeometry(0.5f, 1), PxVec3(0.5f, 3, 0), PxVec3(0, -1, 0), 10, 1, 2.5f, PxVec3(0, 1, 0)},
        {"capsule cap", PxCapsuleGeometry(0.5f, 1), PxVec3(4, 0, 0), PxVec3(-1, 0, 0), 10, 1, 2.5f, PxVec3(1, 0, 0)},
        {"inside", PxSphereGeometry(1), PxVec3(0.2f, 0, 0), PxVec3(0, 0, 1), 10, 1, 0, PxVec3(0, 0, -1)},
    };
    for (const Ray& ray : rays)
    {
        SCOPED_TRACE(ray.name);
        PxRaycastHit hit;
        const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
        ASSERT_EQ(PxGeometryQuery::raycast(ray.origin, ray.direction, ray.geometry.any(), at, ray.maxDistance,
                                           flags, 1, &hit),
                  ray.hits);
        // A miss leaves nothing in hit to compare, so the remaining checks are skipped.
        if (ray.hits == 0)
            continue;
        EXPECT_NEAR(hit.distance, ray.distance, 1e-5f);
        EXPECT_NEAR((hit.normal - ray.normal).magnitude(), 0.0f, 1e-5f);
        EXPECT_NEAR((hit.position - (ray.origin + ray.direction * ray.distance)).magnitude(), 0.0f, 1e-5f);
        EXPECT_EQ(hit.u, 0.0f);
        // The hit reports all requested fields as filled in, including the texture coordinates,
        // which are zero for these shapes.
        EXPECT_EQ(hit.flags, flags);
    }
    PxRaycastHit hit;
    // The origin is inside the sphere, so a valid ray would hit; the result is 0 only because the
    // direction has length 2.
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(0), PxVec3(2, 0, 0), PxSphereGeometry(1), at, 1,
                                       PxHitFlag::eDISTANCE, 1, &hit),
              0u)
        << "not a unit direction";
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 1);
}

TEST(PhysXLayer, MassSpreadsOverSimulationShapesWithExactInertia)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance instance(&errors);
    ASSERT_TRUE(instance.IsValid());
    PxPhysics& physics = instance.Physics();
    const float pi = 3.14159265f;
    // Builds a body outside any scene and gives each shape its local pose. The chained call relies
    // on createShape succeeding, so only valid geometries may be passed.
    auto bodyWith = [&](std::initializer_list<std::pair<PxGeometryHolder, PxTransform>> shapes) {
        PxRigidDynamic* body = physics.createRigidDynamic(PxTransform(PxIdentity));
        for (const auto& shape : shapes)
            body->createShape(shape.first.any(), instance.Material())->setLocalPose(shape.second);
        return body;
    };

    PxRigidDynamic* box = bodyWith({{PxBoxGeometry(0.5f, 1, 1.5f), PxTransform(PxIdentity)}});
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*box, 6.0f));
    const PxVec3 boxInertia = box->getMassSpaceInertiaTensor();
    // A solid box has m / 3 times the sum of the squares of the other two half extents: 2 * (1 +
    // 2.25) = 6.5 about X, then 5 about Y and 2.5 about Z.
    EXPECT_FLOAT_EQ(boxInertia.x, 6.0f / 3.0f * (1 + 2.25f));
    EXPECT_FLOAT_EQ(boxInertia.y, 6.0f / 3.0f * (0.25f + 2.25f));
    EXPECT_FLOAT_EQ(boxInertia.z, 6.0f / 3.0f * (0.25f + 1));
    EXPECT_EQ(box->getCMassLocalPose(), PxTransform(PxIdentity));

    PxRigidDynamic* sphere = bodyWith({{PxSphereGeometry(0.5f), PxTransform(1, 2, 3)}});
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*sphere, 2.0f));
    // For a solid sphere it is 2/5 * m * r * r = 0.2. The shape's offset adds nothing, because the
    // inertia is taken about the centre of mass, which moves to (1, 2, 3) with the sphere.
    EXPECT_NEAR(sphere->getMassSpaceInertiaTensor().x, 0.4f * 2.0f * 0.25f, 1e-6f);
    EXPECT_NEAR((sphere->getCMassLocalPose().p - PxVec3(1, 2, 3)).magnitude(), 0.0f, 1e-6f);

    // A capsule: a cylinder of length 2 and two half spheres, by volume.
    PxRigidDynamic* capsule = bodyWith({{PxCapsuleGeometry(0.5f, 1), PxTransform(PxIdentity)}});
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*capsule, 3.0f));
    // The volumes are 1.571 and 0.524, a ratio of 3 to 1, so the mass of 3 splits into 2.25 for
    // the cylinder and 0.75 for the two half spheres.
    const float cylinder = pi * 0.25f * 2.0f, balls = 4.0f / 3.0f * pi * 0.125f;
    const float cylinderMass = 3.0f * cylinder / (cylinder + balls), ballMass = 3.0f - cylinderMass;
    // About the long axis: r * r / 2 = 0.125 for the cylinder and 2/5 * r * r = 0.1 for the ends,
    // so 2.25 * 0.125 + 0.75 * 0.1 = 0.356.
    EXPECT_NEAR(capsule->getMassSpaceInertiaTensor().x, cylinderMass * 0.125f + ballMass * 0.1f, 1e-5f);
    // Across the axis the cylinder has r * r / 4 + length * length / 12 = 0.0625 + 1/3. The half
    // spheres sit at a half length h = 1, giving 0.1 + h * h + 3/4 * h * r = 1.475. Together that
    // is about 1.997.
    EXPECT_NEAR(capsule->getMassSpaceInertiaTensor().y,
                cylinderMass * (0.0625f + 1.0f / 3.0f) + ballMass * (0.1f + 1.0f + 0.375f), 1e-5f);

    // Two unit boxes side by side, and a trigger that carries no mass.
    PxRigidDynamic* pair = bodyWith({{PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(-1, 0, 0)},
                                     {PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(1, 0, 0)},
                                     {PxSphereGeometry(3), PxTransform(10, 0, 0)}});
    PxShape* shapes[3];
    pair->getShapes(shapes, 3);
    // setFlags replaces the whole set, so the sphere also loses its simulation flag. If it still
    // counted, its large volume at x = 10 would pull the centre of mass far off zero.
    shapes[2]->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*pair, 2.0f));
    EXPECT_NEAR(pair->getCMassLocalPose().p.magnitude(), 0.0f, 1e-6f);
    EXPECT_NEAR(pair->getMassSpaceInertiaTensor().x, 2.0f / 6.0f, 1e-5f);
    // Each box weighs 1 and sits 1 away from the axis, so it has 1/6 of its own plus 1 * 1 for the
    // distance; two of them make 2.333.
    EXPECT_NEAR(pair->getMassSpaceInertiaTensor().y, 2.0f * (1.0f / 6.0f + 1.0f), 1e-5f);

    // A rotated box keeps its own principal inertia, about rotated axes.
    PxRigidDynamic* turned = bodyWith({{PxBoxGeometry(0.5f, 1, 1.5f), PxTransform(PxVec3(0), PxQuat(0.7f, PxVec3(0, 1, 0)))}});
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*turned, 6.0f));
    float sorted[3] = {turned->getMassSpaceInertiaTensor().x, turned->getMassSpaceInertiaTensor().y,
                       turned->getMassSpaceInertiaTensor().z};
    // Which principal axis receives which value is not fixed once the tensor is made diagonal, so
    // the values are compared in ascending order with those of the unrotated box: 2.5, 5 and 6.5.
    std::sort(sorted, sorted + 3);
    EXPECT_NEAR(sorted[0], 2.5f, 1e-4f);
    EXPECT_NEAR(sorted[1], 5.0f, 1e-4f);
    EXPECT_NEAR(sorted[2], 6.5f, 1e-4f);

    // A negative mass returns false with a report, and the box keeps the mass of 6 it was given
    // earlier.
    EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*box, -1.0f));
    EXPECT_EQ(box->getMass(), 6.0f);
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 1);
}

// Every block of the layer and of the simulation library under it goes
// through the Physics label and comes back with the release.
TEST(PhysXLayer, PhysicsLabelBytesRiseWithASceneAndReturnAfterRelease)
{
    BaseAllocator* allocator = GetMemoryRouter().GetAllocator(kMemPhysics);
    ASSERT_NE(allocator, nullptr);
    // Read before the instance exists, so the final comparison also covers the foundation and the
    // scene. That instance lives in the inner block and is gone by the last check.
    const std::size_t before = allocator->GetUsedBytes();
    {
        PhysicsScenes::PhysicsInstance instance;
        ASSERT_TRUE(instance.IsValid());
        PxScene* scene = instance.CreateScene();
        ASSERT_NE(scene, nullptr);
        // Taken after the empty scene is made, so the growth measured below comes from the boxes
        // and from stepping them.
        const std::size_t empty = allocator->GetUsedBytes();
        PhysicsScenes::BuildFallingBoxes(*scene, instance.Material(), 100);
        for (int i = 0; i < 20; ++i)
            PhysicsScenes::StepScene(*scene, 0.02f);
        // Asks for more than 100 * 500 = 50000 bytes of growth, at least 500 for each box.
        EXPECT_GT(allocator->GetUsedBytes(), empty + 100 * 500);
    }
    // An exact match, so a single block left behind makes the test fail.
    EXPECT_EQ(allocator->GetUsedBytes(), before);
}

// Box overlaps are exact against each primitive kind, rotated boxes
// included, and a hit buffer that fills ends the query holding its touches.
TEST(PhysXLayer, BoxOverlapsFindTouchingShapesAndAFullHitBufferKeepsTheFirst)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance instance(&errors);
    PxScene* scene = instance.CreateScene();
    ASSERT_NE(scene, nullptr);
    const PxMaterial& material = instance.Material();
    // A unit query box at the origin (half extents 0.5, turned 45 degrees
    // about Z in the rotated cases: its corner then reaches x = 0.7071).
    const PxQuat eighthZ(0.78539816f, PxVec3(0, 0, 1));
    // One static target and a query box that may be turned; touches is the expected answer.
    struct Case
    {
        const char* name;
        PxGeometryHolder target;
        PxTransform targetPose;
        PxQuat queryRotation;
        bool touches;
    };
    // Upright boxes meet at a distance of 0.5 + 0.5 = 1.0, and a turned query meets an upright box
    // at 0.7071 + 0.5 = 1.207, so the distances are chosen just on either side. In the edge gap
    // case the axis-aligned bounds overlap, but along the diagonal the centres are 1.273 apart and
    // the shapes reach only 1.207, so a test of bounds alone would answer wrongly.
    const Case cases[] = {
        {"box apart", PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(1.01f, 0, 0), PxQuat(PxIdentity), false},
        {"box touching", PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(0.99f, 0, 0), PxQuat(PxIdentity), true},
        {"rotated query reaches", PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(1.15f, 0, 0), eighthZ, true},
        {"rotated query short", PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(1.25f, 0, 0), eighthZ, false},
        {"edge gap", PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0.9f, 0.9f, 0), eighthZ),
         PxQuat(PxIdentity), false},
        {"sphere near corner", PxSphereGeometry(0.3f), PxTransform(0.7f, 0.7f, 0), PxQuat(PxIdentity), true},
        {"sphere off corner", PxSphereGeometry(0.25f), PxTransform(0.7f, 0.7f, 0), PxQuat(PxIdentity), false},
        {"capsule across", PxCapsuleGeometry(0.1f, 3), PxTransform(PxVec3(0, 0.55f, 0)), PxQuat(PxIdentity), true},
        {"capsule above", PxCapsuleGeometry(0.1f, 3), PxTransform(PxVec3(0, 0.65f, 0)), PxQuat(PxIdentity), false},
    };
    // For the round targets, the query's corner at (0.5, 0.5) is 0.283 from the sphere's centre,
    // so radius 0.3 touches and 0.25 does not. The capsule's underside is at 0.55 - 0.1 = 0.45,
    // below the query's top at 0.5, or at 0.55, above it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRigidStatic* actor = instance.Physics().createRigidStatic(c.targetPose);
        PxShape* shape = actor->createShape(c.target.any(), material);
        ASSERT_NE(shape, nullptr);
        scene->addActor(*actor);
        PxOverlapHit touches[4];
        PxOverlapBuffer buffer(touches, 4);
        // With eNO_BLOCK all hits count as touches, so they land in the touches array and no
        // blocking hit is set.
        const PxQueryFilterData filter(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eNO_BLOCK);
        EXPECT_EQ(scene->overlap(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0), c.queryRotation), buffer,
                                 filter),
                  c.touches);
        ASSERT_EQ(buffer.nbTouches, c.touches ? 1u : 0u);
        if (c.touches)
        {
            EXPECT_EQ(buffer.touches[0].shape, shape);
        }
        const PxQueryFilterData dynamicOnly(PxFilterData(), PxQueryFlag::eDYNAMIC | PxQueryFlag::eNO_BLOCK);
        EXPECT_FALSE(scene->overlap(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0)), buffer, dynamicOnly))
            << "static actors left out";
        // Takes the target out of the scene, so the next case and the ten boxes below meet no
        // leftovers.
        actor->release();
    }

    // Ten touching boxes into a buffer of four: the query stops there.
    for (int i = 0; i < 10; ++i)
        PhysicsScenes::AddStaticBox(*scene, material, PxVec3(0.1f), PxTransform(0.2f * static_cast<float>(i), 0, 0));
    PxOverlapHit touches[4];
    PxOverlapBuffer buffer(touches, 4);
    const PxQueryFilterData filter(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eNO_BLOCK);
    // All ten boxes, at x from 0 to 1.8, lie inside the query's half extent of 5, so only the
    // buffer's capacity limits the count to 4.
    EXPECT_TRUE(scene->overlap(PxBoxGeometry(5, 1, 1), PxTransform(PxVec3(0)), buffer, filter));
    EXPECT_EQ(buffer.nbTouches, 4u);
    EXPECT_FALSE(buffer.hasBlock);

    // A full buffer is a normal end of the query, not an error.
    EXPECT_EQ(errors.Total(), 0);
    EXPECT_FALSE(scene->overlap(PxBoxGeometry(0, 1, 1), PxTransform(PxVec3(0)), buffer, filter));
    // Both sizes of this capsule are valid, so it is refused for its kind as the query shape,
    // whereas the box before it is refused for its zero extent.
    EXPECT_FALSE(scene->overlap(PxCapsuleGeometry(1, 1), PxTransform(PxVec3(0)), buffer, filter));
    EXPECT_EQ(errors.Count(PxErrorCode::eINVALID_PARAMETER), 2);
    scene->release();
}
