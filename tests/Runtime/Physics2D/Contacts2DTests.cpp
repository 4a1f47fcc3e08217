// Which 2D fixtures meet and the enter, stay and exit messages of 2D
// collisions and triggers, driven through the library's real simulation:
// the pair states between reports, layers, targets on one GameObject,
// sleeping pairs, colliders disabled from a callback or while touching.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tests/Support/EngineClasses.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact_manager.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
constexpr float kContactStep = 0.02f;

// Class 33 in these tests: records the 2D physics messages reaching its
// GameObject as "<message>:<receiver>:<other collider's GameObject>".
class Contact2DRecorder : public Orvix::Component
{
public:
    static constexpr int kClassID = 33;
    Contact2DRecorder(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

struct Contact2DEvents
{
    std::vector<std::string> events;
    std::vector<Collision2DRecord> records;
    std::function<void(const std::string& message, Contact2DRecorder& receiver, MessageData& data)> onMessage;
};

Contact2DEvents& Recorded2D()
{
    static Contact2DEvents events;
    return events;
}

std::string GameObjectName2D(const Object* object)
{
    const Orvix::GameObject* gameObject =
        object != nullptr ? static_cast<const Orvix::Component*>(object)->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetName() : "(none)";
}

void Record2DMessage(Object* receiver, int messageIndex, MessageData& data)
{
    auto& recorder = *static_cast<Contact2DRecorder*>(receiver);
    const std::string message = GetMessageDispatchTable()->GetMessageName(messageIndex);
    std::string event = message + ":" + GameObjectName2D(&recorder) + ":";
    if (data.type == kMessageParameterCollision2D)
    {
        const auto& record = *static_cast<const Collision2DRecord*>(data.GetPointer());
        event += GameObjectName2D(record.fromA != 0 ? record.colliderB : record.colliderA);
        Recorded2D().records.push_back(record);
    }
    else
    {
        event += GameObjectName2D(data.GetObject());
    }
    Recorded2D().events.push_back(event);
    if (Recorded2D().onMessage)
        Recorded2D().onMessage(message, recorder, data);
}

Object* CreateContact2DRecorder(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Contact2DRecorder>(label, mode);
}

void RegisterContact2DRecorder()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(Contact2DRecorder::kClassID, Orvix::Component::kClassID, "MeshFilter",
                      sizeof(Contact2DRecorder), &CreateContact2DRecorder, false);
}

void PostInitContact2DRecorder()
{
    const EngineMessageInfo* messages[] = {
        &kMessageOnCollisionEnter2D, &kMessageOnCollisionExit2D, &kMessageOnCollisionStay2D,
        &kMessageOnTriggerEnter2D,   &kMessageOnTriggerExit2D,   &kMessageOnTriggerStay2D,
    };
    for (const EngineMessageInfo* message : messages)
        MessageDispatchTable::RegisterNativeHandler(Contact2DRecorder::kClassID, *message, &Record2DMessage,
                                                    message->parameterKind);
}

const EngineClassRegistration s_Contact2DRecorder(Contact2DRecorder::kClassID, &RegisterContact2DRecorder,
                                                  &PostInitContact2DRecorder, nullptr, nullptr);

using Events2D = std::vector<std::string>;

// Which collider is A follows the library's fixture order: compare as sets.
Events2D Sorted2D(Events2D events)
{
    std::sort(events.begin(), events.end());
    return events;
}

class Contacts2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        CreatePhysics2DModule();
        m_Settings = static_cast<Physics2DSettings*>(Object::CreateByClassID(
            Physics2DSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        m_Settings->m_Gravity = Vector2f(0.0f, 0.0f);
        SetGlobalManager(kManagerPhysics2DSettings, m_Settings);
        m_Settings->OnAfterLoad(0);
        ASSERT_NE(GetPhysics2DWorld(), nullptr);
        Recorded2D() = Contact2DEvents();
    }
    void TearDown() override
    {
        Recorded2D() = Contact2DEvents();
        StopEngineObjectsForTest();
        DestroyPhysics2DModule();
    }

    // A recorder and a unit box at x; with a body (kinematic or dynamic)
    // when asked. The box sits on a child GameObject "<name>.box" when
    // childCollider is set.
    static Orvix::GameObject& MakeBox(const char* name, float x, int body, bool trigger = false,
                                      bool childCollider = false, float y = 0.0f)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        gameObject->GetTransform()->SetPosition(Vector3f(x, y, 0.0f));
        AddComponentByName(*gameObject, "MeshFilter", nullptr);
        if (body != kNoBody)
        {
            AddComponentByName(*gameObject, "Rigidbody2D", nullptr);
            Get<Rigidbody2D>(*gameObject).SetIsKinematic(body == kKinematic);
        }
        Orvix::GameObject* holder = gameObject;
        if (childCollider)
        {
            const std::string childName = std::string(name) + ".box";
            holder = CreateGameObjectWithComponents(childName.c_str(), {"Transform"});
            holder->GetTransform()->SetParent(gameObject->GetTransform());
            holder->GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
            AddComponentByName(*holder, "MeshFilter", nullptr);
        }
        AddComponentByName(*holder, "BoxCollider2D", nullptr);
        Get<BoxCollider2D>(*holder).SetIsTrigger(trigger);
        return *gameObject;
    }
    template <class T> static T& Get(Orvix::GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentDerivedFrom(T::kClassID));
    }
    static Events2D StepAndTake()
    {
        Recorded2D().events.clear();
        Recorded2D().records.clear();
        GetPhysics2DManager()->StepWorld(kContactStep);
        return Recorded2D().events;
    }
    static CollisionListener2D& Listener() { return ContactFilter2D::Get()->GetListener(); }

    static constexpr int kNoBody = 0;
    static constexpr int kDynamic = 1;
    static constexpr int kKinematic = 2;
    Physics2DSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(Contacts2DTest, EnterStayExitReachBothSidesOnceAndTheRecordSeesTheOtherSide)
{
    // Body and collider on one GameObject: each message arrives once there.
    Orvix::GameObject& mover = MakeBox("mover", 0.5f, kDynamic);
    MakeBox("wall", 0.0f, kNoBody);
    const Events2D enter = StepAndTake();
    EXPECT_EQ(enter.size(), 2u);
    EXPECT_EQ(std::count(enter.begin(), enter.end(), "OnCollisionEnter2D:mover:wall"), 1);
    EXPECT_EQ(std::count(enter.begin(), enter.end(), "OnCollisionEnter2D:wall:mover"), 1);
    ASSERT_EQ(Recorded2D().records.size(), 2u);
    for (const Collision2DRecord& record : Recorded2D().records)
    {
        EXPECT_EQ(record.touchCount, 1);
        EXPECT_EQ(record.trigger, 0);
        EXPECT_EQ(record.enabled, 1);
        // The rigid body of the mover is on the side that has one.
        EXPECT_EQ(record.rigidbodyA != nullptr, record.colliderA->GetGameObjectPtr() == &mover);
    }

    const Events2D stay = StepAndTake();
    EXPECT_EQ(stay.size(), 2u);
    EXPECT_EQ(std::count(stay.begin(), stay.end(), "OnCollisionStay2D:mover:wall"), 1);

    // Far away: the step's own collide pass leaves the old contact alone, so
    // the pair still stays; the pass after the report ends it, and the next
    // step sends an exit to both sides, then nothing.
    Get<Rigidbody2D>(mover).GetBody()->SetTransform(b2Vec2(50.0f, 0.0f), 0.0f);
    const Events2D moved = StepAndTake();
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "OnCollisionStay2D:mover:wall"), 1);
    const Events2D exit = StepAndTake();
    EXPECT_EQ(exit.size(), 2u);
    EXPECT_EQ(std::count(exit.begin(), exit.end(), "OnCollisionExit2D:wall:mover"), 1);
    EXPECT_TRUE(StepAndTake().empty());
    EXPECT_EQ(Listener().GetPairCount(), 0u);
}

