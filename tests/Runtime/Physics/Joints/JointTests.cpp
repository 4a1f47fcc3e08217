// Spring joints in the physics library's scene: what reaches the library
// joint, the frames, the connected body rules, a body hanging on a spring
// and a joint that breaks.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Drives spring joints through real components and checks both ends: the component's own getters
// and the PhysX distance joint behind it. A test makes bodies through the fixture, adds the joint
// to a GameObject that already has its Rigidbody and changes settings, then either reads the
// library joint at once or steps the scene and measures the body. Break forces travel from the
// step through the message dispatch table into a shared static list, which the fixture empties
// before each test.
constexpr float kStep = 0.02f;

// Class 33 here: records the "OnJointBreak" forces reaching its GameObject.
class BreakRecorder : public Orvix::Component
{
public:
    static constexpr int kClassID = 33;
    BreakRecorder(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

// The message handler is a plain function with no fixture to write to, so the forces go to one
// list that lives as long as the process.
std::vector<float>& BreakForces()
{
    static std::vector<float> forces;
    return forces;
}

// Registered with the message's own parameter kind, so the data carries the breaking force as a
// float.
void RecordJointBreak(Object*, int, MessageData& data)
{
    BreakForces().push_back(data.GetFloat());
}

Object* CreateBreakRecorder(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<BreakRecorder>(label, mode);
}

// The base class has to be known first, because the new class names it as its parent. The recorder
// is registered under the name "MeshFilter", and that is the name a test passes to
// AddComponentByName to attach it.
void RegisterBreakRecorder()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(BreakRecorder::kClassID, Orvix::Component::kClassID, "MeshFilter", sizeof(BreakRecorder),
                      &CreateBreakRecorder, false);
}

void PostInitBreakRecorder()
{
    MessageDispatchTable::RegisterNativeHandler(BreakRecorder::kClassID, kMessageOnJointBreak, &RecordJointBreak,
                                                kMessageOnJointBreak.parameterKind);
}

// A namespace-scope object: its constructor hands over both callbacks during static
// initialisation, so no test has to register the class itself.
const EngineClassRegistration s_BreakRecorder(BreakRecorder::kClassID, &RegisterBreakRecorder, &PostInitBreakRecorder,
                                              nullptr, nullptr);

class JointTest : public PhysicsTest
{
protected:
    // Without the clear, a force recorded by an earlier test would be counted in the break test,
    // which expects exactly one entry.
    void SetUp() override
    {
        PhysicsTest::SetUp();
        BreakForces().clear();
    }

    // The Rigidbody comes with the GameObject, so a joint added afterwards finds the body it
    // attaches as actor 0.
    Orvix::GameObject& MakeBody(const char* name, const Vector3f& position)
    {
        Orvix::GameObject& gameObject = MakeGameObject(name, {"Rigidbody"});
        gameObject.GetTransform()->SetPosition(position);
        return gameObject;
    }

    Orvix::SpringJoint& AddSpringJoint(Orvix::GameObject& gameObject)
    {
        AddComponentByName(gameObject, "SpringJoint", nullptr);
        return Get<Orvix::SpringJoint>(gameObject);
    }

    // The joint must exist, since the pointer is dereferenced unchecked, and the static_cast
    // relies on a spring joint being made as a PxDistanceJoint. Fetch it again after a call that
    // makes the joint anew, such as Create, instead of keeping the old reference.
    static physx::PxDistanceJoint& LibraryJoint(const Orvix::SpringJoint& joint)
    {
        return *static_cast<physx::PxDistanceJoint*>(joint.GetPhysXJoint());
    }
};
} // namespace

