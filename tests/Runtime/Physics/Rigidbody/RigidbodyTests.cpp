// Rigid bodies in the scene: which body a collider attaches to, mass and its
// distribution, constraints, the kinematic switch, forces and motion, and
// the manager's write-back and smoothing.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Drives Rigidbody through its public calls and checks what arrives in the PhysX actor, the
// collider shapes and the Transform. Most tests build bodies with MakeBody, change settings, call
// StepScene with this fixed step and compare the outcome with a value worked out by hand. Shapes
// are looked up afresh through ShapeOf because several switches replace them. The later tests
// cover what the manager does around a step: depth lists for nested bodies, write-back to
// Transforms, and smoothing from the pose kept in a body's interpolation node. Loops over cases
// deactivate each body so that it takes no part in the next case.
constexpr float kStep = 0.02f;

class RigidbodyTest : public PhysicsTest
{
protected:
    // An active GameObject with a body and, when asked, a unit box collider.
    Rigidbody& MakeBody(const char* name, bool withBox = true, Transform* parent = nullptr)
    {
        Orvix::GameObject& gameObject = MakeGameObject(name, {});
        // Parented before the components are added, so body and collider start out at their final
        // place in the hierarchy.
        if (parent != nullptr)
            gameObject.GetTransform()->SetParent(parent);
        // The body comes before the box, so the collider already has a body to attach to when it
        // is added.
        AddComponentByName(gameObject, "Rigidbody", nullptr);
        if (withBox)
            AddComponentByName(gameObject, "BoxCollider", nullptr);
        return Get<Rigidbody>(gameObject);
    }
};

physx::PxShape* ShapeOf(Orvix::GameObject& gameObject)
{
    // Looked up on each call, since a pointer kept across a kinematic or detection-mode switch
    // could refer to a shape that has been replaced. The result is null without a collider.
    auto* collider = static_cast<Collider*>(gameObject.QueryComponentDerivedFrom(Collider::kClassID));
    return collider != nullptr ? collider->GetShape() : nullptr;
}
} // namespace

TEST_F(RigidbodyTest, ACollidersBodyIsItsOwnThenTheNearestActiveAncestorsAndASkippedOneIsPassed)
{
    Rigidbody& parentBody = MakeBody("parent", false);
    Rigidbody& ownBody = MakeBody("child", false, parentBody.GetTransformPtr());
    AddComponentByName(*ownBody.GetGameObjectPtr(), "SphereCollider", nullptr);
    auto& collider = Get<SphereCollider>(*ownBody.GetGameObjectPtr());
    // The argument is a body to pass over: null finds the child's own body, and passing that body
    // finds the parent's.
    EXPECT_EQ(collider.FindAttachedRigidbody(nullptr), &ownBody);
    EXPECT_EQ(collider.FindAttachedRigidbody(&ownBody), &parentBody);
    EXPECT_EQ(collider.GetAttachedRigidbody(), &ownBody);
    EXPECT_EQ(collider.GetShape()->getActor(), ownBody.GetActor());
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word2, 2u);

    Orvix::GameObject& grandchild = MakeGameObject("grandchild", {});
    grandchild.GetTransform()->SetParent(ownBody.GetTransformPtr());
    physx::PxRigidDynamic* actorBefore = ownBody.GetActor();
    AddComponentByName(grandchild, "BoxCollider", nullptr);
    // The grandchild has no body of its own, so the search ends one level up at the child's body.
    EXPECT_EQ(ShapeOf(grandchild)->getActor(), actorBefore) << "attached without a new actor";
    EXPECT_EQ(ownBody.GetActor(), actorBefore);

    // Without the child's body the shapes move up to the parent's body.
    ownBody.GetGameObjectPtr()->SetActive(false);
    parentBody.GetGameObjectPtr()->SetActive(true);
    // A direct child of the parent object, so parentBody is the nearest body above it.
    Orvix::GameObject& loose = MakeGameObject("loose", {});
    loose.GetTransform()->SetParent(parentBody.GetTransformPtr());
    AddComponentByName(loose, "BoxCollider", nullptr);
    EXPECT_EQ(ShapeOf(loose)->getActor(), parentBody.GetActor());
}