TEST_F(Contacts2DTest, PairsThatComeAndGoBetweenReports)
{
    Orvix::GameObject& mover = MakeBox("mover", 0.5f, kDynamic);
    Orvix::GameObject& wall = MakeBox("wall", 0.0f, kNoBody);
    b2Body* body = Get<Rigidbody2D>(mover).GetBody();
    b2World& world = *GetPhysics2DWorld();
    const auto touch = [&](float x) {
        body->SetTransform(b2Vec2(x, 0.0f), 0.0f);
        const_cast<b2ContactManager&>(world.GetContactManager()).FindNewContacts();
        world.UpdateContacts();
    };

    // Began and ended before any report: removed, nothing sent.
    touch(0.5f);
    ASSERT_NE(Listener().FindPair(Get<BoxCollider2D>(mover), Get<BoxCollider2D>(wall)), nullptr);
    touch(50.0f);
    EXPECT_EQ(Listener().GetPairCount(), 0u);
    Recorded2D().events.clear();
    Listener().ReportContacts();
    EXPECT_TRUE(Recorded2D().events.empty());

    // Reported once, then an exit and a new begin before the next report:
    // enter again, no exit.
    touch(0.5f);
    Listener().ReportContacts();
    touch(50.0f);
    EXPECT_EQ(Listener().FindPair(Get<BoxCollider2D>(mover), Get<BoxCollider2D>(wall))->state,
              Collision2DRecord::kExit);
    touch(0.5f);
    Recorded2D().events.clear();
    Listener().ReportContacts();
    EXPECT_EQ(Sorted2D(Recorded2D().events),
              (Events2D{"OnCollisionEnter2D:mover:wall", "OnCollisionEnter2D:wall:mover"}));
}

