// Trigger and collision messages after each step, driven through the physics
// library's real simulation: who hears a trigger pair, the stay set, records
// skipped when a handler took a collider away, collision sides, contact
// point limits and the destruction rules during the delivery.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Platform/PhysX/Internal/SceneImpl.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Mono/CollisionRecord.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Runs the scene and checks which GameObject hears which physics message, and in what order.
// Library callbacks fill buffers in the physics manager; after the step these are delivered
// through the dispatch table to one native handler, which turns each message into text, keeps
// copies of collision data and then runs an optional hook, so a test can interfere in the middle
// of a delivery. Where an exact record is needed, a test calls the library callbacks itself and
// then asks for the delivery. The recorded lists are static and are emptied by the fixture's
// set-up.
constexpr float kStep = 0.02f;
constexpr std::uint32_t kHandlesCollisionEnter = 2;
constexpr std::uint32_t kHandlesTriggerStay = 0x200;

// Class 33 in these tests: a component that records the physics messages
// reaching its GameObject as "<message>:<receiver>:<data>" and announces the
// handled-message bits it is given.
class MessageRecorder : public Orvix::Component
{
public:
    static constexpr int kClassID = 33;
    MessageRecorder(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
    std::uint32_t GetHandledMessages() override { return m_Handled; }

    // With no bits set the recorder still gets trigger enter and exit, as the tests below rely on.
    // Stay messages for a trigger pair wait until one side announces the bit.
    std::uint32_t m_Handled = 0;
    std::function<void(MessageRecorder&, const std::string& message, MessageData& data)> onMessage;
};

std::vector<std::string>& Recorded()
{
    static std::vector<std::string> events;
    return events;
}

// The views handed to the collision handlers; their contacts are copied
// (the view's own point at them lives only during the delivery).
std::vector<CollisionContactPair> s_Collisions;
// Entry i belongs to s_Collisions[i]; the handler appends to both together.
std::vector<std::vector<CollisionContact>> s_CollisionContacts;

// The class check comes before the cast, so a null pointer, an object that is no component, and a
// component without a GameObject all end up as "(none)".
std::string NameOfObject(const Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(Orvix::Component::kClassID))
        return "(none)";
    const Orvix::GameObject* gameObject = static_cast<const Orvix::Component*>(object)->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "(none)";
}

void RecordPhysicsMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto& recorder = *static_cast<MessageRecorder*>(receiver);
    const std::string message = GetMessageDispatchTable()->GetMessageName(messageIndex);
    std::string event = message + ":" + NameOfObject(&recorder);
    if (data.type == Collider::kClassID)
        event += ":" + NameOfObject(data.GetObject());
    else if (data.type == kMessageParameterCollision)
    {
        const auto& pair = *static_cast<const CollisionContactPair*>(data.GetPointer());
        // Both sides are handed the colliders in the same order, so this flag is what tells the
        // receiver which of the two it is.
        event += pair.receiverIsSecond ? ":side1" : ":side0";
        s_Collisions.push_back(pair);
        s_CollisionContacts.emplace_back(pair.contacts, pair.contacts + pair.contactCount);
    }
    else if (data.type == kMessageParameterFloat)
        event += ":" + std::to_string(data.GetFloat());
    Recorded().push_back(event);
    // Runs after the event is stored, so a hook that disables or destroys something cannot lose
    // the record. The test for an empty function is needed because calling one throws.
    if (recorder.onMessage)
        recorder.onMessage(recorder, message, data);
}

Object* CreateRecorder(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<MessageRecorder>(label, mode);
}

// Registers the parent class first and takes the name "MeshFilter", which the GameObjects below
// use to ask for a recorder.
void RegisterRecorderClass()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(MessageRecorder::kClassID, Orvix::Component::kClassID, "MeshFilter", sizeof(MessageRecorder),
                      &CreateRecorder, false);
}

void PostInitRecorderClass()
{
    const EngineMessageInfo* messages[] = {
        &kMessageOnTriggerEnter,   &kMessageOnTriggerExit,   &kMessageOnTriggerStay, &kMessageOnCollisionEnter,
        &kMessageOnCollisionExit, &kMessageOnCollisionStay, &kMessageOnJointBreak,
    };
    // Each message is registered with its own parameter kind, which the handler later meets as
    // data.type.
    for (const EngineMessageInfo* message : messages)
        MessageDispatchTable::RegisterNativeHandler(MessageRecorder::kClassID, *message, &RecordPhysicsMessage,
                                                    message->parameterKind);
}