TEST_F(RigidbodyTest, DeactivatingTheBodyMovesItsChildrensShapesToStaticActors)
{
    Rigidbody& body = MakeBody("body", false);
    Orvix::GameObject& child = MakeGameObject("child", {});
    child.GetTransform()->SetParent(body.GetTransformPtr());
    AddComponentByName(child, "BoxCollider", nullptr);
    ASSERT_EQ(ShapeOf(child)->getActor(), body.GetActor());
    // The body's own GameObject stays active: only the body goes.
    body.Deactivate(0);
    // The child's collider is still active and must keep a shape; with no body above it, that
    // shape belongs to a static actor.
    ASSERT_NE(ShapeOf(child), nullptr);
    EXPECT_EQ(ShapeOf(child)->getActor()->getType(), physx::PxActorType::eRIGID_STATIC);
    EXPECT_FALSE(body.IsInScene());
}

TEST_F(RigidbodyTest, MassIsKeptInRangeAndDistributedOverTheSolidShapes)
{
    Rigidbody& body = MakeBody("body");
    // Pairs of given and kept mass. The kept range is 1e-7 to 1e9, and zero or a negative mass is
    // raised to the lower end. The last pair leaves the body at mass 2 for the checks below.
    const std::pair<float, float> masses[] = {{0.0f, 1e-7f}, {1e12f, 1e9f}, {-3.0f, 1e-7f}, {2.0f, 2.0f}};
    for (const auto& [given, kept] : masses)
    {
        body.SetMass(given);
        EXPECT_EQ(body.GetStoredMass(), kept) << given;
        EXPECT_FLOAT_EQ(body.GetMass(), kept) << given;
    }
    const Vector3f solidInertia = body.GetInertiaTensor();
    // A box has inertia m(w² + h²)/12 about an axis; here 2 × (1 + 1) / 12 = 1/3, written as 2/6.
    EXPECT_NEAR(solidInertia.x, 2.0f / 6.0f, 1e-5f) << "a unit box of mass 2";

    // A trigger switch recomputes the distribution: triggers only.
    auto& box = Get<BoxCollider>(*body.GetGameObjectPtr());
    // With one solid shape, the centre of mass follows the centre of the box.
    box.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(body.GetCenterOfMass().y, 1.0f, 1e-5f);
    // With no solid shape left, the centre of mass falls back to the origin and the inertia to 1
    // on each axis, while the mass stays at 2.
    box.SetIsTrigger(true);
    EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(1.0f, 1.0f, 1.0f));

    LogCapture log;
    // One zero component rejects the whole tensor: the message is logged once and the old value
    // stays. Automatic distribution is off afterwards all the same.
    body.SetInertiaTensor(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(log.Count("Inertia tensor must be larger then zero in all coordinates."), 1);
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(body.IsAutoMassDistribution());
}

TEST_F(RigidbodyTest, FrozenRotationZeroesInertiaAndSpinAndFrozenVelocityAxesAreDropped)
{
    Rigidbody& body = MakeBody("body");
    body.SetAngularVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    // 0x70 holds the three rotation bits, 0x10, 0x20 and 0x40. It is set after the spin, so
    // freezing has to clear a spin that already exists.
    body.SetConstraints(0x70);
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0.0f, 0.0f, 0.0f));

    // Replaces the earlier mask instead of adding to it. Bit 4 freezes movement along y, so (1, 2,
    // 3) is kept as (1, 0, 3).
    body.SetConstraints(4);
    body.SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body.GetVelocity(), Vector3f(1.0f, 0.0f, 3.0f));
}

// A re-created shape starts with query word2 0: a mark tells an old shape
// from a new one even when the new one reuses the old one's memory.
void MarkShape(Orvix::GameObject& owner)
{
    // Only word2 is changed; the other words are read and written back so that queries filter the
    // shape as before.
    physx::PxFilterData query = ShapeOf(owner)->getQueryFilterData();
    query.word2 = 0x77;
    ShapeOf(owner)->setQueryFilterData(query);
}

bool IsMarked(Orvix::GameObject& owner)
{
    return ShapeOf(owner)->getQueryFilterData().word2 == 0x77;
}

