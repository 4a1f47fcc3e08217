// The collision step inside a system: planes from transforms, the world
// through the raycast interface (round robin, voxel cache, local space), the
// response, deaths, and the events with their messages and queries.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "tests/Runtime/Particles/System/AnalyticRaycast.h"
#include "tests/Runtime/Particles/System/ParticleSystemTestScene.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Builds small particle systems, steps them by a fixed time and compares positions, velocities,
// counts and messages with values worked out by hand. The fixture starts and stops the engine
// objects around each test and offers helpers for systems, particles and grounds. Plane tests take
// their surfaces from transforms; world tests install an AnalyticRaycast, which also shows which
// rays were cast. Collision messages travel through a recorder component into one shared list.
// With this step a speed of 10 covers 0.2 units and a speed of 1 covers 0.02.
constexpr float kCollisionStep = 0.02f;

// Class 33 here: records the "OnParticleCollision" messages reaching its
// game object as (receiver game object, argument game object).
class ParticleMessageRecorder : public Orvix::Component
{
public:
    static constexpr int kClassID = 33;
    ParticleMessageRecorder(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

std::vector<std::pair<InstanceID, InstanceID>>& ParticleMessages()
{
    // A function-local static is built on first use, so the list exists whenever a handler asks
    // for it. It outlives the single test, which is why SetUp empties it.
    static std::vector<std::pair<InstanceID, InstanceID>> messages;
    return messages;
}

void RecordParticleCollision(Object* receiver, int, MessageData& data)
{
    // A message without an object is recorded with kInstanceIDNone, so it would show up as a
    // mismatch in the expected pairs instead of crashing the handler.
    Object* argument = data.GetObject();
    // The static cast relies on the handler being registered for the recorder's class alone, which
    // derives from Component. Game object IDs are stored, not component IDs, so the pairs can be
    // compared with the objects a test made.
    ParticleMessages().emplace_back(static_cast<Orvix::Component*>(receiver)->GetGameObjectPtr()->GetInstanceID(),
                                    argument != nullptr ? argument->GetInstanceID() : kInstanceIDNone);
}

Object* CreateParticleMessageRecorder(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<ParticleMessageRecorder>(label, mode);
}

void RegisterParticleMessageRecorder()
{
    // The base class goes first because the registration below names it as the parent.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(ParticleMessageRecorder::kClassID, Orvix::Component::kClassID, "MeshFilter",
                      sizeof(ParticleMessageRecorder), &CreateParticleMessageRecorder, false);
}

void PostInitParticleMessageRecorder()
{
    // Ties the message to the recorder's class ID; without this handler the message would reach
    // the component and leave no trace in the list.
    MessageDispatchTable::RegisterNativeHandler(ParticleMessageRecorder::kClassID, kMessageOnParticleCollision,
                                                &RecordParticleCollision, kMessageOnParticleCollision.parameterKind);
}

// Constructed during static initialization, so the class is announced before a test body runs.
const EngineClassRegistration s_ParticleMessageRecorder(ParticleMessageRecorder::kClassID,
                                                        &RegisterParticleMessageRecorder,
                                                        &PostInitParticleMessageRecorder, nullptr, nullptr);

class ParticleCollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        ParticleMessages().clear();
    }
    void TearDown() override
    {
        // The world a test installs is a local of its body and no longer exists here, so the
        // interface is reset before the engine objects are stopped.
        SetIRaycast(nullptr);
        StopEngineObjectsForTest();
    }

    // A playing world-space system without emission or gravity.
    static ParticleSystem& CollidingSystem(int type, bool local = false)
    {
        // A lifetime of 10 seconds is far longer than the few steps a test takes, so a particle
        // that disappears was killed by the collision.
        ParticleTestSettings settings;
        settings.lifetime = 10.0f;
        settings.local = local;
        ParticleSystem& system = MakeParticleSystem("Sparks", settings);
        CollisionModule& collision = *system.GetModules().collision;
        collision.enabled = true;
        // The tests use type 0 for planes taken from transforms and type 1 for the world behind
        // IRaycast.
        collision.type = type;
        return system;
    }
    static void Emit(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity)
    {
        ParticleRecord record = MakeParticleRecord(10.0f);
        record.position = position;
        record.velocity = velocity;
        system.EmitParticle(record);
    }
    static void Step(ParticleSystem& system, std::int32_t budget = 0)
    {
        // The budget limits how many rays a step may cast in the tests that set quality 1; with 0
        // such a step has to live from the cache.
        system.UpdateImmediate(false, false, budget, kCollisionStep);
    }
    static Orvix::GameObject& Ground(const Vector3f& position)
    {
        Orvix::GameObject& ground = *CreateGameObjectWithComponents("Ground", {"Transform"});
        // The ground has no collider. The collision module refers to its transform, and the
        // unrotated transform gives a plane facing up.
        ground.GetTransform()->SetPosition(position);
        return ground;
    }
    static Orvix::GameObject& WithRecorder(const char* name)
    {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents(name, {"Transform"});
        // A game object needs this component for its side of a collision to appear in
        // ParticleMessages.
        AddComponentChecked(gameObject, ParticleMessageRecorder::kClassID, nullptr, nullptr);
        return gameObject;
    }
};
} // namespace