const EngineClassRegistration s_Recorder(MessageRecorder::kClassID, &RegisterRecorderClass, &PostInitRecorderClass,
                                         nullptr, nullptr);

class ContactReportTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        Recorded().clear();
        s_Collisions.clear();
        s_CollisionContacts.clear();
    }

    // A GameObject at a position with a recorder, a unit box collider and,
    // when asked, a body.
    Orvix::GameObject& MakeBox(const char* name, const Vector3f& position, bool trigger, bool withBody,
                               Transform* parent = nullptr)
    {
        Orvix::GameObject& gameObject = MakeGameObject(name, {"MeshFilter"});
        // The parent is set before the position, and the position counts in world space: a box at
        // x = 0.5 under a car at x = 5 still overlaps a gate at the origin.
        if (parent != nullptr)
            gameObject.GetTransform()->SetParent(parent);
        gameObject.GetTransform()->SetPosition(position);
        if (withBody)
        {
            AddComponentByName(gameObject, "Rigidbody", nullptr);
            // Without this a body would fall out of an overlap while the steps run. A test that
            // wants a fall switches gravity back on.
            Get<Rigidbody>(gameObject).SetUseGravity(false);
        }
        AddComponentByName(gameObject, "BoxCollider", nullptr);
        Get<BoxCollider>(gameObject).SetIsTrigger(trigger);
        return gameObject;
    }

    static MessageRecorder& RecorderOf(Orvix::GameObject& gameObject) { return Get<MessageRecorder>(gameObject); }

    static void SetHandled(Orvix::GameObject& gameObject, std::uint32_t bits)
    {
        RecorderOf(gameObject).m_Handled = bits;
        // Changing the field alone tells the engine nothing; the refresh makes the GameObject ask
        // its components for their bits again.
        gameObject.RefreshHandledMessages();
    }

    // Clears first, so the result holds the messages of this one step. It is a copy, which the
    // next call's clear leaves untouched.
    std::vector<std::string> StepAndTake()
    {
        Recorded().clear();
        m_Manager->StepScene(kStep);
        return Recorded();
    }
};

using Events = std::vector<std::string>;

bool Contains(const Events& events, const std::string& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}
} // namespace

TEST_F(ContactReportTest, ABodysOwnTriggerEnteringAStaticColliderTellsEachSideOnceOfTheOther)
{
    MakeBox("wall", Vector3f(0.0f, 0.0f, 0.0f), false, false);
    MakeBox("mover", Vector3f(0.5f, 0.0f, 0.0f), true, true);
    const Events events = StepAndTake();
    // The exact comparison also fixes the order: the trigger's side hears first, then the collider
    // it met.
    EXPECT_EQ(events, (Events{"OnTriggerEnter:mover:wall", "OnTriggerEnter:wall:mover"}));
    // The pair outlives its enter message, because the manager needs it to recognise the later
    // exit.
    EXPECT_EQ(m_Manager->GetPlainTriggerPairs().size(), 1u);
    EXPECT_TRUE(m_Manager->GetTriggerEvents().empty()) << "buffers are empty after the delivery";
}

