// The physics layer steps real bodies: falls, rests, sleeps, touches
// triggers, filters pairs and sweeps fast bodies, with the events a step
// reports checked against the geometry.
#include "tests/Platform/PhysX/PhysXTestSupport.h"
#include "tests/Support/PhysicsScenes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace physx;
using PhysicsScenes::AddDynamicBox;
using PhysicsScenes::AddDynamicSphere;
using PhysicsScenes::AddStaticBox;
using PhysicsScenes::StepScene;

namespace
{
// Fifty steps make one second, so the 100 steps of a test are 2 s.
constexpr float kStep = 0.02f;

// One scene with its recorders, built fresh for each check so that no events or errors carry over.
// A constructor cannot use ASSERT macros, so the tests check the scene pointer themselves before
// using it.
struct SimulationWorld
{
    explicit SimulationWorld(PxSimulationFilterShader shader = PhysicsScenes::ReportingFilterShader)
        : instance(&errors)
    {
        scene = instance.CreateScene(shader, &events);
    }
    // The counter goes up before the step, so the first step's events are tagged 1. Loops that
    // count from 1 can therefore compare their index with a recorded step directly.
    void Step()
    {
        ++events.step;
        StepScene(*scene, kStep);
    }

    // Declaration order matters: the instance is given the address of errors and the scene that of
    // events. Members are destroyed in reverse order, so both recorders outlive the instance that
    // may still call them.
    RecordingErrors errors;
    EventRecorder events;
    PhysicsScenes::PhysicsInstance instance;
    PxScene* scene = nullptr;
};

// Semi-implicit Euler, the step's own integration: the velocity takes the
// step's gravity first, then moves the body.
float FallenHeight(float y0, int steps)
{
    // After step k the speed is g h k, so n steps move the body by g h² (1 + 2 + ... + n) = g h² n
    // (n + 1) / 2. For 50 steps of 0.02 s the factor on g is 0.0004 * 1275 = 0.51, where the
    // continuous formula would give 0.5.
    return y0 + PhysicsScenes::kGravity * kStep * kStep * static_cast<float>(steps * (steps + 1)) * 0.5f;
}
} // namespace

// The fall runs as a task on the job threads; with no worker the polling
// main thread runs it. Under ThreadSanitizer this is the check that the step,
// the dispatcher and the completion task hand the scene over cleanly.
TEST(PhysXSimulation, FreeFallFollowsTheStepIntegrationWithAnyWorkerCount)
{
    for (unsigned workers : {0u, 2u, 8u})
    {
        SCOPED_TRACE(workers);
        // Declared before the world, so the scheduler is in place when the scene is created and is
        // still there while the world is torn down.
        PhysicsScenes::ScopedJobScheduler scheduler(workers);
        SimulationWorld world;
        ASSERT_NE(world.scene, nullptr);
        const PxMaterial& material = world.instance.Material();
        PxRigidDynamic* falling = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(0, 10, 0), 1.0f);
        PxRigidDynamic* floating =
            AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(5, 10, 0), 1.0f);
        // The control body: without gravity and with no starting velocity it must not move at all,
        // which is why its position is later compared exactly.
        floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        PxRigidDynamic* kinematic =
            AddDynamicSphere(*world.scene, material, 0.5f, PxTransform(-5, 0, 0), 1.0f);
        kinematic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);

        const int steps = 50;
        PxTransform target(-5, 0, 0);
        for (int i = 0; i < steps; ++i)
        {
            // Moves and turns the target together. The first one has y = 0 and no rotation, the
            // last (i = 49) has x = -4.35, y = 3.43 and an angle of 0.49 rad, a path that stays
            // clear of the falling box at x = 0.
            target = PxTransform(-5.0f + 0.013f * static_cast<float>(i + 1), 0.07f * static_cast<float>(i),
                                 0.0f, PxQuat(0.01f * static_cast<float>(i), PxVec3(0, 0, 1)));
            kinematic->setKinematicTarget(target);
            world.Step();
            // An exact comparison: the step has to place a kinematic body on the target itself,
            // not on a pose integrated from a velocity, which would differ by rounding.
            EXPECT_EQ(kinematic->getGlobalPose(), target) << "step " << i;
        }
        EXPECT_NEAR(falling->getGlobalPose().p.y, FallenHeight(10.0f, steps), 1e-4f);
        // 50 steps of 0.02 s are 1 s of gravity, and with no contact or damping in the way the
        // speed is g times that.
        EXPECT_NEAR(falling->getLinearVelocity().y, PhysicsScenes::kGravity * kStep * steps, 1e-4f);
        EXPECT_EQ(floating->getGlobalPose().p, PxVec3(5, 10, 0));
        EXPECT_EQ(world.errors.Total(), 0);
    }
}

