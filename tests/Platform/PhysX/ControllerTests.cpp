// Character controllers of the physics layer on real geometry: the
// descriptor rules, landing, steps, slopes, the filters and the hit report.
#include "tests/Platform/PhysX/PhysXTestSupport.h"
#include "tests/Support/PhysicsScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace physx;

namespace
{
// Moves capsule character controllers through a real PhysX scene and compares where they end with
// positions worked out from the capsule's sizes. The fixture builds a scene, a ground box whose
// top is y = 0 and a controller manager; tests add walls, steps or ramps, create controllers from
// one shared descriptor, call move and then read position, collision flags and recorded hits. Hits
// from all controllers collect in one recorder that only the tests empty, so a second check in a
// test clears it first. Controllers go before their manager or with it, and the manager goes
// before the scene.
constexpr float kRadius = 0.3f;
constexpr float kHeight = 1.4f;
constexpr float kSkin = 0.08f;
// The capsule's centre standing on y = 0.
constexpr float kStandingY = kHeight * 0.5f + kRadius + kSkin;

// Copies hits in the order they arrive, so a test can inspect them after move has returned. The
// actor, shape and controller pointers inside the copies are good only as long as those objects
// live. Obstacle hits are dropped.
class RecordingHits final : public PxUserControllerHitReport
{
public:
    std::vector<PxControllerShapeHit> shapeHits;
    std::vector<PxControllersHit> controllerHits;
    void onShapeHit(const PxControllerShapeHit& hit) override { shapeHits.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllerHits.push_back(hit); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
};

// Gives the same answer for any pair and counts the questions, so a test can tell that the
// controllers were really offered to the filter.
class FixedPairFilter final : public PxControllerFilterCallback
{
public:
    bool collide = true;
    int calls = 0;
    bool filter(const PxController&, const PxController&) override
    {
        ++calls;
        return collide;
    }
};

// Lets everything through except one shape.
class SkipOneShape final : public PxQueryFilterCallback
{
public:
    // Compared by address in preFilter. While it is null no real shape matches, so everything
    // blocks.
    const PxShape* skipped = nullptr;
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*,
                                   PxHitFlags&) override
    {
        // eNONE removes the shape from the controller's query altogether; eBLOCK makes it an
        // obstacle.
        return shape == skipped ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override
    {
        // The base class requires this method. Its answer keeps a hit that the pre-filter has
        // already let through.
        return PxQueryHitType::eBLOCK;
    }
};

class PhysXController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Instance.IsValid());
        m_Scene = m_Instance.CreateScene();
        ASSERT_NE(m_Scene, nullptr);
        // Half height 0.5 with the centre at -0.5 puts the top face at y = 0, the level kStandingY
        // is measured from.
        m_Ground = AddBox(PxVec3(50.0f, 0.5f, 50.0f), PxTransform(PxVec3(0.0f, -0.5f, 0.0f)));
        m_Manager = PxCreateControllerManager(*m_Scene);
        ASSERT_NE(m_Manager, nullptr);
    }
    // The manager was made on the scene, so it is released first. The null check serves the test
    // that releases the manager itself and clears the pointer.
    void TearDown() override
    {
        if (m_Manager != nullptr)
            m_Manager->release();
        m_Scene->release();
    }

    // The box is already in the scene when it is returned. Tests that loop over cases release it
    // at the end of each turn, or it would stand in the way of the next case.
    PxRigidStatic* AddBox(const PxVec3& halfExtents, const PxTransform& pose)
    {
        return PhysicsScenes::AddStaticBox(*m_Scene, m_Instance.Material(), halfExtents, pose);
    }
    // A valid descriptor that tests may alter before creating a controller. The x and z arguments
    // place the capsule; y is fixed just above the ground.
    PxCapsuleControllerDesc Desc(float x, float z = 0.0f)
    {
        PxCapsuleControllerDesc desc;
        // The centre starts at 0.7 + 0.3 + 0.08 + 0.01 = 1.09, one centimetre above its resting
        // height, so the capsule does not begin in contact.
        desc.position = PxExtendedVec3(x, kStandingY + 0.01f, z);
        desc.radius = kRadius;
        desc.height = kHeight;
        desc.contactOffset = kSkin;
        desc.stepOffset = 0.3f;
        // The limit is the cosine of the steepest walkable angle, not the angle: cos 45 = 0.707. A
        // 30 degree ramp has a normal with y = 0.866 and passes; a 60 degree ramp has 0.5 and does
        // not.
        desc.slopeLimit = std::cos(45.0f / 180.0f * 3.14159265f);
        // Keeps climbing tied to stepOffset. In the easy mode the round bottom of the capsule may
        // carry it over edges higher than that, which would upset the test with the 0.5 step.
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        desc.material = &m_Instance.Material();
        desc.reportCallback = &m_Hits;
        return desc;
    }
    // The downcast holds because Desc returns a capsule descriptor. A refused descriptor gives
    // null, which the cast passes on, so callers check the result.
    PxCapsuleController* Create(float x, float z = 0.0f)
    {
        return static_cast<PxCapsuleController*>(m_Manager->createController(Desc(x, z)));
    }
    // Walks along +x in steps of 5 cm with a slight push down, as a
    // character under gravity does; the last move's flags.
    PxControllerCollisionFlags Walk(PxController& controller, int steps, const PxControllerFilters& filters = {})
    {
        PxControllerCollisionFlags flags;
        // Each turn overwrites flags, so a contact in an earlier step is lost unless the last step
        // has it too; with steps = 0 the result is empty. Forty steps ask for 40 * 0.05 = 2.0
        // along x.
        for (int i = 0; i < steps; ++i)
            flags = controller.move(PxVec3(0.05f, -0.05f, 0.0f), 0.001f, 0.02f, filters);
        return flags;
    }

    // Declared before m_Instance, which keeps its address: members are built in this order and
    // destroyed in reverse, so the recorder is still there while the instance shuts down.
    RecordingErrors m_Errors;
    PhysicsScenes::PhysicsInstance m_Instance{&m_Errors};
    PxScene* m_Scene = nullptr;
    PxRigidStatic* m_Ground = nullptr;
    PxControllerManager* m_Manager = nullptr;
    RecordingHits m_Hits;
};