TEST_F(RigidbodyTest, KinematicSwitchRecreatesEveryShapeOncePerSwitchAndWakesTheBody)
{
    Rigidbody& body = MakeBody("body");
    Orvix::GameObject& child = MakeGameObject("child", {});
    child.GetTransform()->SetParent(body.GetTransformPtr());
    AddComponentByName(child, "SphereCollider", nullptr);
    Orvix::GameObject* owners[] = {body.GetGameObjectPtr(), &child};

    for (Orvix::GameObject* owner : owners)
        MarkShape(*owner);
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetActor()->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC));
    for (Orvix::GameObject* owner : owners)
    {
        EXPECT_FALSE(IsMarked(*owner)) << "re-created";
        // Marked again so that the switch back is judged by itself, not by the shape that the
        // first switch replaced.
        MarkShape(*owner);
    }
    body.SetIsKinematic(false);
    for (Orvix::GameObject* owner : owners)
    {
        EXPECT_FALSE(IsMarked(*owner)) << "re-created again";
        EXPECT_EQ(ShapeOf(*owner)->getActor(), body.GetActor());
        // These marks stay for the detection-mode checks below.
        MarkShape(*owner);
    }
    // A body that has just become dynamic must be awake, or it would hang where it is until
    // something touched it.
    EXPECT_FALSE(body.IsSleeping());

    // A detection mode equal to the current one re-creates nothing.
    body.SetCollisionDetectionMode(0);
    EXPECT_TRUE(IsMarked(child));
    body.SetCollisionDetectionMode(2);
    EXPECT_FALSE(IsMarked(child));
    // A collider on a body has 2 in word2 and mode 2 adds 12, which gives 14. Switching detection
    // off then adds 0x10 and keeps the rest, which gives 30.
    EXPECT_EQ(ShapeOf(child)->getSimulationFilterData().word2, 2u | 12u);
    body.SetDetectCollisions(false);
    EXPECT_EQ(ShapeOf(child)->getSimulationFilterData().word2, 2u | 12u | 0x10u);
}

TEST_F(RigidbodyTest, ForceModesReachTheLayerAsForceOrImpulseTimesTheMass)
{
    struct Case
    {
        int mode;
        float expectedVelocityX;
    };
    // Mass 2, no gravity, one step of 0.02 s after a push of 4 along x.
    const Case cases[] = {{0, 4.0f / 2.0f * kStep}, {1, 2.0f}, {2, 4.0f}, {3, 4.0f / 2.0f * kStep},
                          {4, 4.0f / 2.0f * kStep}, {5, 4.0f * kStep}, {9, 4.0f / 2.0f * kStep}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Made without a collider, so no contact can change the velocity.
        Rigidbody& body = MakeBody("pushed", false);
        body.SetUseGravity(false);
        body.SetMass(2.0f);
        body.AddForce(Vector3f(4.0f, 0.0f, 0.0f), c.mode);
        m_Manager->StepScene(kStep);
        EXPECT_NEAR(body.GetVelocity().x, c.expectedVelocityX, 1e-5f);
        body.GetGameObjectPtr()->SetActive(false);
    }
}

TEST_F(RigidbodyTest, RotationsMustBeOfUnitLength)
{
    Rigidbody& body = MakeBody("turned");
    LogCapture log;
    // A length of 1.005 is within the tolerance: it is accepted without a message and reads back
    // as unit length.
    body.SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.005f));
    EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 0);
    EXPECT_NEAR(body.GetRotation().w, 1.0f, 1e-5f);
    const Quaternionf before = body.GetRotation();
    // A length of 1.02 is outside the tolerance. The NaN below must fail too, although a
    // comparison with NaN is false, so a test for "too far from 1" alone would let it through.
    body.SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.02f));
    body.MoveRotation(Quaternionf(0.0f, 0.0f, 0.0f, std::nanf("")));
    EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 2);
    // Compared exactly, because a rejected rotation must not touch the pose at all.
    EXPECT_EQ(body.GetRotation(), before);
}