// Follows one box through fall, impact, rest and sleep, and then through the loss of its floor.
// The stages build on each other: the final part needs the box asleep and its contact records
// checked and cleared.
TEST(PhysXSimulation, DroppedBoxRestsSleepsAndReportsItsContactPair)
{
    SimulationWorld world;
    ASSERT_NE(world.scene, nullptr);
    const PxMaterial& material = world.instance.Material();
    // Floor top at y = 0; the box's bottom starts 2 m above it.
    PxRigidStatic* floor = AddStaticBox(*world.scene, material, PxVec3(3, 0.5f, 3), PxTransform(0, -0.5f, 0));
    // A unit cube of mass 1, so an impulse on it has the same number as the change of speed it
    // causes.
    PxRigidDynamic* box = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(0, 2.5f, 0), 1.0f);

    float speedBefore = 0.0f;
    float impactSpeed = 0.0f;
    int sleepStep = 0;
    for (int step = 1; step <= 150; ++step)
    {
        // Read before the step, because the step that finds the touch also solves it and leaves a
        // reduced speed behind. The sign is flipped so that falling counts as positive.
        speedBefore = -box->getLinearVelocity().y;
        world.Step();
        // The count stays at 1 once the touch is found, so the check for zero keeps the value of
        // the first such step. Without it, later resting steps would overwrite the impact speed.
        if (world.events.CountContacts(PxPairFlag::eNOTIFY_TOUCH_FOUND) == 1 && impactSpeed == 0.0f)
            impactSpeed = speedBefore;
        // The 2 m fall takes about sqrt(2 * 2 / 9.81) = 0.64 s, some 32 steps, which leaves more
        // than a second to settle.
        if (step == 100)
        {
            EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f) << "at rest after 2 s";
        }
        // Keeps the first step after which the box slept. The loop runs on past it, so the check
        // after the loop also shows that the box stayed asleep.
        if (box->isSleeping() && sleepStep == 0)
            sleepStep = step;
    }
    ASSERT_NE(sleepStep, 0) << "the box sleeps once it has come to rest";
    EXPECT_TRUE(box->isSleeping());

    ASSERT_EQ(world.events.CountContacts(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_EQ(world.events.CountContacts(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
    // A reference into the recorder's vector: it must not be used once the contacts are cleared
    // further down.
    const EventRecorder::Contact& found = world.events.contacts.front();
    ASSERT_TRUE(found.events.isSet(PxPairFlag::eNOTIFY_TOUCH_FOUND));
    // Persists on every later step until the box sleeps, then never.
    const int foundStep = found.step;
    // Both ends are included: a touch found at step 32 with sleep after step 60 would give 60 - 32
    // + 1 = 29 records, one for each step.
    ASSERT_EQ(world.events.contacts.size(), static_cast<size_t>(sleepStep - foundStep + 1))
        << "found at step " << foundStep << ", asleep after step " << sleepStep;
    for (size_t i = 1; i < world.events.contacts.size(); ++i)
    {
        // Consecutive tags rule out a step with two records making up for a step with none, which
        // the total alone would not show.
        EXPECT_EQ(world.events.contacts[i].step, foundStep + static_cast<int>(i));
        EXPECT_TRUE(world.events.contacts[i].events.isSet(PxPairFlag::eNOTIFY_TOUCH_PERSISTS));
    }

    // The found step's points lie on the floor's top face under the box, with
    // normals along y; the impulses of the found step and the one after stop
    // the box's momentum at impact.
    ASSERT_FALSE(found.points.empty());
    float impulse = 0.0f;
    for (size_t report = 0; report < 2; ++report)
    {
        const EventRecorder::Contact& contact = world.events.contacts[report];
        // The impulses that extractContacts fills in mean something only when the pair carries
        // them, so this is checked before they are added up.
        EXPECT_TRUE(contact.flags.isSet(PxContactPairFlag::eINTERNAL_HAS_IMPULSES));
        for (const PxContactPairPoint& point : contact.points)
        {
            EXPECT_NEAR(point.position.y, 0.0f, 0.05f);
            // The box reaches 0.5 m from its centre on x and z; the other 0.05 m is tolerance.
            EXPECT_LE(std::fabs(point.position.x), 0.55f);
            EXPECT_LE(std::fabs(point.position.z), 0.55f);
            // The sign of the normal depends on which shape comes first in the pair, so only its
            // size is compared. The impulse below is treated the same way.
            EXPECT_NEAR(std::fabs(point.normal.y), 1.0f, 1e-3f);
            impulse += std::fabs(point.impulse.y);
        }
    }
    // A 2 m fall ends at about sqrt(2 * 9.81 * 2) = 6.3 m/s. The check also catches an impact
    // speed that was never recorded and would make the two bounds below meaningless.
    ASSERT_GT(impactSpeed, 5.0f);
    EXPECT_GE(impulse, 0.9f * impactSpeed);
    // The upper bound leaves room for gravity, which adds about 0.2 m/s in each of the two steps
    // that the contacts must also cancel.
    EXPECT_LE(impulse, 1.2f * impactSpeed);

    // Releasing the floor under the sleeping box reports the removed shape at
    // the next fetch instead of a lost touch.
    PxShape* floorShape = nullptr;
    // Fetched while the floor still exists. After the release the pointer serves only for
    // comparison with the recorded one.
    floor->getShapes(&floorShape, 1);
    world.events.contacts.clear();
    floor->release();
    world.Step();
    ASSERT_EQ(world.events.contacts.size(), 1u);
    const EventRecorder::Contact& removed = world.events.contacts.front();
    // The order of the two shapes in a pair is not assumed, so the floor's side is looked up and
    // selects which of the paired flags to expect.
    const int floorSide = removed.shapes[0] == floorShape ? 0 : 1;
    EXPECT_EQ(removed.shapes[floorSide], floorShape);
    EXPECT_EQ(removed.events, PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_LOST));
    EXPECT_TRUE(removed.flags.isSet(floorSide == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0
                                                   : PxContactPairFlag::eREMOVED_SHAPE_1));
    // Releasing the actor shows up twice: the pair flags name the removed shape, the header flags
    // the deleted actor on the same side.
    EXPECT_TRUE(removed.headerFlags.isSet(floorSide == 0 ? PxContactPairHeaderFlag::eDELETED_ACTOR_0
                                                         : PxContactPairHeaderFlag::eDELETED_ACTOR_1));
    // The lost touch woke the box: it falls again.
    EXPECT_FALSE(box->isSleeping());
    EXPECT_EQ(world.errors.Total(), 0);
}

// A kinematic sphere moves by its targets alone, so the steps at which it enters and leaves the
// trigger can be worked out beforehand.
TEST(PhysXSimulation, KinematicSphereThroughStaticTriggerReportsFoundAndLostOnce)
{
    SimulationWorld world;
    ASSERT_NE(world.scene, nullptr);
    const PxMaterial& material = world.instance.Material();
    PxRigidStatic* trigger = AddStaticBox(*world.scene, material, PxVec3(0.5f), PxTransform(PxIdentity),
                                          PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    // Two static actors overlap: they never pair.
    AddStaticBox(*world.scene, material, PxVec3(0.3f), PxTransform(0, 0.5f, 0));
    // The overlap limit on x is the box's half extent plus the radius, 0.5 + 0.25 = 0.75.
    PxRigidDynamic* sphere = AddDynamicSphere(*world.scene, material, 0.25f, PxTransform(-2, 0, 0), 1.0f);
    sphere->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);

    // Step k puts the sphere at x = -2 + 0.1 k: it overlaps the box while
    // |x| < 0.75, from step 13 (x = -0.7) to step 27 (x = 0.7).
    for (int step = 1; step <= 40; ++step)
    {
        sphere->setKinematicTarget(PxTransform(-2.0f + 0.1f * static_cast<float>(step), 0, 0));
        world.Step();
    }
    PxShape* triggerShape = nullptr;
    trigger->getShapes(&triggerShape, 1);
    // Only the two changes are reported; the steps spent inside the trigger add no records.
    ASSERT_EQ(world.events.triggers.size(), 2u);
    EXPECT_EQ(world.events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(world.events.triggers[0].step, 13);
    EXPECT_EQ(world.events.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // Step 28 puts the sphere at x = 0.8, the first position past the 0.75 limit.
    EXPECT_EQ(world.events.triggers[1].step, 28);
    for (const EventRecorder::Trigger& report : world.events.triggers)
    {
        EXPECT_EQ(report.triggerShape, triggerShape);
        EXPECT_EQ(report.flags, PxTriggerPairFlags());
    }
    // The sphere's top at y = 0.25 also passes through the second static box, whose bottom is at y
    // = 0.2. A kinematic body against a static one yields no contact report, nor do the two
    // overlapping statics.
    EXPECT_TRUE(world.events.contacts.empty());

    // Released while the sphere is inside: a removed-shape record, no lost.
    world.events.triggers.clear();
    // Jumps from x = 2 back to the trigger's centre in one step, so the shape can be released
    // during an overlap.
    sphere->setKinematicTarget(PxTransform(0, 0, 0));
    world.Step();
    ASSERT_EQ(world.events.triggers.size(), 1u);
    trigger->release();
    // Drops the found record of the re-entry, so what follows can only come from the release.
    world.events.triggers.clear();
    world.Step();
    // The second step shows that the removal is reported once and not repeated.
    world.Step();
    ASSERT_EQ(world.events.triggers.size(), 1u);
    EXPECT_EQ(world.events.triggers[0].triggerShape, triggerShape);
    EXPECT_EQ(world.events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(world.events.triggers[0].flags, PxTriggerPairFlags(PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER));
    EXPECT_EQ(world.errors.Total(), 0);
}

namespace
{
// The shader of the filtering checks: records every call; suppresses every
// pair in which a shape's word0 is 1; otherwise solves and reports touches.
struct ShaderCall
{
    // Index 0 and index 1 belong to the same shape in both arrays, so a side found through the
    // data also selects the attributes.
    PxFilterObjectAttributes attributes[2];
    PxFilterData data[2];
};
// A filter shader is a plain function with no object to write to, so its calls go to this shared
// list. It outlives a test, so each test that uses the shader clears it before building its world.
std::vector<ShaderCall> s_ShaderCalls;

PxFilterFlags RecordingShader(PxFilterObjectAttributes attributes0, PxFilterData data0,
                              PxFilterObjectAttributes attributes1, PxFilterData data1,
                              PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize)
{
    // Recorded before the decision, so suppressed pairs appear in the list too.
    s_ShaderCalls.push_back({{attributes0, attributes1}, {data0, data1}});
    if (data0.word0 == 1 || data1.word0 == 1)
        return PxFilterFlag::eSUPPRESS;
    return PhysicsScenes::ReportingFilterShader(attributes0, data0, attributes1, data1, pairFlags,
                                                constantBlock, constantBlockSize);
}

// Matches the two shapes in either order and returns the first such call, or null when the pair
// was never filtered. The pointer is into s_ShaderCalls and is invalid once the list grows or is
// cleared, so do not step the scene while holding it.
const ShaderCall* FindCall(const PxFilterData& a, const PxFilterData& b)
{
    for (const ShaderCall& call : s_ShaderCalls)
    {
        if ((call.data[0] == a && call.data[1] == b) || (call.data[0] == b && call.data[1] == a))
            return &call;
    }
    return nullptr;
}

// Meant for actors with a single shape: it returns the first one, or null when the actor has none.
PxShape* OnlyShape(PxRigidActor& actor)
{
    PxShape* shape = nullptr;
    actor.getShapes(&shape, 1);
    return shape;
}
} // namespace

TEST(PhysXSimulation, FilterShaderSeesTriggerBitAndFilterWordsOfBothShapes)
{
    s_ShaderCalls.clear();
    SimulationWorld world(RecordingShader);
    ASSERT_NE(world.scene, nullptr);
    const PxMaterial& material = world.instance.Material();
    PxRigidStatic* floor = AddStaticBox(*world.scene, material, PxVec3(3, 0.5f, 3), PxTransform(0, -0.5f, 0));
    // Half extents of 1 m make the trigger overlap the floor as well as the box. The missing floor
    // and trigger call is then due to both being static, not to distance.
    PxRigidStatic* trigger = AddStaticBox(*world.scene, material, PxVec3(1), PxTransform(0, 0.5f, 0),
                                          PxShapeFlag::eTRIGGER_SHAPE);
    PxRigidDynamic* box = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(0, 0.5f, 0), 1.0f);
    // Every word differs between the three shapes, so a recorded call can be traced to its shapes.
    // No word0 is 1, so the shader suppresses none of these pairs. The data is set before the
    // first step so that the first filtering already sees it.
    const PxFilterData floorData(10, 11, 12, 13), triggerData(20, 21, 22, 23), boxData(30, 31, 32, 33);
    OnlyShape(*floor)->setSimulationFilterData(floorData);
    OnlyShape(*trigger)->setSimulationFilterData(triggerData);
    OnlyShape(*box)->setSimulationFilterData(boxData);
    world.Step();

    const ShaderCall* boxFloor = FindCall(boxData, floorData);
    const ShaderCall* boxTrigger = FindCall(boxData, triggerData);
    ASSERT_NE(boxFloor, nullptr);
    ASSERT_NE(boxTrigger, nullptr);
    EXPECT_EQ(FindCall(floorData, triggerData), nullptr) << "two static actors never pair";
    const int boxSide = boxTrigger->data[0] == boxData ? 0 : 1;
    // Compared as a whole: the box must show its type and no further bit, while the trigger shows
    // its type plus the trigger bit.
    EXPECT_EQ(boxTrigger->attributes[boxSide], PxU32(PxFilterObjectType::eRIGID_DYNAMIC));
    EXPECT_EQ(boxTrigger->attributes[1 - boxSide],
              PxU32(PxFilterObjectType::eRIGID_STATIC) | PxFilterObjectFlag::eTRIGGER);
    const int floorSide = boxFloor->data[0] == floorData ? 0 : 1;
    EXPECT_EQ(boxFloor->attributes[floorSide], PxU32(PxFilterObjectType::eRIGID_STATIC));
    ASSERT_EQ(world.events.triggers.size(), 1u);
    EXPECT_EQ(world.events.triggers[0].otherShape, OnlyShape(*box));
}

TEST(PhysXSimulation, SuppressedPairsLetTheBoxFallAndFilterChangesApplyAtTheNextStep)
{
    s_ShaderCalls.clear();
    SimulationWorld world(RecordingShader);
    ASSERT_NE(world.scene, nullptr);
    const PxMaterial& material = world.instance.Material();
    PxRigidStatic* floor = AddStaticBox(*world.scene, material, PxVec3(3, 0.5f, 3), PxTransform(0, -0.5f, 0));
    // The two boxes stand 3 m apart over the same floor, so they never touch each other and differ
    // only in their filter data.
    PxRigidDynamic* suppressed = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(-1.5f, 1, 0), 1.0f);
    OnlyShape(*suppressed)->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    PxRigidDynamic* resting = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(1.5f, 0.5f, 0), 1.0f);

    // Long enough to bring the suppressed box into the floor: 0.0004 * 465 * 9.81 = 1.82 m takes
    // its centre from 1 to about -0.82, and the floor's top is at 0.
    const int steps = 30;
    for (int i = 0; i < steps; ++i)
        world.Step();
    // Straight through the floor, on the free-fall path.
    EXPECT_NEAR(suppressed->getGlobalPose().p.y, FallenHeight(1.0f, steps), 1e-4f);
    EXPECT_NEAR(resting->getGlobalPose().p.y, 0.5f, 0.02f);
    ASSERT_GE(world.events.CountContacts(PxPairFlag::eNOTIFY_TOUCH_FOUND), 1);
    EXPECT_EQ(world.events.CountContacts(PxPairFlag::eNOTIFY_TOUCH_LOST), 0);
    for (const EventRecorder::Contact& contact : world.events.contacts)
        EXPECT_TRUE(contact.actors[0] == resting || contact.actors[1] == resting);

    // A new word0 filters the resting box's pair again at the next step: the
    // touch is lost there and the box falls from then on.
    const size_t callsBefore = s_ShaderCalls.size();
    // The box may rest or sleep at this point; changing the data is all the test does to have the
    // pair filtered again.
    OnlyShape(*resting)->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    world.events.contacts.clear();
    world.Step();
    // The list can only grow through a new shader call, so this shows that the pair was really
    // filtered again.
    EXPECT_GT(s_ShaderCalls.size(), callsBefore);
    ASSERT_EQ(world.events.contacts.size(), 1u);
    EXPECT_EQ(world.events.contacts[0].events, PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_LOST));
    // From rest, 20 steps drop the box by 0.0004 * 210 * 9.81 = 0.82 m, enough to take its centre
    // from 0.5 to below the floor's top.
    for (int i = 0; i < 20; ++i)
        world.Step();
    EXPECT_LT(resting->getGlobalPose().p.y, 0.0f);
    EXPECT_NE(floor, nullptr);
}

namespace
{
PxFilterFlags DiscreteOnlyShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes,
                                 PxFilterData, PxPairFlags& pairFlags, const void*, PxU32)
{
    // Solves and detects at the step's end positions but leaves out continuous detection. It asks
    // for no touch reports either, as the test looks only at where the sphere ends up.
    pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}
} // namespace