TEST_F(PhysXController, TheDescriptorDecidesWhetherAControllerIsMade)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; they work on the
        // descriptor they are handed.
        void (*change)(PxCapsuleControllerDesc&);
        bool made;
    };
    // The full height is 1.4 + 2 * 0.3 = 2.0, so a step offset of 2.0 is the largest accepted and
    // 2.01 is refused. The other refused entries each spoil one field of a valid descriptor.
    const Case cases[] = {
        {"valid", [](PxCapsuleControllerDesc&) {}, true},
        {"step offset 0", [](PxCapsuleControllerDesc& d) { d.stepOffset = 0.0f; }, true},
        {"step offset the full height", [](PxCapsuleControllerDesc& d) { d.stepOffset = 2.0f; }, true},
        {"step offset over the full height", [](PxCapsuleControllerDesc& d) { d.stepOffset = 2.01f; }, false},
        {"negative step offset", [](PxCapsuleControllerDesc& d) { d.stepOffset = -0.1f; }, false},
        {"radius 0", [](PxCapsuleControllerDesc& d) { d.radius = 0.0f; }, false},
        {"height 0", [](PxCapsuleControllerDesc& d) { d.height = 0.0f; }, false},
        {"contact offset 0", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0.0f; }, false},
        {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }, false},
        {"negative slope limit", [](PxCapsuleControllerDesc& d) { d.slopeLimit = -0.5f; }, false},
    };
    for (const Case& c : cases)
    {
        PxCapsuleControllerDesc desc = Desc(0.0f);
        c.change(desc);
        // Emptied before each creation, so the count below belongs to this case alone: one report
        // for a refusal, none for a success.
        m_Errors.Clear();
        PxController* controller = m_Manager->createController(desc);
        EXPECT_EQ(controller != nullptr, c.made) << c.name;
        EXPECT_EQ(m_Errors.Count(PxErrorCode::eINVALID_PARAMETER), c.made ? 0 : 1) << c.name;
        if (controller != nullptr)
            controller->release();
    }
    EXPECT_EQ(m_Manager->getNbControllers(), 0u);
    EXPECT_EQ(m_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 0u) << "released with its actor";
}