TEST_F(ContactReportTest, AChildColliderOfABodyIsToldOnlyWhenItIsATrigger)
{
    struct Case
    {
        bool childIsTrigger;
        Events expected;
    };
    const Case cases[] = {
        // The gate is the trigger: it hears of the child, the body hears of the gate.
        {false, {"OnTriggerEnter:gate:bumper", "OnTriggerEnter:car:gate"}},
        // The child is the trigger: it and its body hear of the gate, and the gate of it.
        {true, {"OnTriggerEnter:bumper:gate", "OnTriggerEnter:gate:bumper", "OnTriggerEnter:car:gate"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.childIsTrigger);
        // The car has a body and a recorder but no collider of its own, so whatever it hears comes
        // through the bumper.
        Orvix::GameObject& car = MakeGameObject("car", {"MeshFilter", "Rigidbody"});
        Get<Rigidbody>(car).SetUseGravity(false);
        car.GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
        Orvix::GameObject& bumper = MakeBox("bumper", Vector3f(0.5f, 0.0f, 0.0f), c.childIsTrigger, false, car.GetTransform());
        Orvix::GameObject& gate = MakeBox("gate", Vector3f(0.0f, 0.0f, 0.0f), !c.childIsTrigger, false);
        Events events = StepAndTake();
        // Sorted on both sides, as this test is about who hears, not in which order.
        std::sort(events.begin(), events.end());
        Events expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(events, expected);
        DestroyObjectChecked(&gate);
        // The child goes before its parent, while its reference is sure to be valid.
        DestroyObjectChecked(&bumper);
        DestroyObjectChecked(&car);
        // Lets the scene step once without the destroyed objects before the next case places new
        // ones at the same spots.
        StepAndTake();
    }
}

TEST_F(ContactReportTest, StayStartsTheStepAfterAStayHandlerIsAddedAndExitEndsThePair)
{
    Orvix::GameObject& gate = MakeBox("gate", Vector3f(0.0f, 0.0f, 0.0f), true, false);
    Orvix::GameObject& mover = MakeBox("mover", Vector3f(0.5f, 0.0f, 0.0f), false, true);
    // A kinematic body is moved by its transform alone, so the overlap lasts until the test ends
    // it.
    Get<Rigidbody>(mover).SetIsKinematic(true);
    EXPECT_TRUE(Contains(StepAndTake(), "OnTriggerEnter:gate:mover"));
    EXPECT_FALSE(Contains(StepAndTake(), "OnTriggerStay:gate:mover")) << "no stay handler yet";
    ASSERT_TRUE(m_Manager->GetStayTriggerPairs().empty());

    SetHandled(gate, kHandlesTriggerStay);
    // Checked before any step: the refresh itself puts the existing pair into the stay set, and
    // the next step can report it.
    EXPECT_EQ(m_Manager->GetStayTriggerPairs().size(), 1u);
    const Events stay = StepAndTake();
    // The gate alone announced the bit, yet the mover is told as well: one interested side is
    // enough for both to hear.
    EXPECT_EQ(stay, (Events{"OnTriggerStay:gate:mover", "OnTriggerStay:mover:gate"}));

    // Ten units away the unit boxes no longer overlap. The step that reports the exit must not
    // send a stay for the same pair too.
    mover.GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    const Events exit = StepAndTake();
    EXPECT_TRUE(Contains(exit, "OnTriggerExit:gate:mover"));
    EXPECT_FALSE(Contains(exit, "OnTriggerStay:gate:mover"));
    EXPECT_TRUE(m_Manager->GetStayTriggerPairs().empty());
    EXPECT_TRUE(m_Manager->GetPlainTriggerPairs().empty());
}

TEST_F(ContactReportTest, AHandlerDisablingALaterRecordsColliderSkipsThatRecord)
{
    Orvix::GameObject& gate = MakeBox("gate", Vector3f(0.0f, 0.0f, 0.0f), true, false);
    Orvix::GameObject& first = MakeBox("first", Vector3f(0.5f, 0.0f, 0.0f), false, true);
    Orvix::GameObject& second = MakeBox("second", Vector3f(-0.5f, 0.0f, 0.0f), false, true);
    int entered = 0;
    RecorderOf(gate).onMessage = [&](MessageRecorder&, const std::string& message, MessageData& data) {
        // The short circuit counts enter messages and nothing else. The first sees 0 and goes on;
        // a second would raise the count to 2 and fail the check below.
        if (message != "OnTriggerEnter" || entered++ > 0)
            return;
        // Take the other mover's collider away: its record comes later.
        Orvix::GameObject& other = NameOfObject(data.GetObject()) == "first" ? second : first;
        Get<BoxCollider>(other).SetEnabled(false);
    };
    const Events events = StepAndTake();
    // One enter at the gate although two boxes overlap it: the later record was dropped when its
    // turn came, because its collider had been disabled by then.
    EXPECT_EQ(entered, 1);
    // rfind with position 0 tests for a prefix, so this counts the enter messages received by the
    // gate, whichever mover came first.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("OnTriggerEnter:gate:", 0) == 0; }),
              1);
}