// A 0.1 m sphere at 200 m/s moves 4 m a step past a 0.05 m wall; only a
// body asking for continuous detection in a pair that asks for it stops.
TEST(PhysXSimulation, FastSphereStopsAtThinWallOnlyWithContinuousDetection)
{
    struct Case
    {
        bool bodyCcd;
        PxSimulationFilterShader shader;
        bool stops;
    };
    // Each of the first two cases leaves out one of the two requests, the body's or the pair's;
    // only the third has both.
    const Case cases[] = {
        {false, PhysicsScenes::ReportingFilterShader, false},
        {true, DiscreteOnlyShader, false},
        {true, PhysicsScenes::ReportingFilterShader, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.bodyCcd ? (test.stops ? "continuous" : "pair without continuous flag")
                                  : "body without continuous flag");
        SimulationWorld world(test.shader);
        ASSERT_NE(world.scene, nullptr);
        const PxMaterial& material = world.instance.Material();
        AddStaticBox(*world.scene, material, PxVec3(0.025f, 1, 1), PxTransform(PxIdentity));
        // The first step would take the centre from x = -1 to x = 3. Wall and sphere overlap only
        // while |x| < 0.075, so no end position ever shows a contact.
        PxRigidDynamic* sphere = AddDynamicSphere(*world.scene, material, 0.05f, PxTransform(-1, 0, 0), 0.1f);
        sphere->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        sphere->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, test.bodyCcd);
        sphere->setLinearVelocity(PxVec3(200, 0, 0));
        for (int i = 0; i < 5; ++i)
            world.Step();
        const float x = sphere->getGlobalPose().p.x;
        // The centre may come no closer than half the wall plus the radius, x = -0.075; 0.01 m of
        // tolerance makes the limit -0.065.
        if (test.stops)
            EXPECT_LE(x, -0.025f - 0.05f + 0.01f);
        else
            EXPECT_GT(x, 1.0f);
    }
}