TEST_F(JointTest, ADefaultSpringJointReachesTheLibraryWithItsSettings)
{
    Orvix::GameObject& body = MakeBody("body", Vector3f(0.0f, 0.0f, 0.0f));
    Orvix::SpringJoint& joint = AddSpringJoint(body);
    // An assertion rather than an expectation, because the next line dereferences this pointer.
    ASSERT_NE(joint.GetPhysXJoint(), nullptr);
    physx::PxDistanceJoint& library = LibraryJoint(joint);
    EXPECT_EQ(library.getMinDistance(), 0.0f);
    EXPECT_EQ(library.getMaxDistance(), 0.0f);
    EXPECT_EQ(library.getStiffness(), 10.0f);
    EXPECT_EQ(library.getDamping(), 0.2f);
    EXPECT_EQ(library.getTolerance(), 0.025f);
    // 0xE is 2 + 4 + 8, the PhysX flags for the maximum distance, the minimum distance and the
    // spring. Without the spring flag the stiffness and damping checked above would have no
    // effect.
    EXPECT_EQ(static_cast<physx::PxU16>(library.getDistanceJointFlags()), 0xE);
    float force = 0.0f, torque = 0.0f;
    library.getBreakForce(force, torque);
    EXPECT_EQ(force, 3.4028235e38f) << "+infinity as the largest float";
    EXPECT_EQ(torque, 3.4028235e38f);
    // The way back from the library joint to its component.
    EXPECT_EQ(library.userData, &joint);
    physx::PxRigidActor *actor0, *actor1;
    library.getActors(actor0, actor1);
    EXPECT_EQ(actor0, Get<Rigidbody>(body).GetActor());
    EXPECT_EQ(actor1, nullptr) << "the world";
    EXPECT_FALSE(library.getConstraintFlags().isSet(physx::PxConstraintFlag::eCOLLISION_ENABLED));
}

TEST_F(JointTest, TheRangeReachesTheLibrarySwappedWhenTheMaximumIsNotAboveItsMinimum)
{
    Orvix::GameObject& body = MakeBody("body", Vector3f(0.0f, 0.0f, 0.0f));
    Orvix::SpringJoint& joint = AddSpringJoint(body);
    physx::PxDistanceJoint& library = LibraryJoint(joint);
    joint.SetMinDistance(1.0f);
    joint.SetMaxDistance(3.0f);
    EXPECT_EQ(library.getMinDistance(), 1.0f);
    EXPECT_EQ(library.getMaxDistance(), 3.0f);

    // Changes the library's minimum behind the component's back, so the component still holds 1
    // while the library holds 5. Setting the maximum to 3 then finds 3 not above 5 and hands the
    // component's own pair (1, 3) over the other way round: minimum 3, maximum 1. The 5 is gone
    // from the result.
    library.setMinDistance(5.0f);
    joint.SetMaxDistance(3.0f);
    EXPECT_EQ(library.getMinDistance(), 3.0f);
    EXPECT_EQ(library.getMaxDistance(), 1.0f);

    // A negative spring is clamped to zero in the component, and the clamped value is what the
    // library gets.
    joint.SetSpring(-5.0f);
    EXPECT_EQ(joint.GetSpring(), 0.0f);
    EXPECT_EQ(library.getStiffness(), 0.0f);
    joint.SetDamper(std::numeric_limits<float>::infinity());
    // The cap for an infinite damper is the float just below the largest one, unlike the break
    // force, whose infinity reaches the library as the largest float itself.
    EXPECT_EQ(joint.GetDamper(), 3.4028233e38f);
}