TEST_F(Contacts2DTest, TriggersSolidKinematicPairsAndTheLayerMatrix)
{
    // A trigger hands each side the other's collider.
    MakeBox("sensor", 0.0f, kDynamic, true);
    MakeBox("post", 0.5f, kNoBody);
    EXPECT_EQ(Sorted2D(StepAndTake()),
              (Events2D{"OnTriggerEnter2D:post:sensor", "OnTriggerEnter2D:sensor:post"}));
    EXPECT_EQ(Sorted2D(StepAndTake()), (Events2D{"OnTriggerStay2D:post:sensor", "OnTriggerStay2D:sensor:post"}));

    // Two solid kinematic boxes never touch.
    MakeBox("kinematicA", 20.0f, kKinematic);
    MakeBox("kinematicB", 20.5f, kKinematic);
    for (const std::string& event : StepAndTake())
        EXPECT_EQ(event.find("kinematic"), std::string::npos) << event;

    // A trigger on a kinematic body meets static and kinematic colliders.
    MakeBox("moving sensor", 60.0f, kKinematic, true);
    MakeBox("static post", 60.5f, kNoBody);
    MakeBox("moving post", 59.5f, kKinematic);
    const Events2D met = StepAndTake();
    EXPECT_EQ(std::count(met.begin(), met.end(), "OnTriggerEnter2D:moving sensor:static post"), 1);
    EXPECT_EQ(std::count(met.begin(), met.end(), "OnTriggerEnter2D:moving sensor:moving post"), 1);
    EXPECT_EQ(std::count(met.begin(), met.end(), "OnTriggerEnter2D:static post:moving sensor"), 1);

    // Layers 8 and 9 kept apart: no contact; joined, they touch; apart
    // again, the layer change re-filters the touching pair into an exit.
    m_Settings->m_LayerCollisionMatrix[8] &= ~(1u << 9);
    m_Settings->m_LayerCollisionMatrix[9] &= ~(1u << 8);
    Orvix::GameObject& left = MakeBox("left", 40.0f, kDynamic);
    Orvix::GameObject& right = MakeBox("right", 40.5f, kNoBody);
    left.SetLayer(8);
    right.SetLayer(9);
    for (const std::string& event : StepAndTake())
        EXPECT_EQ(event.find("left"), std::string::npos) << event;
    right.SetLayer(10);
    // The new pair is found in this step and touches in its post-step pass.
    StepAndTake();
    const Events2D joined = StepAndTake();
    EXPECT_EQ(std::count(joined.begin(), joined.end(), "OnCollisionEnter2D:left:right"), 1);
    right.SetLayer(9);
    const Events2D apart = StepAndTake();
    EXPECT_EQ(std::count(apart.begin(), apart.end(), "OnCollisionExit2D:left:right"), 1);
    EXPECT_EQ(std::count(apart.begin(), apart.end(), "OnCollisionExit2D:right:left"), 1);
}

TEST_F(Contacts2DTest, SleepingPairsSendNoStaysButStillEnterAndExit)
{
    m_Settings->m_Gravity = Vector2f(0.0f, -9.81f);
    m_Settings->OnAfterLoad(0);
    Orvix::GameObject& lower = MakeBox("lower", 0.0f, kDynamic);
    MakeBox("upper", 0.0f, kDynamic, false, false, 0.99f);
    MakeBox("floor", 0.0f, kNoBody, false, false, -1.0f);
    const Events2D first = StepAndTake();
    EXPECT_EQ(std::count(first.begin(), first.end(), "OnCollisionEnter2D:upper:lower"), 1);
    int steps = 0;
    while (!Get<Rigidbody2D>(lower).IsSleeping() && steps < 500)
    {
        StepAndTake();
        ++steps;
    }
    ASSERT_TRUE(Get<Rigidbody2D>(lower).IsSleeping());
    // Both bodies asleep: the body pair is quiet, the floor pairs (one
    // side without a body) still stay.
    const Events2D asleep = StepAndTake();
    EXPECT_EQ(std::count(asleep.begin(), asleep.end(), "OnCollisionStay2D:upper:lower"), 0);
    EXPECT_EQ(std::count(asleep.begin(), asleep.end(), "OnCollisionStay2D:lower:floor"), 1);

    // Pulled apart: the exit still comes.
    Get<Rigidbody2D>(lower).GetBody()->SetTransform(b2Vec2(30.0f, 0.0f), 0.0f);
    Get<Rigidbody2D>(lower).GetBody()->SetAwake(true);
    // The step after the move still has the old contact; the exit comes with
    // the next one.
    const Events2D moved = StepAndTake();
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "OnCollisionExit2D:upper:lower"), 0);
    const Events2D apart = StepAndTake();
    EXPECT_EQ(std::count(apart.begin(), apart.end(), "OnCollisionExit2D:upper:lower"), 1);
}