TEST(PhysXSimulation, ForcesImpulsesAndDampingActOnTheNextStep)
{
    SimulationWorld world;
    ASSERT_NE(world.scene, nullptr);
    const PxMaterial& material = world.instance.Material();
    // Unit boxes of mass 2 (inertia 2 / 6 about each axis), far apart.
    PxRigidDynamic* pushed = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(0, 0, 0), 2.0f);
    PxRigidDynamic* struck = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(10, 0, 0), 2.0f);
    PxRigidDynamic* damped = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(20, 0, 0), 2.0f);
    // Gravity would add to the y velocity that the struck box is checked for, and angular damping
    // would reduce its spin.
    for (PxRigidDynamic* body : {pushed, struck, damped})
    {
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        body->setAngularDamping(0.0f);
    }
    // With the default mode this is a force, so its effect depends on the step length: 4 / 2 *
    // 0.02 = 0.04 m/s.
    pushed->addForce(PxVec3(4, 0, 0));
    // An impulse off the centre: the same push plus a spin about z.
    PxRigidBodyExt::addForceAtPos(*struck, PxVec3(0, 2, 0), PxVec3(11, 0, 0), PxForceMode::eIMPULSE);
    damped->setLinearDamping(5.0f);
    damped->setLinearVelocity(PxVec3(0, 0, 1.1f));
    world.Step();

    EXPECT_NEAR(pushed->getLinearVelocity().x, 4.0f / 2.0f * kStep, 1e-6f);
    // An impulse acts at once whatever the step length: 2 / 2 = 1 m/s.
    EXPECT_NEAR(struck->getLinearVelocity().y, 1.0f, 1e-5f);
    // The impulse acts 1 m from the centre along x, which gives an angular impulse of 1 * 2 = 2
    // about z. Divided by the inertia 1/3 that is 6 rad/s.
    EXPECT_NEAR(struck->getAngularVelocity().z, 2.0f / (2.0f / 6.0f), 1e-3f);
    // Damping divides the speed by 1 + c h, here 1.1 / 1.1 = 1. Multiplying by 1 - c h would give
    // 0.99, which the tolerance tells apart.
    EXPECT_NEAR(damped->getLinearVelocity().z, 1.1f / (1.0f + 5.0f * kStep), 1e-6f);
    // A force lasts one step.
    world.Step();
    // The speed is still 0.04 m/s; a force that stayed on would have doubled it to 0.08.
    EXPECT_NEAR(pushed->getLinearVelocity().x, 4.0f / 2.0f * kStep, 1e-6f);
    EXPECT_EQ(world.errors.Total(), 0);
}