TEST_F(JointTest, FramesTreatAZeroAxisAsXAndAutoConfigureFollowsTheConnectedBody)
{
    Orvix::GameObject& body = MakeBody("body", Vector3f(0.0f, 0.0f, 0.0f));
    Orvix::GameObject& other = MakeBody("other", Vector3f(5.0f, 0.0f, 0.0f));
    Orvix::SpringJoint& joint = AddSpringJoint(body);
    // A zero vector has no direction to normalise, so the frame falls back to X.
    joint.SetAxis(Vector3f(0.0f, 0.0f, 0.0f));
    Vector3f anchor, axis, normal;
    joint.GetWorldFrame(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(Dot(axis, normal), 0.0f, 1e-6f) << "a normal chosen perpendicular";
    EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-6f);

    joint.SetConnectedBody(Get<Rigidbody>(other).GetInstanceID());
    physx::PxRigidActor *actor0, *actor1;
    LibraryJoint(joint).getActors(actor0, actor1);
    EXPECT_EQ(actor1, Get<Rigidbody>(other).GetActor());

    // Moving the other body after connecting shows that the anchor is worked out from its present
    // position. The body sits at the origin, so its anchor is at (0, 2, 0) in the world; seen from
    // x = 7 that is (-7, 2, 0). A position remembered from the connection would have given -5.
    other.GetTransform()->SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    joint.SetAnchor(Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(-7.0f, 2.0f, 0.0f));
    // The same point has to arrive in the library joint as the local frame of its second actor.
    const physx::PxTransform frame1 = LibraryJoint(joint).getLocalPose(physx::PxJointActorIndex::eACTOR1);
    EXPECT_NEAR(frame1.p.x, -7.0f, 1e-5f);
    EXPECT_NEAR(frame1.p.y, 2.0f, 1e-5f);
}

TEST_F(JointTest, ConnectingTheOwnBodyIsRefusedWithTheMessageAndTheOldConnectionKept)
{
    Orvix::GameObject& body = MakeBody("body", Vector3f(0.0f, 0.0f, 0.0f));
    Orvix::GameObject& other = MakeBody("other", Vector3f(5.0f, 0.0f, 0.0f));
    Orvix::SpringJoint& joint = AddSpringJoint(body);
    // Makes a valid connection first, so there is an old one to fall back to when the next call is
    // refused.
    joint.SetConnectedBody(Get<Rigidbody>(other).GetInstanceID());
    LogCapture log;
    joint.SetConnectedBody(Get<Rigidbody>(body).GetInstanceID());
    EXPECT_EQ(log.Count("It is illegal for a joint to connect a rigid body to itself."), 1);
    EXPECT_EQ(joint.GetConnectedBody(), &Get<Rigidbody>(other));
    EXPECT_NE(joint.GetPhysXJoint(), nullptr);
    physx::PxRigidActor *actor0, *actor1;
    LibraryJoint(joint).getActors(actor0, actor1);
    EXPECT_EQ(actor1, Get<Rigidbody>(other).GetActor()) << "made again with the old connection";

    // An inactive connected body leaves the world in the joint's second slot.
    other.SetActive(false);
    // Makes the library joint again, so its actors are chosen anew now that the other body is
    // inactive.
    joint.Create();
    LibraryJoint(joint).getActors(actor0, actor1);
    EXPECT_EQ(actor1, nullptr);
}

TEST_F(JointTest, ABodyHangingFromTheWorldRestsStretchedByItsWeight)
{
    Orvix::GameObject& body = MakeBody("body", Vector3f(0.0f, -2.0f, 0.0f));
    Get<Rigidbody>(body).SetMass(10.0f);
    Orvix::SpringJoint& joint = AddSpringJoint(body);
    // With automatic configuration on, the connected anchor would be derived from the body's own
    // anchor and the spring would start without any stretch. Turning it off keeps the anchor at
    // the world origin.
    joint.SetAutoConfigureConnectedAnchor(false);
    joint.SetConnectedAnchor(Vector3f(0.0f, 0.0f, 0.0f));
    joint.SetSpring(1000.0f);
    joint.SetDamper(100.0f);
    joint.SetMaxDistance(2.0f);
    // 500 steps of 0.02 are ten simulated seconds. Critical damping for 10 mass units on a spring
    // of 1000 is 2 * sqrt(1000 * 10) = 200, so a damper of 100 lets the body swing a little but
    // settle long before the end.
    for (int i = 0; i < 500; ++i)
        m_Manager->StepScene(kStep);
    // The spring takes the load past the range widened by the tolerance.
    const float expected = 2.0f + 0.025f + 10.0f * 9.81f / 1000.0f;
    // The expected length is 2 + 0.025 + 98.1 / 1000 = 2.1231: the range, the default tolerance,
    // and the stretch at which the spring carries the weight.
    EXPECT_NEAR(Magnitude(body.GetTransform()->GetPosition()), expected, 0.005f);
    EXPECT_NE(joint.GetPhysXJoint(), nullptr);
}