TEST_F(PhysXController, AControllerStandsOnAKinematicUprightCapsuleThatFollowsIt)
{
    PxCapsuleControllerDesc desc = Desc(1.0f);
    int owner = 0;
    desc.userData = &owner;
    PxCapsuleController* controller = static_cast<PxCapsuleController*>(m_Manager->createController(desc));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getUserData(), &owner);
    PxRigidDynamic* actor = controller->getActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->getRigidBodyFlags().isSet(PxRigidBodyFlag::eKINEMATIC));
    ASSERT_EQ(actor->getNbShapes(), 1u);
    PxShape* shape = nullptr;
    actor->getShapes(&shape, 1, 0);
    PxCapsuleGeometry capsule;
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(capsule.radius, kRadius);
    // halfHeight covers half of the straight part only, 1.4 / 2 = 0.7; the round caps add the
    // radius at each end.
    EXPECT_FLOAT_EQ(capsule.halfHeight, kHeight * 0.5f);
    // The capsule's own axis points up.
    EXPECT_NEAR(actor->getGlobalPose().q.rotate(PxVec3(1, 0, 0)).y, 1.0f, 1e-5f);

    EXPECT_TRUE(controller->setRadius(0.4f));
    EXPECT_TRUE(controller->setHeight(1.0f));
    EXPECT_FALSE(controller->setHeight(0.0f));
    // Read again from the same shape pointer, which shows that resizing changes the existing
    // shape. The half height is 0.5, from the accepted height 1.0, so the refused 0 left no trace.
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(capsule.radius, 0.4f);
    EXPECT_FLOAT_EQ(capsule.halfHeight, 0.5f);

    // The actor's pose is read straight afterwards without a simulation step, so setPosition
    // itself has to move the kinematic actor.
    EXPECT_TRUE(controller->setPosition(PxExtendedVec3(3.0, 5.0, 1.0)));
    EXPECT_EQ(actor->getGlobalPose().p, PxVec3(3.0f, 5.0f, 1.0f));
    EXPECT_FALSE(controller->setPosition(PxExtendedVec3(std::nan(""), 0.0, 0.0)));
    EXPECT_EQ(controller->getPosition().x, 3.0);
}