TEST_F(ContactReportTest, AKinematicBodyAlongALaneEntersOnceAndExitsAfterLeaving)
{
    MakeBox("gate", Vector3f(0.0f, 0.0f, 0.0f), true, false);
    Orvix::GameObject& racer = MakeBox("racer", Vector3f(-3.0f, 0.0f, 0.0f), false, true);
    Get<Rigidbody>(racer).SetIsKinematic(true);
    Events all;
    // 61 steps take the racer from x = -3 to x = 3 in strides of 0.1. Two unit boxes overlap while
    // their centres are less than 1 apart, so the racer spends many steps inside the gate.
    for (int i = 0; i <= 60; ++i)
    {
        // Computed from the step number instead of adding 0.1 each time, which would pile up
        // rounding errors.
        racer.GetTransform()->SetPosition(Vector3f(-3.0f + 0.1f * static_cast<float>(i), 0.0f, 0.0f));
        const Events events = StepAndTake();
        all.insert(all.end(), events.begin(), events.end());
    }
    // The many steps inside add nothing, since no recorder announced the stay bit.
    EXPECT_EQ(all, (Events{"OnTriggerEnter:gate:racer", "OnTriggerEnter:racer:gate", "OnTriggerExit:gate:racer",
                           "OnTriggerExit:racer:gate"}));
}

TEST_F(ContactReportTest, ATriggerDestroyedAfterEnterSendsNoExitAndImmediateDestructionIsRefused)
{
    Orvix::GameObject& gate = MakeBox("gate", Vector3f(0.0f, 0.0f, 0.0f), true, false);
    Orvix::GameObject& mover = MakeBox("mover", Vector3f(0.5f, 0.0f, 0.0f), false, true);
    Get<Rigidbody>(mover).SetIsKinematic(true);
    // The hook tries to destroy the collider while the manager is still delivering records that
    // may refer to it. The call has to be refused with a logged error.
    RecorderOf(gate).onMessage = [&](MessageRecorder&, const std::string& message, MessageData&) {
        if (message == "OnTriggerEnter")
            DestroyObjectChecked(&Get<BoxCollider>(gate));
    };
    LogCapture log;
    EXPECT_TRUE(Contains(StepAndTake(), "OnTriggerEnter:gate:mover"));
    EXPECT_EQ(log.Count("Destroying components immediately is not permitted"), 1);
    ASSERT_NE(gate.QueryComponentExactClassID(BoxCollider::kClassID), nullptr) << "refused";
    // Zero means destruction is permitted. If the delivery left the value raised, the destroy
    // below would be refused as well.
    EXPECT_EQ(IsImmediateDestructionDisallowed(), 0) << "allowed again after the delivery";

    // What the deferred destroy does once the delivery is over.
    RecorderOf(gate).onMessage = nullptr;
    DestroyObjectChecked(&Get<BoxCollider>(gate));
    // Neither side hears an exit, and the pair is dropped from the set all the same.
    const Events after = StepAndTake();
    EXPECT_TRUE(after.empty()) << (after.empty() ? "" : after[0]);
    EXPECT_TRUE(m_Manager->GetPlainTriggerPairs().empty());
}

TEST_F(ContactReportTest, ABodyLandingOnStaticGroundIsToldAtTheBodyAndTheGroundAtItsCollider)
{
    Orvix::GameObject& ground = MakeBox("ground", Vector3f(0.0f, 0.0f, 0.0f), false, false);
    Orvix::GameObject& crate = MakeBox("crate", Vector3f(0.0f, 1.2f, 0.0f), false, true);
    // MakeBox turned gravity off, and here the crate has to fall. Its underside starts at 0.7 and
    // the ground's top is at 0.5, so it drops 0.2, which takes about ten of the fifty steps
    // allowed.
    Get<Rigidbody>(crate).SetUseGravity(true);
    SetHandled(ground, kHandlesCollisionEnter);
    SetHandled(crate, kHandlesCollisionEnter);
    Events entered;
    for (int i = 0; i < 50 && entered.empty(); ++i)
        for (const std::string& e : StepAndTake())
            if (e.rfind("OnCollisionEnter", 0) == 0)
                entered.push_back(e);
    // Two messages from the same step, one for each side; the loop stops after the first step that
    // brings any.
    ASSERT_EQ(entered.size(), 2u);
    // Side order follows the library's pair; each side hears once.
    std::sort(entered.begin(), entered.end());
    EXPECT_TRUE(entered[0].rfind("OnCollisionEnter:crate:side", 0) == 0);
    EXPECT_TRUE(entered[1].rfind("OnCollisionEnter:ground:side", 0) == 0);
    // StepAndTake does not clear these views, so a total of two shows that no other collision
    // message arrived during the whole fall.
    ASSERT_EQ(s_Collisions.size(), 2u);
    const CollisionContactPair& first = s_Collisions[0];
    EXPECT_GT(first.contactCount, 0u);
    // Finds out which slot the library gave the crate, so the checks hold for either order.
    const int crateSide = NameOfObject(first.colliders[0]) == "crate" ? 0 : 1;
    EXPECT_EQ(first.rigidbodies[crateSide], &Get<Rigidbody>(crate));
    // The ground has a collider but no Rigidbody, so its slot stays null.
    EXPECT_EQ(first.rigidbodies[1 - crateSide], nullptr);
}