// A stiff spring holds the body at its rest length within the tolerance:
// a body hanging from the world settles no farther out than the rest length
// plus the tolerance (and its tiny sag), and a body left inside the
// tolerance without gravity stays where it is.
TEST_F(JointTest, ASpringJointHoldsItsRestLengthWithinItsTolerance)
{
    for (bool gravity : {true, false})
    {
        SCOPED_TRACE(gravity ? "hanging" : "weightless");
        // The weightless body starts at 2.05, past the rest length of 2 but short of 2 + 0.1,
        // where the spring would begin to pull.
        const float start = gravity ? 2.0f : 2.05f;
        // Side by side; bodies without colliders do not meet anyway.
        const Vector3f anchor(gravity ? 0.0f : 10.0f, 0.0f, 0.0f);
        Orvix::GameObject& body =
            MakeBody(gravity ? "hanging" : "weightless", anchor + Vector3f(0.0f, -start, 0.0f));
        Get<Rigidbody>(body).SetUseGravity(gravity);
        Orvix::SpringJoint& joint = AddSpringJoint(body);
        joint.SetAutoConfigureConnectedAnchor(false);
        joint.SetConnectedAnchor(anchor);
        joint.SetSpring(100000.0f);
        joint.SetDamper(1000.0f);
        // Equal minimum and maximum shrink the allowed range to a single rest length.
        joint.SetMinDistance(2.0f);
        joint.SetMaxDistance(2.0f);
        joint.SetTolerance(0.1f);
        joint.Create();
        for (int i = 0; i < 200; ++i)
            m_Manager->StepScene(kStep);
        const float length = Magnitude(body.GetTransform()->GetPosition() - anchor);
        if (gravity)
        {
            // The body starts at exactly 2 and gravity pulls it outwards, so it must not end up
            // nearer than that. The upper bound is 2 + 0.1 + 0.0000981 + 0.001, with the sag taken
            // for a mass of one.
            EXPECT_GE(length, 2.0f);
            EXPECT_LE(length, 2.0f + 0.1f + 9.81f / 100000.0f + 1e-3f);
        }
        else
        {
            EXPECT_NEAR(length, start, 1e-4f) << "inside the tolerance the spring does not act";
        }
    }
}

TEST_F(JointTest, ABreakForceOfOneBreaksAtTheFirstStepAndTheJointIsDestroyedAfterItsMessage)
{
    // Past the range and its tolerance, so the joint acts at once.
    Orvix::GameObject& body = MakeBody("body", Vector3f(0.0f, -2.1f, 0.0f));
    // The recorder has to sit on the joint's own GameObject, since that is where the break message
    // is sent.
    AddComponentByName(body, "MeshFilter", nullptr);
    Get<Rigidbody>(body).SetMass(10.0f);
    Orvix::SpringJoint& joint = AddSpringJoint(body);
    joint.SetAutoConfigureConnectedAnchor(false);
    joint.SetConnectedAnchor(Vector3f(0.0f, 0.0f, 0.0f));
    joint.SetSpring(1000.0f);
    joint.SetDamper(100.0f);
    joint.SetMaxDistance(2.0f);
    // The body starts 0.075 past range and tolerance (2.1 against 2.025), so a spring of 1000
    // pulls with roughly 75, far above a limit of 1.
    joint.SetBreakForce(1.0f);
    joint.Create();
    // Taken before the step, because the joint reference must not be used once the joint is
    // destroyed. The ID can still be looked up and then yields null.
    const InstanceID id = joint.GetInstanceID();
    m_Manager->StepScene(kStep);
    ASSERT_EQ(BreakForces().size(), 1u) << "broken at the first step";
    EXPECT_GT(BreakForces()[0], 1.0f);
    EXPECT_EQ(DereferencePPtr(id), nullptr) << "destroyed after the message";
    EXPECT_EQ(body.QueryComponentExactClassID(Orvix::SpringJoint::kClassID), nullptr);
}