TEST_F(PhysXController, AMoveIntoTheGroundStopsOnItsSkinAndReportsBelow)
{
    PxController* controller = Create(0.0f);
    ASSERT_NE(controller, nullptr);
    // Starts at 1.09 and asks for a full unit down, but only 0.01 is free before the skin meets
    // the ground, so it ends at 1.08.
    const PxControllerCollisionFlags flags = controller->move(PxVec3(0.0f, -1.0f, 0.0f), 0.001f, 0.0f, {});
    EXPECT_EQ(flags, PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NEAR(controller->getPosition().y, kStandingY, 2e-3);
    ASSERT_EQ(m_Hits.shapeHits.size(), 1u);
    const PxControllerShapeHit& hit = m_Hits.shapeHits[0];
    EXPECT_EQ(hit.controller, controller);
    EXPECT_EQ(hit.actor, m_Ground);
    EXPECT_NEAR(hit.worldNormal.y, 1.0f, 1e-4f);
    // The contact point lies on the ground's surface, not at the edge of the skin 0.08 above it.
    EXPECT_NEAR(hit.worldPos.y, 0.0, 1e-3);
    EXPECT_EQ(hit.dir, PxVec3(0.0f, -1.0f, 0.0f));

    // Nothing under it: a free fall with no flags and no report.
    m_Hits.shapeHits.clear();
    ASSERT_TRUE(controller->setPosition(PxExtendedVec3(0.0, 10.0, 0.0)));
    EXPECT_EQ(controller->move(PxVec3(0.0f, -1.0f, 0.0f), 0.001f, 0.0f, {}), PxControllerCollisionFlags());
    EXPECT_NEAR(controller->getPosition().y, 9.0, 1e-5);
    EXPECT_TRUE(m_Hits.shapeHits.empty());
}

TEST_F(PhysXController, StepsUpToTheStepOffsetAreClimbedAndTallerOnesBlock)
{
    struct Case
    {
        float stepHeight;
        bool climbed;
    };
    // The heights lie on either side of the descriptor's step offset of 0.3.
    for (const Case c : {Case{0.2f, true}, Case{0.5f, false}})
    {
        // The step's face at x = 1.
        PxRigidStatic* step = AddBox(PxVec3(1.0f, c.stepHeight * 0.5f, 5.0f),
                                     PxTransform(PxVec3(2.0f, c.stepHeight * 0.5f, 0.0f)));
        PxController* controller = Create(0.0f);
        ASSERT_NE(controller, nullptr);
        const PxControllerCollisionFlags flags = Walk(*controller, 40);
        const PxExtendedVec3 at = controller->getPosition();
        if (c.climbed)
        {
            EXPECT_GT(at.x, 1.5) << c.stepHeight;
            EXPECT_NEAR(at.y, kStandingY + c.stepHeight, 3e-3) << c.stepHeight;
        }
        else
        {
            // Blocked with the skin against the face: 1.0 - 0.3 - 0.08 = 0.62.
            EXPECT_NEAR(at.x, 1.0 - kRadius - kSkin, 3e-3) << c.stepHeight;
            EXPECT_NEAR(at.y, kStandingY, 3e-3) << c.stepHeight;
            EXPECT_TRUE(flags.isSet(PxControllerCollisionFlag::eCOLLISION_SIDES)) << c.stepHeight;
        }
        // Holds in both cases, because each step of Walk also pushes 0.05 down onto the ground or
        // the step.
        EXPECT_TRUE(flags.isSet(PxControllerCollisionFlag::eCOLLISION_DOWN)) << c.stepHeight;
        controller->release();
        step->release();
    }
}

TEST_F(PhysXController, RampsWithinTheSlopeLimitAreClimbedAndSteeperOnesAreNot)
{
    struct Case
    {
        float degrees;
        bool climbed;
    };
    for (const Case c : {Case{30.0f, true}, Case{60.0f, false}})
    {
        // A long box tilted about z, its top face rising along +x from (1, 0).
        const float angle = c.degrees / 180.0f * 3.14159265f;
        const PxVec3 normal(-std::sin(angle), std::cos(angle), 0.0f);
        // The box is 6 long, so the middle of its top face is 3 up the slope from (1, 0). At 30
        // degrees that is (3.598, 1.5).
        const PxVec3 topCentre(1.0f + 3.0f * std::cos(angle), 3.0f * std::sin(angle), 0.0f);
        // The box's centre lies half its thickness, 0.5, below the middle of the top face,
        // measured against the normal.
        PxRigidStatic* ramp = AddBox(PxVec3(3.0f, 0.5f, 5.0f),
                                     PxTransform(topCentre - normal * 0.5f, PxQuat(angle, PxVec3(0, 0, 1))));
        PxController* controller = Create(0.0f);
        ASSERT_NE(controller, nullptr);
        Walk(*controller, 60);
        const PxExtendedVec3 at = controller->getPosition();
        if (c.climbed)
        {
            EXPECT_GT(at.x, 2.5) << c.degrees;
            // Standing on the slope: the skin along its normal.
            const double surface = (at.x - 1.0) * std::tan(angle);
            // A loose lower bound that catches sinking into the ramp. At x = 2.5 on 30 degrees the
            // surface is 1.5 * 0.577 = 0.866 high, so y must exceed 1.08 + 0.866 - 0.5 = 1.446.
            EXPECT_GT(at.y, kStandingY + surface - 0.5) << c.degrees;
        }
        else
        {
            EXPECT_LT(at.x, 1.0) << c.degrees;
            EXPECT_NEAR(at.y, kStandingY, 5e-3) << c.degrees;
        }
        controller->release();
        ramp->release();
    }
}

TEST_F(PhysXController, FiltersDecideWhatBlocksAndTouchesAreReportedOncePerMove)
{
    PxRigidStatic* wall = AddBox(PxVec3(0.1f, 2.0f, 5.0f), PxTransform(PxVec3(2.0f, 2.0f, 0.0f)));
    PxShape* wallShape = nullptr;
    wall->getShapes(&wallShape, 1, 0);
    // Stands at x = 1, between the start and the wall, so the controller can reach the wall only
    // by passing through it.
    PxRigidStatic* trigger = AddBox(PxVec3(0.1f, 2.0f, 5.0f), PxTransform(PxVec3(1.0f, 2.0f, 0.0f)));
    PxShape* triggerShape = nullptr;
    trigger->getShapes(&triggerShape, 1, 0);
    // Cleared before the trigger flag is set, because a shape may not be both at once and the
    // layer refuses that combination.
    triggerShape->setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
    triggerShape->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);

    PxController* controller = Create(0.0f);
    ASSERT_NE(controller, nullptr);
    // The wall blocks; the trigger never does.
    PxControllerCollisionFlags flags = controller->move(PxVec3(3.0f, -0.01f, 0.0f), 0.001f, 0.0f, {});
    EXPECT_TRUE(flags.isSet(PxControllerCollisionFlag::eCOLLISION_SIDES));
    // The wall's near face is at 2.0 - 0.1 = 1.9, so the centre stops at 1.9 - 0.38 = 1.52.
    EXPECT_NEAR(controller->getPosition().x, 1.9 - kRadius - kSkin, 3e-3);
    int wallHits = 0;
    for (const PxControllerShapeHit& hit : m_Hits.shapeHits)
    {
        EXPECT_NE(hit.shape, triggerShape);
        wallHits += hit.shape == wallShape ? 1 : 0;
        if (hit.shape == wallShape)
        {
            EXPECT_NEAR(hit.worldNormal.x, -1.0f, 1e-3f);
        }
    }
    EXPECT_EQ(wallHits, 1) << "sliding along the wall reports it once";

    // A pre-filter that drops the wall lets the capsule through; without
    // ePREFILTER the callback is not asked.
    SkipOneShape skip;
    skip.skipped = wallShape;
    ASSERT_TRUE(controller->setPosition(PxExtendedVec3(0.0, kStandingY + 0.01, 0.0)));
    // The arguments are filter data, query filter and controller pair filter. The default flags
    // include ePREFILTER, so skip is asked in the next move.
    PxControllerFilters filters(nullptr, &skip, nullptr);
    controller->move(PxVec3(3.0f, 0.0f, 0.0f), 0.001f, 0.0f, filters);
    EXPECT_NEAR(controller->getPosition().x, 3.0, 1e-4);
    ASSERT_TRUE(controller->setPosition(PxExtendedVec3(0.0, kStandingY + 0.01, 0.0)));
    // Assignment replaces the default flags and so leaves out ePREFILTER; skip is still attached,
    // yet the wall blocks again.
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
    controller->move(PxVec3(3.0f, 0.0f, 0.0f), 0.001f, 0.0f, filters);
    EXPECT_LT(controller->getPosition().x, 2.0);
    // Without eSTATIC static shapes are not looked at.
    ASSERT_TRUE(controller->setPosition(PxExtendedVec3(0.0, kStandingY + 0.01, 0.0)));
    // With static shapes left out the ground is ignored as well. The move is purely horizontal, so
    // the controller does not fall.
    filters.mFilterFlags = PxQueryFlag::eDYNAMIC;
    controller->move(PxVec3(3.0f, 0.0f, 0.0f), 0.001f, 0.0f, filters);
    EXPECT_NEAR(controller->getPosition().x, 3.0, 1e-4);
}