TEST_F(ParticleCollisionTest, PlaneResponseFollowsBounceAndDampen)
{
    // From y 0.1 at -10 the step ends at -0.1: the contact lies at the radius
    // (0.01) and the particle is 0.11 past it.
    struct Case
    {
        float bounce, dampen;
        float y, vy;
    };
    // The height is 0.01 plus 0.11 times bounce times (1 - dampen), and the speed is 10 times the
    // same factor. For bounce 0.5 without dampen that gives 0.01 + 0.055 = 0.065 and 5.
    const Case cases[] = {
        {0.0f, 0.0f, 0.01f, 0.0f},   // normal motion removed, left on the plane
        {1.0f, 0.0f, 0.12f, 10.0f},  // mirrored
        {0.5f, 0.0f, 0.065f, 5.0f},  // half the normal motion
        {1.0f, 0.5f, 0.065f, 5.0f},  // half of everything
    };
    Orvix::GameObject& ground = Ground(Vector3f(0.0f, 0.0f, 0.0f));
    for (const Case& c : cases)
    {
        ParticleSystem& system = CollidingSystem(0);
        CollisionModule& collision = *system.GetModules().collision;
        // A plane slot holds the instance ID of the transform, not that of the game object.
        collision.planes[0].instanceID = ground.GetTransform()->GetInstanceID();
        collision.bounce = c.bounce;
        collision.dampen = c.dampen;
        // Emission order fixes the indices checked below: the falling particle is 0, the sliding
        // one 1.
        Emit(system, Vector3f(0.0f, 0.1f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f));
        // Resting within the radius and moving along the plane: left alone.
        Emit(system, Vector3f(0.0f, 0.005f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
        Step(system);
        const ParticleSystemParticles& particles = system.GetParticles();
        ASSERT_EQ(2u, particles.GetCount());
        EXPECT_NEAR(c.y, particles.position[0].y, 1e-5f) << c.bounce << " " << c.dampen;
        EXPECT_NEAR(c.vy, particles.velocity[0].y, 1e-4f) << c.bounce << " " << c.dampen;
        EXPECT_NEAR(0.005f, particles.position[1].y, 1e-7f);
        // One step at speed 1 along x, with nothing taken away by the contact.
        EXPECT_NEAR(0.02f, particles.position[1].x, 1e-7f);
        EXPECT_EQ(1.0f, particles.velocity[1].x);
        // The planes live for the step only.
        EXPECT_EQ(nullptr, system.GetState().collisionPlanes);
        // Each case builds its own system, so the old one goes before the next starts.
        DestroyObjectChecked(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleCollisionTest, PlanesFollowTheirTransformsInLocalSpace)
{
    // A floor at world y 1 seen from a system at y 2 lies at local y -1.
    Orvix::GameObject& ground = Ground(Vector3f(0.0f, 1.0f, 0.0f));
    ParticleSystem& system = CollidingSystem(0, true);
    system.GetTransformPtr()->SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    // Slot 3 is used with slots before it empty or unresolvable, so the module has to go on past
    // them to find this plane.
    system.GetModules().collision->planes[3].instanceID = ground.GetTransform()->GetInstanceID();
    // An unresolvable reference is skipped.
    system.GetModules().collision->planes[1].instanceID = 999999;
    system.GetModules().collision->bounce = 0.0f;
    Emit(system, Vector3f(0.0f, -0.9f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f));
    Step(system);
    // The particle would end at local y -1.1. With bounce 0 it stays at the contact height, the
    // plane at -1 plus the radius of 0.01.
    EXPECT_NEAR(-0.99f, system.GetParticles().position[0].y, 1e-5f);
}

TEST_F(ParticleCollisionTest, EnergyLossAndKillSpeedDecideDeaths)
{
    struct Case
    {
        float energyLoss, minKillSpeed, bounce;
        std::size_t afterFirst, afterSecond;
    };
    // The loss is a share of the starting lifetime: 10 - 0.02 - 5 leaves 4.98 after the first hit,
    // and 4.98 - 0.02 - 5 is below zero after the second. A share of the remaining time would
    // never reach zero that way. The kill speed is a strict limit, so speed 0 is not below 0.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 1, 0}, // aged a little, then 50 twice: dead at the second hit
        {0.0f, 0.0f, 0.0f, 1, 1}, // kill speed 0 never kills, even at rest
        {0.0f, 0.5f, 0.0f, 0, 0}, // at rest after the hit: below the kill speed
        {0.0f, 0.5f, 1.0f, 1, 1}, // bounced off at full speed
    };
    Orvix::GameObject& ground = Ground(Vector3f(0.0f, 0.0f, 0.0f));
    for (const Case& c : cases)
    {
        ParticleSystem& system = CollidingSystem(0);
        CollisionModule& collision = *system.GetModules().collision;
        collision.planes[0].instanceID = ground.GetTransform()->GetInstanceID();
        collision.energyLossOnCollision = c.energyLoss;
        collision.minKillSpeed = c.minKillSpeed;
        collision.bounce = c.bounce;
        Emit(system, Vector3f(0.0f, 0.1f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f));
        Step(system);
        ParticleSystemParticles& particles = system.GetParticles();
        EXPECT_EQ(c.afterFirst, particles.GetCount()) << c.energyLoss << " " << c.minKillSpeed;
        // A case that already lost its particle has nothing left to hit the plane a second time.
        if (particles.GetCount() == 1)
        {
            // Position and velocity go back to the start so that the second step repeats the same
            // hit. The lifetime is left as it is, so the losses add up.
            particles.position[0] = Vector3f(0.0f, 0.1f, 0.0f);
            particles.velocity[0] = Vector3f(0.0f, -10.0f, 0.0f);
            Step(system);
            EXPECT_EQ(c.afterSecond, particles.GetCount()) << c.energyLoss << " " << c.minKillSpeed;
        }
        DestroyObjectChecked(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleCollisionTest, BudgetedWorldCollisionCastsRangesInTurnAndServesTheRestFromTheCache)
{
    AnalyticRaycast world;
    world.AddPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 501, 501);
    SetIRaycast(&world);
    ParticleSystem& system = CollidingSystem(1);
    CollisionModule& collision = *system.GetModules().collision;
    // Quality 1 casts up to the budget per step and looks the other particles up in the voxel
    // cache.
    collision.quality = 1;
    collision.bounce = 0.0f;
    // Ten particles in one cell, each crossing the floor in the step.
    for (int i = 0; i < 10; ++i)
        Emit(system, Vector3f(0.01f * float(i), 0.015f, 0.1f), Vector3f(0.0f, -1.0f, 0.0f));

    // With ten particles and a budget of 4 the third range stops at the last particle instead of
    // wrapping to 0, and the fourth step begins again at the front.
    const std::vector<std::vector<int>> expectedRanges = {
        {0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}, {0, 1, 2, 3}};
    for (const std::vector<int>& expected : expectedRanges)
    {
        ParticleSystemParticles& particles = system.GetParticles();
        for (int i = 0; i < 10; ++i)
        {
            // The previous step left the particles resting just above the floor; they are lifted
            // back so that each crosses it again.
            particles.position[i] = Vector3f(0.01f * float(i), 0.015f, 0.1f);
            particles.velocity[i] = Vector3f(0.0f, -1.0f, 0.0f);
        }
        // Emptying the log makes the single batch below belong to this step.
        world.ClearBatches();
        Step(system, 4);
        const std::vector<AnalyticRaycast::Batch> batches = world.Batches();
        ASSERT_EQ(1u, batches.size());
        // Hits that go into the cache outlive the step, and these rays carry the flag that asks
        // for static geometry.
        EXPECT_TRUE(batches[0].staticOnly);
        std::vector<int> cast;
        for (const CollisionRay& ray : batches[0].rays)
        {
            cast.push_back(ray.particleIndex);
            // The ray looks 4 voxels (2 units) ahead of its start.
            EXPECT_NEAR(0.015f - 2.0f, ray.end.y, 1e-5f);
        }
        EXPECT_EQ(expected, cast);
        // Cast or looked up, every particle met the floor this step.
        ASSERT_EQ(10u, particles.GetCount());
        for (int i = 0; i < 10; ++i)
        {
            // A world contact leaves the particle 0.00001 above the surface. In the first round
            // particles 4 to 9 get there too, so the hits of a step must be in the cache before
            // its lookups begin.
            EXPECT_NEAR(1e-5f, particles.position[i].y, 1e-6f) << i;
            EXPECT_NEAR(0.0f, particles.velocity[i].y, 1e-6f) << i;
        }
        // The step used its whole budget.
        EXPECT_EQ(4 - std::int64_t(expected.size()), system.GetState().collisionBudget);
    }
    // The particles share a voxel and a direction, so the hits of all four rounds end up in the
    // same entry.
    EXPECT_EQ(1u, collision.GetVoxelCache().GetEntryCount());
}

TEST_F(ParticleCollisionTest, CachedSurfacesBehindTheMovementOrFacingAwayCauseNothing)
{
    // The world stays without shapes, so a collision in this test can come from the cached cell
    // alone.
    AnalyticRaycast world;
    SetIRaycast(&world);
    struct Case
    {
        Vector3f normal;
        float d;
        bool collides;
    };
    // A cell stores a plane as normal and d with normal · p + d = 0, so an upward normal with d -1
    // lies at y 1 and with d 1 at y -1.
    const Case cases[] = {
        {Vector3f(0.0f, 1.0f, 0.0f), 0.0f, true},   // the floor, crossed this step
        {Vector3f(0.0f, -1.0f, 0.0f), 0.0f, false}, // facing away from the movement
        {Vector3f(0.0f, 1.0f, 0.0f), -1.0f, false}, // at y 1: behind the start
        {Vector3f(0.0f, 1.0f, 0.0f), 1.0f, false},  // at y -1: not reached yet
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = CollidingSystem(1);
        CollisionModule& collision = *system.GetModules().collision;
        collision.quality = 1;
        collision.bounce = 0.0f;
        const Vector3f start(0.1f, 0.015f, 0.1f);
        ParticleCollisionCellData cell = {{c.normal.x, c.normal.y, c.normal.z, c.d}};
        // The entry is filed under the particle's own start and direction; a different voxel or
        // heading would make the lookup miss, and the cases expecting no collision would pass for
        // the wrong reason.
        ASSERT_TRUE(collision.GetVoxelCache().Insert(start, Vector3f(0.0f, -1.0f, 0.0f), cell, 7, 7,
                                                     collision.voxelSize));
        Emit(system, start, Vector3f(0.0f, -1.0f, 0.0f));
        // A budget of 0 forbids rays, which the empty log below confirms.
        Step(system, 0);
        EXPECT_TRUE(world.Batches().empty());
        const float y = system.GetParticles().position[0].y;
        // Without a collision the particle flies on from 0.015 to -0.005.
        EXPECT_NEAR(c.collides ? 1e-5f : -0.005f, y, 1e-6f) << c.normal.y << " " << c.d;
        DestroyObjectChecked(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleCollisionTest, HighQualityCastsEveryParticleInWorldSpace)
{
    AnalyticRaycast world;
    world.AddPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 501, 501);
    SetIRaycast(&world);
    // A local system 10 units along x: rays and hits change space.
    ParticleSystem& system = CollidingSystem(1, true);
    system.GetTransformPtr()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    system.GetModules().collision->bounce = 1.0f;
    for (int i = 0; i < 3; ++i)
        Emit(system, Vector3f(float(i), 0.015f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    // Quality keeps its default here, and the budget of 0 does not hold back the three rays.
    Step(system, 0);
    const std::vector<AnalyticRaycast::Batch> batches = world.Batches();
    ASSERT_EQ(1u, batches.size());
    EXPECT_FALSE(batches[0].staticOnly);
    ASSERT_EQ(3u, batches[0].rays.size());
    // Particle 1 sits at local x 1, which is world x 11 for a system at x 10.
    EXPECT_NEAR(11.0f, batches[0].rays[1].start.x, 1e-5f);
    // These rays end where the step ends, at 0.015 - 0.02, with no look-ahead as in the cached
    // mode.
    EXPECT_NEAR(-0.005f, batches[0].rays[1].end.y, 1e-6f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(float(i), system.GetParticles().position[i].x, 1e-5f);
        // The contact height is 0.00001 and the particle ended 0.00501 below it, so the mirrored
        // position is 0.00502. The x above is local again, so the hits were brought back from
        // world space.
        EXPECT_NEAR(0.005f + 2e-5f, system.GetParticles().position[i].y, 1e-6f);
        EXPECT_NEAR(1.0f, system.GetParticles().velocity[i].y, 1e-5f);
    }
}

TEST_F(ParticleCollisionTest, WorldTypeWithoutRaycastInterfaceDoesNothing)
{
    ParticleSystem& system = CollidingSystem(1);
    Emit(system, Vector3f(0.0f, 0.015f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    // The budget is ample, so the missing interface is the reason that no ray is cast, and the
    // particle falls through to -0.005.
    Step(system, 100);
    EXPECT_NEAR(-0.005f, system.GetParticles().position[0].y, 1e-6f);
}

TEST_F(ParticleCollisionTest, NonPositiveVoxelSizeCastsTheBudgetWithoutTheCache)
{
    AnalyticRaycast world;
    world.AddPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 501, 501);
    SetIRaycast(&world);
    ParticleSystem& system = CollidingSystem(1);
    CollisionModule& collision = *system.GetModules().collision;
    collision.quality = 1;
    // A size of 0 gives no usable grid, so the step must neither insert into the cache nor read
    // from it.
    collision.voxelSize = 0.0f;
    collision.bounce = 0.0f;
    for (int i = 0; i < 4; ++i)
        Emit(system, Vector3f(0.0f, 0.015f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    Step(system, 2);
    const std::vector<AnalyticRaycast::Batch> batches = world.Batches();
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(2u, batches[0].rays.size());
    // Nothing is kept for later steps, so the rays do not ask for static geometry.
    EXPECT_FALSE(batches[0].staticOnly);
    EXPECT_EQ(0u, collision.GetVoxelCache().GetEntryCount());
    // The two cast particles collide; the others are not looked up.
    EXPECT_NEAR(1e-5f, system.GetParticles().position[0].y, 1e-6f);
    EXPECT_NEAR(-0.005f, system.GetParticles().position[3].y, 1e-6f);
}

TEST_F(ParticleCollisionTest, EventsGiveOneMessagePairPerTargetRunAndQueriesCopyEveryMatch)
{
    // The wall has two colliders without a body (each its own target); the
    // crate's and the cart's sit between them in instance-ID order (objects
    // made at run time count down). The cart has two colliders on one body.
    Orvix::GameObject& wall = WithRecorder("Wall");
    Orvix::GameObject& crate = WithRecorder("Crate");
    Orvix::GameObject& cart = WithRecorder("Cart");
    // The renderer serves as a second component of the wall whose ID can stand for a collider. It
    // is added last so that its ID is the lowest of the four.
    Orvix::Component* wallSecond = AddComponentByName(wall, "ParticleSystemRenderer", nullptr);
    ASSERT_NE(nullptr, wallSecond);
    const InstanceID wallFirst = wall.GetTransform()->GetInstanceID();
    const InstanceID crateID = crate.GetTransform()->GetInstanceID();
    const InstanceID cartBody = cart.GetTransform()->GetInstanceID();
    // The expected message order rests on this ID order, so it is asserted before anything is
    // built on it.
    ASSERT_LT(wallSecond->GetInstanceID(), cartBody);
    ASSERT_LT(cartBody, crateID);
    ASSERT_LT(crateID, wallFirst);

    AnalyticRaycast world;
    // Each sphere has its top at y 0, right below one of the five particles, so every particle
    // meets a different collider.
    world.AddSphere(Vector3f(0.0f, -1.0f, 0.0f), 1.0f, wallFirst, wallFirst);
    world.AddSphere(Vector3f(10.0f, -1.0f, 0.0f), 1.0f, wallSecond->GetInstanceID(), wallSecond->GetInstanceID());
    world.AddSphere(Vector3f(20.0f, -1.0f, 0.0f), 1.0f, crateID, crateID);
    // The two cart colliders have IDs of their own but report the cart's transform as target, and
    // the target is what groups the events.
    world.AddSphere(Vector3f(30.0f, -1.0f, 0.0f), 1.0f, 9001, cartBody);
    world.AddSphere(Vector3f(40.0f, -1.0f, 0.0f), 1.0f, 9003, cartBody);
    SetIRaycast(&world);

    ParticleSystem& system = CollidingSystem(1);
    // The system's game object needs a recorder as well, since one half of every pair is sent to
    // it.
    AddComponentChecked(*system.GetGameObjectPtr(), ParticleMessageRecorder::kClassID, nullptr, nullptr);
    system.GetModules().collision->collisionMessages = true;
    for (int i = 0; i < 5; ++i)
        Emit(system, Vector3f(10.0f * float(i), 0.015f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    // The full update is used here because messages go out in EndUpdateAll, after the step's jobs
    // are finished.
    ParticleSystem::BeginUpdateAll(kCollisionStep);
    ParticleSystem::EndUpdateAll();

    CollisionEventBuffers& events = system.GetParticles().collisionEvents;
    EXPECT_EQ(5u, events.GetPreviousCount());
    const InstanceID self = system.GetGameObjectPtr()->GetInstanceID();
    // Runs by target: wall, cart (both colliders), crate, wall: four pairs.
    const std::vector<std::pair<InstanceID, InstanceID>> expected = {
        {self, wall.GetInstanceID()}, {wall.GetInstanceID(), self},  {self, cart.GetInstanceID()},
        {cart.GetInstanceID(), self}, {self, crate.GetInstanceID()}, {crate.GetInstanceID(), self},
        {self, wall.GetInstanceID()}, {wall.GetInstanceID(), self}};
    // The comparison is exact, order included: within a pair the system's object is told first,
    // then the other one. The wall appears twice because its two targets are not neighbours in ID
    // order.
    EXPECT_EQ(expected, ParticleMessages());

    ParticleCollisionEvent out[8];
    // A query goes by game object and gathers the events of both wall runs, although they are
    // separated by the cart and the crate.
    ASSERT_EQ(2u, events.GetEvents(wall.GetInstanceID(), out, 8));
    // Events come back in target order, not in emission order: the second collider has the lower
    // ID and leads, though its particle was emitted later.
    EXPECT_EQ(wallSecond->GetInstanceID(), out[0].colliderInstanceID);
    EXPECT_EQ(wallFirst, out[1].colliderInstanceID);
    EXPECT_NEAR(10.0f, out[0].intersection.x, 1e-4f);
    EXPECT_NEAR(0.0f, out[1].intersection.y, 1e-4f);
    EXPECT_NEAR(1.0f, out[1].normal.y, 1e-5f);
    // The event keeps the velocity from before the response, still pointing down.
    EXPECT_NEAR(-1.0f, out[1].velocity.y, 1e-6f);
    // The capacity cuts the result off at one event, though two match.
    EXPECT_EQ(1u, events.GetEvents(wall.GetInstanceID(), out, 1));
    ASSERT_EQ(2u, events.GetEvents(cart.GetInstanceID(), out, 8));
    EXPECT_EQ(9001, out[0].colliderInstanceID);
    // The system's own object is never the target of these events.
    EXPECT_EQ(0u, events.GetEvents(self, out, 8));

    // Messages off: the events are freed and the queries find nothing.
    system.GetModules().collision->collisionMessages = false;
    ParticleMessages().clear();
    ParticleSystemParticles& particles = system.GetParticles();
    for (std::size_t i = 0; i < particles.GetCount(); ++i)
    {
        // The particles are set up to hit the spheres again, so the empty results below come from
        // the switch and not from a lack of contacts.
        particles.position[i].y = 0.015f;
        particles.velocity[i] = Vector3f(0.0f, -1.0f, 0.0f);
    }
    ParticleSystem::BeginUpdateAll(kCollisionStep);
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(0u, events.GetPreviousCount());
    EXPECT_EQ(0u, events.GetEvents(wall.GetInstanceID(), out, 8));
    EXPECT_TRUE(ParticleMessages().empty());
}

TEST_F(ParticleCollisionTest, EventsOfGoneTargetsStayReadableButSendNothing)
{
    Orvix::GameObject& wall = WithRecorder("Wall");
    const InstanceID wallCollider = wall.GetTransform()->GetInstanceID();
    AnalyticRaycast world;
    world.AddPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), wallCollider, wallCollider);
    SetIRaycast(&world);
    ParticleSystem& system = CollidingSystem(1);
    system.GetModules().collision->collisionMessages = true;
    Emit(system, Vector3f(0.0f, 0.015f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    ParticleSystem::BeginUpdateAll(kCollisionStep);
    // The wall goes away between the two halves of the update. The world's shape still reports its
    // ID, which no longer leads to an object when the messages are due.
    DestroyObjectChecked(&wall);
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(ParticleMessages().empty());
    // The event is plain data that needs no living target, so it is still counted.
    EXPECT_EQ(1u, system.GetParticles().collisionEvents.GetPreviousCount());
}

TEST_F(ParticleCollisionTest, SystemsCollidingInParallelJobsMatchTheSerialRun)
{
    // Two world-collision systems (one casting every particle, one through
    // the cache) raining onto a floor and a sphere, stepped as jobs on one
    // worker and on four: the same particles either way.
    AnalyticRaycast world;
    world.AddPlane(Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 501, 501);
    // Collider and target IDs differ here, and the sphere's lowest point at y -0.9 stays clear of
    // the floor at -1.
    world.AddSphere(Vector3f(0.5f, -0.5f, 0.0f), 0.4f, 503, 505);
    SetIRaycast(&world);
    // Shared by both runs through the capture; it shows that collisions took place at all.
    std::size_t events = 0;
    auto run = [&events](int processors) {
        // The processor count is set before the scheduler is created and put back after it is
        // destroyed, so each run gets a scheduler of its own size and later tests see the usual
        // one.
        SetJobSchedulerProcessorCountOverride(processors);
        JobSchedulerCreate();
        std::uint64_t hash = 1469598103934665603ull;
        std::vector<ParticleSystem*> systems;
        for (int quality = 0; quality < 2; ++quality)
        {
            ParticleTestSettings settings;
            settings.rate = 200.0f;
            settings.lifetime = 2.0f;
            settings.gravity = 1.0f;
            settings.speed = 1.0f;
            // The cached system is also the local one, so its rays and hits change space while
            // jobs run.
            settings.local = quality == 1;
            // Fixed seeds, 77 and 78, give both runs the same emission; otherwise the hashes could
            // not be compared.
            settings.seed = 77u + std::uint32_t(quality);
            ParticleSystem& system = MakeParticleSystem("Rain", settings);
            CollisionModule& collision = *system.GetModules().collision;
            collision.enabled = true;
            collision.type = 1;
            collision.quality = quality;
            collision.bounce = 0.5f;
            collision.collisionMessages = true;
            systems.push_back(&system);
        }
        // Sixty frames of 0.02 are 1.2 seconds, less than the lifetime of 2, so no particle dies
        // of age alone.
        for (int frame = 0; frame < 60; ++frame)
        {
            ParticleSystem::BeginUpdateAll(kCollisionStep);
            ParticleSystem::EndUpdateAll();
        }
        for (ParticleSystem* system : systems)
        {
            // The hash of one system seeds the next, so the systems must be visited in the same
            // order in both runs.
            hash = HashParticles(system->GetParticles(), hash);
            hash ^= system->GetParticles().collisionEvents.GetPreviousCount();
            events += system->GetParticles().collisionEvents.GetPreviousCount();
            // The systems are removed before the scheduler, and the second run starts without
            // those of the first.
            DestroyObjectChecked(system->GetGameObjectPtr());
        }
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
        return hash;
    };
    const std::uint64_t serial = run(1);
    // Cleared between the runs so that the last check speaks for the run on four processors alone.
    world.ClearBatches();
    // Two runs without a single collision would match as well; this rules that out before the
    // hashes are compared.
    EXPECT_GT(events, 0u);
    EXPECT_EQ(serial, run(4));
    EXPECT_FALSE(world.Batches().empty());
}