TEST_F(RigidbodyTest, ExplosionsFallOffWithDistanceAndPushFromInsideTowardsTheCentreOfMass)
{
    struct Case
    {
        Vector3f at;
        float radius;
        Vector3f expectedVelocity;
    };
    // A unit box of mass 1 at the origin, impulses (mode 1) of 10.
    const Case cases[] = {
        {Vector3f(5.5f, 0.0f, 0.0f), 10.0f, Vector3f(-5.0f, 0.0f, 0.0f)}, // 5 from the face: half
        {Vector3f(10.5f, 0.0f, 0.0f), 10.0f, Vector3f(0.0f, 0.0f, 0.0f)}, // 10 away: none
        {Vector3f(0.0f, -0.25f, 0.0f), 10.0f, Vector3f(0.0f, 2.5f, 0.0f)}, // inside: to the centre, scaled
    };
    // The factor is 1 - distance / radius, measured to the surface of the box. From x = 5.5 the
    // face at 0.5 is 5 away, so 10 × 0.5 = 5 along -x; at 10 away the factor is 0. From inside,
    // the offset to the centre of mass is used at its own length: 10 × 0.25 = 2.5 upwards.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.at.x);
        Rigidbody& body = MakeBody("blown");
        // Gravity would add 9.81 × 0.02 = 0.1962 to the y velocity and hide the result.
        body.SetUseGravity(false);
        body.AddExplosionForce(10.0f, c.at, c.radius, 0.0f, 1);
        m_Manager->StepScene(kStep);
        const Vector3f v = body.GetVelocity();
        EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expectedVelocity.z, 1e-4f);
        body.GetGameObjectPtr()->SetActive(false);
    }
}

TEST_F(RigidbodyTest, ABodyFallsAsTheClosedFormAndAFrozenAxisStays)
{
    Rigidbody& body = MakeBody("crate");
    body.GetTransformPtr()->SetPosition(Vector3f(0.0f, 10.0f, 0.0f));
    Rigidbody& frozen = MakeBody("frozen");
    // Five units to the side, so that the two unit boxes cannot touch.
    frozen.GetTransformPtr()->SetPosition(Vector3f(5.0f, 10.0f, 0.0f));
    frozen.SetConstraints(4);
    for (int n = 1; n <= 50; ++n)
    {
        m_Manager->StepScene(kStep);
        // The solver updates the velocity first and then moves by the new velocity, so after n
        // steps the drop is g·h²·(1 + 2 + ... + n). One step gives 0.003924 and fifty give
        // 0.003924 × 1275 = 5.003, not the 4.905 of continuous motion.
        const float expected = 10.0f - 9.81f * kStep * kStep * float(n * (n + 1)) / 2.0f;
        ASSERT_NEAR(body.GetTransformPtr()->GetPosition().y, expected, 1e-4f) << n;
        ASSERT_NEAR(frozen.GetTransformPtr()->GetPosition().y, 10.0f, 1e-5f) << n;
        // Exactly zero: gravity must not build up along the frozen axis, or the body would shoot
        // off once the axis was freed.
        ASSERT_EQ(frozen.GetVelocity().y, 0.0f) << n;
    }
}