TEST_F(PhysXController, TwoControllersBlockEachOtherWhenThePairFilterSaysSo)
{
    PxController* mover = Create(0.0f);
    PxController* other = Create(2.0f);
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(other, nullptr);
    FixedPairFilter pairFilter;
    PxControllerFilters filters(nullptr, nullptr, &pairFilter);

    mover->move(PxVec3(1.5f, 0.0f, 0.0f), 0.001f, 0.0f, filters);
    // Two radii but a single skin separate the centres: 2.0 - 0.6 - 0.08 = 1.32, short of the 1.5
    // asked for.
    EXPECT_NEAR(mover->getPosition().x, 2.0 - 2.0 * kRadius - kSkin, 3e-3);
    EXPECT_GT(pairFilter.calls, 0);
    ASSERT_EQ(m_Hits.controllerHits.size(), 1u);
    EXPECT_EQ(m_Hits.controllerHits[0].controller, mover);
    EXPECT_EQ(m_Hits.controllerHits[0].other, other);

    pairFilter.collide = false;
    m_Hits.controllerHits.clear();
    mover->move(PxVec3(3.0f, 0.0f, 0.0f), 0.001f, 0.0f, filters);
    // Now the whole move of 3.0 is made from 1.32, ending at 4.32 on the far side of the other
    // controller.
    EXPECT_NEAR(mover->getPosition().x, 2.0 - 2.0 * kRadius - kSkin + 3.0, 3e-3);
    EXPECT_TRUE(m_Hits.controllerHits.empty());

    // The manager's release takes every controller and its actor.
    m_Manager->release();
    // Cleared so that TearDown does not release the manager a second time.
    m_Manager = nullptr;
    EXPECT_EQ(m_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 0u);
}
} // namespace