TEST_F(ContactReportTest, FoundAndPersistsReachBothSidesInOrderAndPointsStopAtSixteen)
{
    Orvix::GameObject& a = MakeBox("a", Vector3f(0.0f, 0.0f, 0.0f), false, true);
    Orvix::GameObject& b = MakeBox("b", Vector3f(5.0f, 0.0f, 0.0f), false, false);
    Collider& colliderA = Get<BoxCollider>(a);
    Collider& colliderB = Get<BoxCollider>(b);

    // The layer's own point records, as a step would hand them over.
    physx::impl::ContactPointRecord points[20];
    // Point i lies at x = i, which makes it recognisable later, and each carries an impulse of 0.5
    // along Y. Twenty points are four more than a record keeps.
    for (int i = 0; i < 20; ++i)
        points[i] = physx::impl::ContactPointRecord{physx::PxVec3(static_cast<float>(i), 0.0f, 0.0f), -0.01f,
                                                    physx::PxVec3(0.0f, 1.0f, 0.0f), physx::PxVec3(0.0f, 0.5f, 0.0f)};
    physx::PxContactPairHeader header;
    header.actors[0] = colliderA.GetShape()->getActor();
    header.actors[1] = colliderB.GetShape()->getActor();
    physx::PxContactPair pair;
    pair.shapes[0] = colliderA.GetShape();
    pair.shapes[1] = colliderB.GetShape();
    // The library declares the contact stream as raw bytes, so the records are passed as a byte
    // pointer together with their count.
    pair.contactStream = reinterpret_cast<const physx::PxU8*>(points);
    pair.contactCount = 20;
    // Says that the points carry impulses.
    pair.flags = physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    // Found and persists in one callback: a single record then has to produce both the enter and
    // the stay messages.
    pair.events = physx::PxPairFlags(physx::PxPairFlag::eNOTIFY_TOUCH_FOUND) |
                  physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    // The callback just stores the record; nobody is told until ProcessSimulationEvents runs.
    m_Manager->onContact(header, &pair, 1);
    ASSERT_EQ(m_Manager->GetCollisionEvents().size(), 1u);
    const PhysicsCollisionRecord& record = m_Manager->GetCollisionEvents()[0];
    EXPECT_EQ(record.pointCount, 16);
    // 16 * 0.5 = 8. Summing all twenty points would have given 10, so the impulse covers the kept
    // points alone.
    EXPECT_EQ(record.impulse, Vector3f(0.0f, 8.0f, 0.0f)) << "the sum of the sixteen points' impulses";
    EXPECT_EQ(record.bodies[0], &Get<Rigidbody>(a));
    EXPECT_EQ(record.bodies[1], nullptr);

    m_Manager->ProcessSimulationEvents();
    // Both sides hear the enter before either hears the stay, and within each message side 0 comes
    // first.
    EXPECT_EQ(Recorded(), (Events{"OnCollisionEnter:a:side0", "OnCollisionEnter:b:side1", "OnCollisionStay:a:side0",
                                  "OnCollisionStay:b:side1"}));
    ASSERT_EQ(s_Collisions.size(), 4u);
    EXPECT_EQ(s_Collisions[0].contactCount, 16u);
    // Side 1's view: the same record with the receiver flag set, points as
    // the library reported them (the script form turns the normals).
    const CollisionContactPair& side1 = s_Collisions[1];
    EXPECT_TRUE(side1.receiverIsSecond);
    EXPECT_EQ(side1.colliders[0], &colliderA);
    EXPECT_EQ(side1.colliders[1], &colliderB);
    EXPECT_EQ(side1.impulse, Vector3f(0.0f, 8.0f, 0.0f));
    ASSERT_EQ(s_CollisionContacts[1].size(), 16u);
    // Index 15 is the last point kept, and its x of 15 shows that the first sixteen were taken in
    // order.
    EXPECT_EQ(s_CollisionContacts[1][15].point, Vector3f(15.0f, 0.0f, 0.0f));
    EXPECT_EQ(s_CollisionContacts[1][15].normal, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(s_CollisionContacts[1][15].colliders[0], &colliderA);
    EXPECT_TRUE(m_Manager->GetCollisionEvents().empty());
}

TEST_F(ContactReportTest, RemovedShapesAndDeletedActorsAreNotRecorded)
{
    Orvix::GameObject& a = MakeBox("a", Vector3f(0.0f, 0.0f, 0.0f), false, true);
    Orvix::GameObject& b = MakeBox("b", Vector3f(5.0f, 0.0f, 0.0f), true, false);
    physx::PxShape* shapeA = Get<BoxCollider>(a).GetShape();
    physx::PxShape* shapeB = Get<BoxCollider>(b).GetShape();

    physx::PxContactPairHeader header;
    header.actors[0] = shapeA->getActor();
    header.actors[1] = shapeB->getActor();
    header.flags = physx::PxContactPairHeaderFlag::eDELETED_ACTOR_1;
    physx::PxContactPair pair;
    pair.shapes[0] = shapeA;
    pair.shapes[1] = shapeB;
    pair.events = physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
    m_Manager->onContact(header, &pair, 1);
    // Resets the header flags, so the second call tests the removed shape alone and not the
    // deleted actor again.
    header.flags = physx::PxContactPairHeaderFlags();
    pair.flags = physx::PxContactPairFlag::eREMOVED_SHAPE_0;
    m_Manager->onContact(header, &pair, 1);
    EXPECT_TRUE(m_Manager->GetCollisionEvents().empty());

    // A removed trigger shape ends the pair without an exit message.
    physx::PxTriggerPair trigger;
    trigger.triggerShape = shapeB;
    trigger.otherShape = shapeA;
    // Starts an ordinary pair first, so that there is one to end. Its enter messages are thrown
    // away below, before the removal is reported.
    m_Manager->onTrigger(&trigger, 1);
    m_Manager->ProcessSimulationEvents();
    ASSERT_EQ(m_Manager->GetPlainTriggerPairs().size(), 1u);
    trigger.status = physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
    // Touch lost together with a removed shape: the pair has to leave the set, but there must be
    // no exit message about a collider that is gone.
    trigger.flags = physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
    Recorded().clear();
    m_Manager->onTrigger(&trigger, 1);
    m_Manager->ProcessSimulationEvents();
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(m_Manager->GetPlainTriggerPairs().empty());
}

TEST_F(ContactReportTest, ADestroyedBodyTakesTheTriggerPairsOfItsCollidersWithIt)
{
    MakeBox("gate", Vector3f(0.0f, 0.0f, 0.0f), true, false);
    // This car has no collider; the bumper made below as its child has no body and therefore
    // belongs to the car's.
    Orvix::GameObject& car = MakeGameObject("car", {"Rigidbody"});
    Get<Rigidbody>(car).SetUseGravity(false);
    car.GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    MakeBox("bumper", Vector3f(0.5f, 0.0f, 0.0f), false, false, car.GetTransform());
    StepAndTake();
    ASSERT_EQ(m_Manager->GetPlainTriggerPairs().size(), 1u);
    // The body goes; its child collider moves to a static actor of its own.
    DestroyObjectChecked(&Get<Rigidbody>(car));
    // Checked without another step, so destroying the body must itself remove the pairs of the
    // colliders it carried.
    EXPECT_TRUE(m_Manager->GetPlainTriggerPairs().empty());
}