TEST_F(RigidbodyTest, KinematicBodiesFollowTheirTransformsAndAreNotWrittenBack)
{
    Rigidbody& body = MakeBody("mover");
    // Set before the Transform moves, so that the move becomes a target for the next step.
    body.SetIsKinematic(true);
    body.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(body.HasKinematicTargetFromTransform());
    m_Manager->StepScene(kStep);
    EXPECT_NEAR(body.GetPosition().y, 2.0f, 1e-5f);
    // Exact equality: the Transform leads a kinematic body, and a pose written back from the
    // simulation could differ by rounding.
    EXPECT_EQ(body.GetTransformPtr()->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(RigidbodyTest, NestedBodiesAreOrderedByDepthAndTooDeepOnesShareTheLastList)
{
    Rigidbody& parent = MakeBody("parent");
    Rigidbody& child = MakeBody("child", true, parent.GetTransformPtr());
    // The index is the number of parents above the body: 0 for a root, 1 for its child.
    EXPECT_EQ(m_Manager->GetDepthList(0).First(), &parent.GetOrderNode());
    EXPECT_EQ(m_Manager->GetDepthList(1).First(), &child.GetOrderNode());

    Transform* chain = nullptr;
    // The links take depths 0 to 62, so the body added below the last one is at depth 63, the last
    // list, where the message is already logged.
    for (int depth = 0; depth < 63; ++depth)
    {
        Orvix::GameObject& link = MakeGameObject("link", {});
        link.GetTransform()->SetParent(chain);
        chain = link.GetTransform();
    }
    LogCapture log;
    Rigidbody& deep = MakeBody("deep", false, chain);
    // At least one message, because a body may be put in order more than once while it is set up.
    EXPECT_GE(log.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1);
    EXPECT_EQ(m_Manager->GetDepthList(63).First(), &deep.GetOrderNode());
}

TEST_F(RigidbodyTest, SleepingBodiesAreNotWrittenBack)
{
    Orvix::GameObject& ground = MakeGameObject("ground", {});
    // The scaled box is 1 high and centred at 0, so its top is at 0.5. The body falls from 1.5 and
    // comes to rest with its centre at 1.0.
    ground.GetTransform()->SetLocalScale(Vector3f(10.0f, 1.0f, 10.0f));
    AddComponentByName(ground, "BoxCollider", nullptr);
    Rigidbody& body = MakeBody("sleeper");
    body.GetTransformPtr()->SetPosition(Vector3f(0.0f, 1.5f, 0.0f));
    // At most 500 steps, 10 simulated seconds, so a body that stays awake fails the check below
    // instead of hanging the test.
    for (int step = 0; step < 500 && !body.IsSleeping(); ++step)
        m_Manager->StepScene(kStep);
    ASSERT_TRUE(body.IsSleeping());
    EXPECT_NEAR(body.GetTransformPtr()->GetPosition().y, 1.0f, 0.02f);
    // Moved without telling physics, so the body stays asleep at its old pose. A write-back would
    // replace these values with that pose.
    body.GetTransformPtr()->SetPositionWithoutNotification(Vector3f(7.0f, 7.0f, 7.0f));
    m_Manager->StepScene(kStep);
    EXPECT_EQ(body.GetTransformPtr()->GetPosition(), Vector3f(7.0f, 7.0f, 7.0f));
}

TEST_F(RigidbodyTest, InterpolationIsHalfwayAtHalfAStepClampsAndHoldsDirectMoves)
{
    Rigidbody& body = MakeBody("smooth");
    body.SetUseGravity(false);
    body.SetInterpolation(1);
    body.SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_NE(body.GetInterpolationNode(), nullptr);
    // One step stores the previous pose (x = 0) and moves to x = 0.02.
    auto step = [&] {
        // Does by hand what FixedUpdate does before it steps, since the test calls StepScene
        // directly: it ends the hold and stores the pose from which smoothing starts.
        RigidbodyInterpolationNode& node = *body.GetInterpolationNode();
        node.hold = 0;
        node.previousPosition = body.GetPosition();
        node.previousRotation = body.GetRotation();
        m_Manager->StepScene(kStep);
    };
    step();
    const float previous = body.GetInterpolationNode()->previousPosition.x;
    const float current = body.GetPosition().x;
    struct Case
    {
        double now, lastFixed;
        float expected;
    };
    // Near a day of play the times are far from 0: as floats both round to
    // the same value and the factor would jump.
    const Case cases[] = {{1.01, 1.0, 0.5f}, {1.5, 1.0, 1.0f}, {86400.01, 86400.0, 0.5f}, {86400.0, 86400.0, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.now);
        m_Manager->InterpolateAt(c.now, c.lastFixed, kStep);
        EXPECT_NEAR(body.GetTransformPtr()->GetPosition().x, previous + (current - previous) * c.expected, 1e-4f);
    }
    // A body moved directly is shown where it was put until the next step.
    body.SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    body.GetTransformPtr()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    // The factor would be 0.5 again, but the direct move makes the node hold, so the Transform is
    // left exactly as it was set.
    m_Manager->InterpolateAt(1.01, 1.0, kStep);
    EXPECT_EQ(body.GetTransformPtr()->GetPosition(), Vector3f(0.0f, 5.0f, 0.0f));
}

TEST_F(RigidbodyTest, TheFixedStepKeepsThePreviousPoseAndTheFrameStartShowsTheSimulatedOne)
{
    auto* time = static_cast<TimeManager*>(
        Object::CreateByClassID(TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    // FixedUpdate needs the time manager for its step length, so it is installed before the first
    // update.
    SetGlobalManager(kManagerTimeManager, time);
    Rigidbody& body = MakeBody("smooth");
    body.SetInterpolation(1);
    RigidbodyInterpolationNode& node = *body.GetInterpolationNode();
    EXPECT_EQ(node.hold, 1u) << "a new node holds";
    // The first update ends the hold of the new node; from then on the stored pose can be used for
    // smoothing.
    m_Manager->FixedUpdate();
    EXPECT_EQ(node.hold, 0u);
    const Vector3f before = body.GetPosition();
    m_Manager->FixedUpdate();
    // The stored pose is the one from before the step, so it has to be saved ahead of the
    // simulation.
    EXPECT_EQ(node.previousPosition, before);
    EXPECT_LT(body.GetPosition().y, before.y);
    EXPECT_DOUBLE_EQ(m_Manager->GetSimulatedTime(), 2.0 * double(time->GetFixedDeltaTime()));

    // Stands for a smoothed pose left over from the last frame. The reset must put the simulated
    // pose back, so that game code does not read the displayed one.
    body.GetTransformPtr()->SetPositionWithoutNotification(Vector3f(9.0f, 9.0f, 9.0f));
    m_Manager->ResetInterpolatedTransforms();
    EXPECT_EQ(body.GetTransformPtr()->GetPosition(), body.GetPosition());
}

TEST_F(RigidbodyTest, ABodyLeavesTheInterpolationListWhenItsNodeGoes)
{
    Rigidbody& body = MakeBody("smooth");
    body.SetInterpolation(1);
    EXPECT_EQ(m_Manager->GetInterpolationList().First(), body.GetInterpolationNode());
    body.SetInterpolation(0);
    EXPECT_TRUE(m_Manager->GetInterpolationList().IsEmpty());
    // Mode 2 needs a node as well, so deactivating the body has to take it out of both the
    // interpolation list and its depth list.
    body.SetInterpolation(2);
    body.GetGameObjectPtr()->SetActive(false);
    EXPECT_TRUE(m_Manager->GetInterpolationList().IsEmpty());
    EXPECT_TRUE(m_Manager->GetDepthList(0).IsEmpty());
}

TEST_F(RigidbodyTest, ExtrapolationCarriesOnAlongTheVelocityAndKeepsARotationWithoutSpin)
{
    Rigidbody& body = MakeBody("ahead");
    body.SetUseGravity(false);
    body.SetInterpolation(2);
    body.SetVelocity(Vector3f(0.0f, 0.0f, 2.0f));
    // A spin too small to give a usable axis. The rotation must come out unchanged, and a NaN from
    // dividing by a tiny length would fail the checks below.
    body.SetAngularVelocity(Vector3f(0.0f, 0.000005f, 0.0f));
    body.GetInterpolationNode()->hold = 0;
    m_Manager->StepScene(kStep);
    // Cleared once more after the step, since a held node would keep its Transform where it is.
    body.GetInterpolationNode()->hold = 0;
    const Vector3f position = body.GetPosition();
    const Quaternionf rotation = body.GetRotation();
    m_Manager->InterpolateAt(10.01, 10.0, kStep);
    // 0.01 s past the step at a speed of 2 puts the Transform 0.02 ahead of the body.
    EXPECT_NEAR(body.GetTransformPtr()->GetPosition().z, position.z + 2.0f * 0.01f, 1e-4f);
    const Quaternionf shown = body.GetTransformPtr()->GetRotation();
    EXPECT_NEAR(shown.y, rotation.y, 1e-7f);
    EXPECT_NEAR(shown.w, rotation.w, 1e-7f);
}

TEST_F(RigidbodyTest, RootMotionKeepsOrReplacesTheFallByTheGravityWeight)
{
    for (const float weight : {0.0f, 1.0f})
    {
        SCOPED_TRACE(weight);
        Rigidbody& body = MakeBody("walker");
        body.SetVelocity(Vector3f(0.0f, -3.0f, 0.0f));
        RootMotionRecord motion{Vector3f(0.1f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), weight, 0};
        MessageData data = MessageData::FromPointer(&motion, kMessageParameterAnimatorMoveBuiltin);
        // The data carries a pointer to the local record, so the body can report back through its
        // handled field.
        body.GetGameObjectPtr()->DeliverMessage(kMessageOnAnimatorMoveBuiltin, data);
        EXPECT_EQ(motion.handled, 1);
        // No step runs here, so gravity adds nothing: weight 1 keeps the fall of -3 and weight 0
        // replaces it with the vertical root motion, which is 0.
        EXPECT_NEAR(body.GetVelocity().y, weight == 1.0f ? -3.0f : 0.0f, 1e-5f);
        body.GetGameObjectPtr()->SetActive(false);
    }
}