TEST_F(Contacts2DTest, ACallbackThatDisablesAColliderStopsTheRecordOnlyWhenChangesStopCallbacks)
{
    for (const bool stops : {true, false})
    {
        SCOPED_TRACE(stops);
        m_Settings->m_ChangeStopsCallbacks = stops;
        const float x = stops ? 0.0f : 30.0f;
        MakeBox(stops ? "a" : "c", x, kDynamic, false, true);
        MakeBox(stops ? "b" : "d", x + 0.5f, kDynamic, false, true);
        // The first delivery is to rigid body A: it disables collider A.
        Recorded2D().onMessage = [](const std::string& message, Contact2DRecorder&, MessageData& data) {
            if (message != "OnCollisionEnter2D" || Recorded2D().records.size() != 1)
                return;
            auto* record = static_cast<Collision2DRecord*>(data.GetPointer());
            record->colliderA->SetEnabled(false);
        };
        const Events2D events = StepAndTake();
        Recorded2D().onMessage = nullptr;
        EXPECT_EQ(events.size(), stops ? 1u : 4u);
        ASSERT_FALSE(Recorded2D().records.empty());
        EXPECT_EQ(Recorded2D().records.front().fromA, 1);
        // The disabled collider's pair goes without an exit.
        EXPECT_TRUE(StepAndTake().empty());
        EXPECT_EQ(Listener().GetPairCount(), 0u);
    }
}

TEST_F(Contacts2DTest, ColliderDisabledOrDeactivatedWhileTouchingSendsNoExit)
{
    Orvix::GameObject& first = MakeBox("first", 0.0f, kDynamic);
    MakeBox("firstWall", 0.5f, kNoBody);
    Orvix::GameObject& second = MakeBox("second", 20.0f, kDynamic, false, true);
    MakeBox("secondWall", 20.5f, kNoBody);
    // The child collider's pair reaches the body's GameObject and the child.
    EXPECT_EQ(StepAndTake().size(), 5u);
    EXPECT_EQ(Listener().GetPairCount(), 2u);

    Get<BoxCollider2D>(first).SetEnabled(false);
    second.GetTransform()->GetChild(0).GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(Listener().GetPairCount(), 1u); // the deactivated one is forgotten at once
    EXPECT_TRUE(StepAndTake().empty());
    EXPECT_EQ(Listener().GetPairCount(), 0u);

    // Back on: a fresh enter.
    Get<BoxCollider2D>(first).SetEnabled(true);
    const Events2D again = StepAndTake();
    EXPECT_EQ(std::count(again.begin(), again.end(), "OnCollisionEnter2D:first:firstWall"), 1);
}

TEST_F(Contacts2DTest, AShapeChangeKeepsATouchingPairAndOneThatNoLongerTouchesExits)
{
    MakeBox("mover", 0.9f, kDynamic, true);
    Orvix::GameObject& wall = MakeBox("wall", 0.0f, kNoBody);
    EXPECT_EQ(Sorted2D(StepAndTake()), (Events2D{"OnTriggerEnter2D:mover:wall", "OnTriggerEnter2D:wall:mover"}));

    // Re-created fixtures that still touch: the pair carries on as a stay.
    Get<BoxCollider2D>(wall).SetSize(Vector2f(1.2f, 1.2f));
    EXPECT_EQ(Sorted2D(StepAndTake()), (Events2D{"OnTriggerStay2D:mover:wall", "OnTriggerStay2D:wall:mover"}));

    // Re-created fixtures that no longer touch: an exit, then nothing.
    Get<BoxCollider2D>(wall).SetSize(Vector2f(0.2f, 0.2f));
    EXPECT_EQ(Sorted2D(StepAndTake()), (Events2D{"OnTriggerExit2D:mover:wall", "OnTriggerExit2D:wall:mover"}));
    EXPECT_TRUE(StepAndTake().empty());
    EXPECT_EQ(Listener().GetPairCount(), 0u);
}