TEST(PhysXSimulation, DetachingATouchingShapeReportsItsRemovalAndWakesTheOtherBody)
{
    SimulationWorld world;
    ASSERT_NE(world.scene, nullptr);
    const PxMaterial& material = world.instance.Material();
    PxRigidStatic* floor = AddStaticBox(*world.scene, material, PxVec3(3, 0.5f, 3), PxTransform(0, -0.5f, 0));
    PxRigidDynamic* box = AddDynamicBox(*world.scene, material, PxVec3(0.5f), PxTransform(0, 0.5f, 0), 1.0f);
    // The box starts exactly on the floor, so it only has to settle. The loop ends as soon as it
    // sleeps and gives up after 60 steps, 1.2 s.
    for (int i = 0; i < 60 && !box->isSleeping(); ++i)
        world.Step();
    ASSERT_TRUE(box->isSleeping());

    // Taken before the detach, since afterwards the floor has no shape left to look up.
    PxShape* floorShape = OnlyShape(*floor);
    floor->detachShape(*floorShape);
    // Checked before any step: the detach itself wakes the box.
    EXPECT_FALSE(box->isSleeping());
    world.events.contacts.clear();
    world.Step();
    ASSERT_EQ(world.events.contacts.size(), 1u);
    const EventRecorder::Contact& removed = world.events.contacts[0];
    // The floor actor is still alive here, so the side can be found by actor instead of by shape.
    const int floorSide = removed.actors[0] == floor ? 0 : 1;
    EXPECT_EQ(removed.shapes[floorSide], floorShape);
    EXPECT_EQ(removed.events, PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_LOST));
    EXPECT_EQ(removed.flags, PxContactPairFlags(floorSide == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0
                                                               : PxContactPairFlag::eREMOVED_SHAPE_1));
    EXPECT_EQ(removed.headerFlags, PxContactPairHeaderFlags()) << "the floor actor is still there";
    // One step of gravity from rest is enough, about 0.004 m.
    EXPECT_LT(box->getGlobalPose().p.y, 0.5f) << "it falls";
}

TEST(PhysXSimulation, MaterialsSetFrictionAndBounceAboveTheSceneThreshold)
{
    {
        // Each box slides at 2 m/s on a floor of its own material: the
        // rough one slows by mu g, the slippery one keeps its speed.
        SimulationWorld world;
        ASSERT_NE(world.scene, nullptr);
        // The arguments are static friction, dynamic friction and restitution. Box and floor share
        // one material, so averaging the two sides gives back the same values.
        PxMaterial* slippery = world.instance.Physics().createMaterial(0.0f, 0.0f, 0.0f);
        PxMaterial* rough = world.instance.Physics().createMaterial(0.5f, 0.5f, 0.0f);
        // The floors cover z from -8 to -2 and from 2 to 8, so neither box can touch the other's
        // floor.
        AddStaticBox(*world.scene, *slippery, PxVec3(20, 0.5f, 3), PxTransform(0, -0.5f, -5));
        AddStaticBox(*world.scene, *rough, PxVec3(20, 0.5f, 3), PxTransform(0, -0.5f, 5));
        PxRigidDynamic* gliding = AddDynamicBox(*world.scene, *slippery, PxVec3(0.5f), PxTransform(0, 0.5f, -5), 1.0f);
        PxRigidDynamic* braking = AddDynamicBox(*world.scene, *rough, PxVec3(0.5f), PxTransform(0, 0.5f, 5), 1.0f);
        gliding->setLinearVelocity(PxVec3(2, 0, 0));
        braking->setLinearVelocity(PxVec3(2, 0, 0));
        for (int step = 0; step < 10; ++step)
            world.Step();
        EXPECT_NEAR(gliding->getLinearVelocity().x, 2.0f, 1e-3f);
        // Ten steps are 0.2 s, so the box should be down to 2 - 0.5 * 9.81 * 0.2 = 1.02 m/s, still
        // sliding and so under dynamic friction throughout.
        EXPECT_NEAR(braking->getLinearVelocity().x, 2.0f - 0.5f * 9.81f * 10 * kStep, 0.05f);
    }
    // A ball of restitution 1 hits its floor at about 4.4 m/s: it bounces
    // only when that is above the scene's bounce threshold.
    for (float threshold : {0.2f, 10.0f})
    {
        SCOPED_TRACE(threshold);
        SimulationWorld world;
        ASSERT_NE(world.scene, nullptr);
        PxMaterial* bouncy = world.instance.Physics().createMaterial(0.5f, 0.5f, 1.0f);
        world.scene->setBounceThresholdVelocity(threshold);
        AddStaticBox(*world.scene, *bouncy, PxVec3(3, 0.5f, 3), PxTransform(0, -0.5f, 0));
        // The ball's bottom starts 1 m above the floor, which gives the impact speed sqrt(2 * 9.81
        // * 1) = 4.4 m/s, between the two thresholds.
        PxRigidDynamic* ball = AddDynamicSphere(*world.scene, *bouncy, 0.25f, PxTransform(0, 1.25f, 0), 1.0f);
        float fastestUp = 0.0f;
        // The fall takes about 0.45 s, or 23 steps, so 40 steps include the impact and the way up.
        for (int step = 0; step < 40; ++step)
        {
            world.Step();
            // Keeps the highest upward speed of all steps, because gravity slows the ball again
            // right after the bounce.
            fastestUp = std::fmax(fastestUp, ball->getLinearVelocity().y);
        }
        if (threshold < 1.0f)
            EXPECT_GT(fastestUp, 3.0f);
        else
            EXPECT_LT(fastestUp, 0.5f);
    }
}

// A distance joint is a row in the solver: the tolerance is slack on both
// sides of the range, a row below the minimum response threshold is left
// out, and without preprocessing a rigid row only keeps the error from
// growing. The world holds the joint's first end at the origin.
TEST(PhysXSimulation, DistanceJointsKeepToleranceResponseThresholdAndPreprocessing)
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance instance(&errors);
    ASSERT_TRUE(instance.IsValid());
    PxScene* scene = instance.CreateScene();
    // Without gravity, only the joint, a starting speed or a collision can change a body's
    // distance.
    scene->setGravity(PxVec3(0.0f));
    struct Case
    {
        const char* name;
        PxReal start;
        PxReal speed;
        PxReal tolerance;
        PxReal threshold;
        bool preprocessing;
        // The distance from the origin after the last step.
        PxReal expected;
    };
    // The joint's maximum is 1, so a tolerance of 0.1 widens the range to 1.1: a body at 1.05 is
    // inside it, one at 1.5 is outside.
    const Case cases[] = {
        {"inside the tolerance: left alone", 1.05f, 0.0f, 0.1f, 0.0f, true, 1.05f},
        {"moving out: stopped at the widened end", 1.05f, 1.0f, 0.1f, 0.0f, true, 1.1f},
        {"beyond it: pulled back to the widened end", 1.5f, 0.0f, 0.1f, 0.0f, true, 1.1f},
        {"below the response threshold: no row", 1.5f, 0.0f, 0.1f, 1e9f, true, 1.5f},
        {"no preprocessing: the error stays", 1.5f, 0.0f, 0.0f, 0.0f, false, 1.5f},
        {"no preprocessing: the error does not grow", 1.5f, 1.0f, 0.0f, 0.0f, false, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* body = PhysicsScenes::AddDynamicSphere(*scene, instance.Material(), 0.1f,
                                                              PxTransform(PxVec3(c.start, 0, 0), PxQuat(PxIdentity)), 1.0f);
        body->setLinearVelocity(PxVec3(c.speed, 0, 0));
        // The null actor ties the first end to the world, and the identity frames put it at the
        // origin and the other end at the body's centre.
        PxDistanceJoint* joint = PxDistanceJointCreate(instance.Physics(), nullptr, PxTransform(PxIdentity), body,
                                                       PxTransform(PxIdentity));
        ASSERT_NE(joint, nullptr);
        joint->setMaxDistance(1.0f);
        joint->setTolerance(c.tolerance);
        joint->getConstraint()->setMinResponseThreshold(c.threshold);
        // The flag switches preprocessing off, so it is the opposite of the case's field.
        joint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !c.preprocessing);
        // Twenty steps are a third of a second: a free body at 1 m/s would go from 1.05 to about
        // 1.38, well past every expected value.
        for (int i = 0; i < 20; ++i)
            PhysicsScenes::StepScene(*scene, 1.0f / 60.0f);
        // A pulled body keeps the speed that took it back, like a rope.
        EXPECT_NEAR(body->getGlobalPose().p.magnitude(), c.expected, 2e-3f);
        // Joint and body go before the next case, which places a new body close to the same spot
        // in the same scene.
        joint->release();
        body->release();
    }

    // Jointed bodies collide only with eCOLLISION_ENABLED.
    for (bool collide : {false, true})
    {
        SCOPED_TRACE(collide ? "collision enabled" : "collision disabled");
        PxRigidDynamic* a = PhysicsScenes::AddDynamicSphere(*scene, instance.Material(), 0.5f,
                                                           PxTransform(PxVec3(0, 0, 0), PxQuat(PxIdentity)), 1.0f);
        // Two spheres of radius 0.5 with centres 0.6 m apart overlap by 0.4 m, so they are pushed
        // apart as soon as they may collide.
        PxRigidDynamic* b = PhysicsScenes::AddDynamicSphere(*scene, instance.Material(), 0.5f,
                                                           PxTransform(PxVec3(0.6f, 0, 0), PxQuat(PxIdentity)), 1.0f);
        PxDistanceJoint* joint =
            PxDistanceJointCreate(instance.Physics(), a, PxTransform(PxIdentity), b, PxTransform(PxIdentity));
        ASSERT_NE(joint, nullptr);
        // Far more than the spheres can reach here, so the joint stays slack and any change of the
        // gap comes from collision.
        joint->setMaxDistance(10.0f);
        joint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, collide);
        for (int i = 0; i < 30; ++i)
            PhysicsScenes::StepScene(*scene, 1.0f / 60.0f);
        const PxReal gap = (b->getGlobalPose().p - a->getGlobalPose().p).magnitude();
        // Touching spheres are 1 m apart, and 0.95 allows for some remaining overlap. Without
        // collision nothing acts on them and the gap stays at 0.6.
        if (collide)
            EXPECT_GT(gap, 0.95f);
        else
            EXPECT_NEAR(gap, 0.6f, 1e-4f);
        joint->release();
        a->release();
        b->release();
    }
    EXPECT_EQ(errors.Total(), 0);
    scene->release();
}
