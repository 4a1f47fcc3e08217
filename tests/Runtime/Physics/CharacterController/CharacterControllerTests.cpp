// The character controller on GameObjects: what its settings give the
// physics library, the settings' reports, moves on real geometry with their
// flags, filters and hit delivery, Transform changes, root motion, and its
// stored form against hand-written records.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Class 33 here: hears "OnControllerColliderHit" and runs the test's action.
class ControllerHitRecorder : public Orvix::Component
{
public:
    // The ID is registered below under the name "MeshFilter", which is how MakePlayer can add this
    // class with AddComponentByName.
    static constexpr int kClassID = 33;
    ControllerHitRecorder(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

struct ControllerHitLog
{
    int deliveries = 0;
    std::function<void()> action;
};
// One log serves the whole process because the handler is a plain function with no test object to
// reach. It outlives each test, so its contents have to be cleared between uses.
ControllerHitLog& HitLog()
{
    static ControllerHitLog log;
    return log;
}

void RecordControllerHit(Object*, int, MessageData&)
{
    // Counted before the action runs, so deliveries caused by a move inside the action add to the
    // same total in the order they arrive.
    ++HitLog().deliveries;
    if (HitLog().action)
        HitLog().action();
}

Object* CreateControllerHitRecorder(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<ControllerHitRecorder>(label, mode);
}

void RegisterControllerHitRecorder()
{
    // The base class has to be known first, because the registration on the next line names it as
    // the parent.
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(ControllerHitRecorder::kClassID, Orvix::Component::kClassID, "MeshFilter",
                      sizeof(ControllerHitRecorder), &CreateControllerHitRecorder, false);
}

void PostInitControllerHitRecorder()
{
    // The handler is tied to the class ID, not to an instance. A GameObject therefore handles the
    // hit message once it carries this component, which is what the recordsHits choice in
    // MakePlayer switches.
    MessageDispatchTable::RegisterNativeHandler(ControllerHitRecorder::kClassID, kMessageOnControllerColliderHit,
                                                &RecordControllerHit,
                                                kMessageOnControllerColliderHit.parameterKind);
}

// Constructed during static initialisation, so both functions are handed over before a test starts
// the engine's classes.
const EngineClassRegistration s_ControllerHitRecorder(ControllerHitRecorder::kClassID,
                                                      &RegisterControllerHitRecorder,
                                                      &PostInitControllerHitRecorder, nullptr, nullptr);

// Unit scale, height 2 and radius 0.3 stand with the centre this high.
constexpr float kStandingY = 1.0f + 0.08f;

class CharacterControllerTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // Drops the count and also the last action. Actions capture locals of their test by
        // reference, so one left over would run on variables that no longer exist.
        HitLog() = {};
        Orvix::GameObject& ground = MakeGameObject("ground", {"BoxCollider"});
        Get<BoxCollider>(ground).SetSize(Vector3f(100.0f, 1.0f, 100.0f));
        // The box is 1 high, so a centre at -0.5 puts its top at y = 0. kStandingY is measured
        // from there: half the height of 2, plus the 0.08 skin.
        ground.GetTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    }

    // A player standing just above the ground at x, with a hit recorder
    // when asked; radius 0.3 (a new controller without a renderer takes
    // 0.5).
    Orvix::GameObject& MakePlayer(float x, bool recordsHits = true)
    {
        Orvix::GameObject& player = MakeGameObject("player", {});
        if (recordsHits)
            AddComponentByName(player, "MeshFilter", nullptr);
        // Starts at y = 1.09, which is 0.01 above the resting height. A sideways move from here
        // touches no ground, while a small downward one does.
        player.GetTransform()->SetPosition(Vector3f(x, kStandingY + 0.01f, 0.0f));
        AddComponentByName(player, "CharacterController", nullptr);
        Get<CharacterController>(player).SetRadius(0.3f);
        return player;
    }
    static CharacterController& ControllerOf(Orvix::GameObject& gameObject)
    {
        return Get<CharacterController>(gameObject);
    }
    static Vector3f PositionOf(Orvix::GameObject& gameObject) { return gameObject.GetTransform()->GetPosition(); }
};

// The version-1 record: the same fields.
struct CharacterControllerV1Layout
{
    InstanceID gameObject = kInstanceIDNone;
    PhysicMaterialReference material;
    bool trigger = false, enabled = false;
    float height = 0.0f, radius = 0.0f, slopeLimit = 0.0f, stepOffset = 0.0f, skinWidth = 0.0f, minMove = 0.0f;
    Vector3f center;

    // Wraps the plain ID so that the tree node carries the reference type's name. It holds a
    // reference, so a transfer through the temporary wrapper reaches the layout's own gameObject
    // field.
    struct GameObjectReference
    {
        InstanceID& id;
        static const char* GetTypeString() { return "PPtr<GameObject>"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(id); }
    };
    static const char* GetTypeString() { return "CharacterController"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes into the generated tree. A converting read finds 1 there, while the
        // component's own tree says 2, and that difference selects the upgrade.
        transfer.SetVersion(1);
        GameObjectReference reference{gameObject};
        transfer.Transfer(reference, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        // The two flags take one byte each, and the padding fills them up to four so that the
        // floats start aligned. With six floats and one vector that makes 4 + 24 + 12 = 40 bytes
        // of the 64-byte record, leaving 24 for the two references.
        transfer.Align();
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(slopeLimit, "m_SlopeLimit");
        transfer.Transfer(stepOffset, "m_StepOffset");
        transfer.Transfer(skinWidth, "m_SkinWidth");
        transfer.Transfer(minMove, "m_MinMoveDistance");
        transfer.Transfer(center, "m_Center");
    }
};
} // namespace

TEST_F(CharacterControllerTest, TheSettingsReachTheLibraryScaledAndTheShapeCarriesTheCollider)
{
    struct Case
    {
        const char* name;
        float height, radius;
        Vector3f scale;
        float libraryRadius, libraryHeight;
    };
    // The radius is scaled by the larger of x and z: 0.3 x 3 = 0.9. The library's height is the
    // part between the two end spheres, so it is the scaled height less twice that radius: 2 - 0.6
    // = 1.4, and 2 - 1.8 = 0.2. For the short capsule 0.4 - 0.6 is negative, and the tiny positive
    // height takes its place.
    const Case cases[] = {
        {"unit scale", 2.0f, 0.3f, Vector3f(1.0f, 1.0f, 1.0f), 0.3f, 1.4f},
        {"shorter than wide", 0.4f, 0.3f, Vector3f(1.0f, 1.0f, 1.0f), 0.3f, 0.00001f},
        {"wider by z", 2.0f, 0.3f, Vector3f(2.0f, 1.0f, 3.0f), 0.9f, 0.2f},
    };
    for (const Case& c : cases)
    {
        Orvix::GameObject& player = MakePlayer(0.0f);
        player.GetTransform()->SetLocalScale(c.scale);
        CharacterController& controller = ControllerOf(player);
        controller.SetHeight(c.height);
        controller.SetRadius(c.radius);
        controller.Create(nullptr);
        physx::PxCapsuleController* library = controller.GetController();
        ASSERT_NE(library, nullptr) << c.name;
        EXPECT_NEAR(library->getRadius(), c.libraryRadius, 1e-6f) << c.name;
        EXPECT_NEAR(library->getHeight(), c.libraryHeight, 1e-6f) << c.name;
    }

    Orvix::GameObject& player = MakePlayer(0.0f);
    player.SetLayer(5);
    CharacterController& controller = ControllerOf(player);
    controller.Create(nullptr);
    physx::PxCapsuleController* library = controller.GetController();
    ASSERT_NE(library, nullptr);
    // The library takes the cosine of the limit, not the angle; the 45 degrees of a new controller
    // become about 0.7071.
    EXPECT_NEAR(library->getSlopeLimit(), std::cos(0.25f * 3.14159265f), 1e-6f);
    EXPECT_EQ(library->getContactOffset(), 0.08f);
    EXPECT_EQ(library->getStepOffset(), 0.3f);
    // This pointer, and the same one on the shape, lead from a library object in a callback back
    // to the component.
    EXPECT_EQ(library->getUserData(), &controller);
    EXPECT_EQ(library->getClimbingMode(), physx::PxCapsuleClimbingMode::eCONSTRAINED);
    physx::PxShape* shape = controller.GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->userData, &controller);
    EXPECT_EQ(controller.GetContactFilter().GetOwnShape(), shape);
    // The filter data has four 32-bit words: the layer first, then the low half of the component's
    // address, a zero and the high half. An address of 0x00007F1234567890 gives 0x34567890 in the
    // second word and 0x00007F12 in the fourth.
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(&controller);
    EXPECT_EQ(shape->getQueryFilterData(), physx::PxFilterData(5, std::uint32_t(address), 0, std::uint32_t(address >> 32)));
    EXPECT_EQ(controller.GetAttachedRigidbody(), nullptr);
    const AABB bounds = controller.GetBounds();
    // The bounds include the round ends: half of 1.4 plus the radius 0.3 gives 1.0 upwards.
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.3f, 1.0f, 0.3f));

    // Past 90 degrees creates silently with a limit of 0 (the check only
    // runs when creation fails).
    LogCapture log;
    controller.SetSlopeLimit(100.0f);
    controller.Create(nullptr);
    ASSERT_NE(controller.GetController(), nullptr);
    // The cosine of 100 degrees is about -0.17, so the 0 shows that the value is clamped before
    // the library gets it.
    EXPECT_EQ(controller.GetController()->getSlopeLimit(), 0.0f);
    EXPECT_TRUE(log.Messages().empty());

    // A new radius reaches the living controller without another Create. The height between the
    // spheres has to follow, 2 - 2 x 0.5 = 1, or the capsule would grow taller.
    controller.SetRadius(0.5f);
    EXPECT_NEAR(controller.GetController()->getRadius(), 0.5f, 1e-6f);
    EXPECT_NEAR(controller.GetController()->getHeight(), 1.0f, 1e-6f);
}

TEST_F(CharacterControllerTest, InvalidSettingsAreReportedInOrderAndLeaveNoController)
{
    struct Case
    {
        const char* name;
        float slopeLimit, stepOffset, skinWidth;
        std::vector<std::string> messages;
        bool created;
        float slopeAfter;
    };
    // The height meant here is the library's, without the round ends. For the last case the limit
    // is 1.4 + 2 x 0.3 = 2.0, and a step of 2.5 exceeds it.
    const std::string kStepText = "Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2";
    // The messages stand in the order they must be logged. A negative slope limit is changed to 0
    // in the component itself, but 95 degrees is reported and kept. That slope would not stop
    // creation by itself; the step offset does, and the slope message comes along with the
    // failure.
    const Case cases[] = {
        {"step offset 0", 45.0f, 0.0f, 0.08f, {}, true, 45.0f},
        {"negative step offset", 45.0f, -0.1f, 0.08f, {"Step Offset must be positive."}, false, 45.0f},
        {"negative slope and step",
         -10.0f,
         -1.0f,
         0.08f,
         {"Slope Limit should be positive or zero, clamping to zero.", "Step Offset must be positive."},
         false,
         0.0f},
        {"no skin", 45.0f, 0.3f, 0.0f, {"Skin Width must be positive."}, false, 45.0f},
        {"step over the height", 95.0f, 2.5f, 0.08f,
         {"Slope Limit must be smaller than 90 degrees.", kStepText}, false, 95.0f},
    };
    for (const Case& c : cases)
    {
        Orvix::GameObject& player = MakePlayer(0.0f);
        CharacterController& controller = ControllerOf(player);
        controller.SetSlopeLimit(c.slopeLimit);
        controller.SetStepOffset(c.stepOffset);
        controller.SetSkinWidth(c.skinWidth);
        // Capturing starts after the setters, so the count below covers what Create reports.
        LogCapture log;
        controller.Create(nullptr);
        EXPECT_EQ(controller.GetController() != nullptr, c.created) << c.name;
        EXPECT_EQ(controller.GetShape() != nullptr, c.created) << c.name;
        ASSERT_EQ(log.Messages().size(), c.messages.size()) << c.name;
        // Each expected text may be part of a longer message, but its position in the log has to
        // match.
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_NE(log.Messages()[i].find(c.messages[i]), std::string::npos) << c.name << ": " << log.Messages()[i];
        EXPECT_EQ(controller.GetSlopeLimit(), c.slopeAfter) << c.name;
        EXPECT_EQ(controller.Move(Vector3f(0.1f, 0.0f, 0.0f)), c.created ? 0 : 0) << c.name;
    }
}

TEST_F(CharacterControllerTest, AMoveIntoTheGroundReportsBelowStopsTheFallAndPlacesTheTransform)
{
    Orvix::GameObject& player = MakePlayer(2.0f);
    CharacterController& controller = ControllerOf(player);
    // Lifts the capsule's centre 1 above the Transform, from 1.09 to 2.09. The move of -3 is
    // therefore stopped after about 1.01, when the centre reaches 1.08 and the Transform 0.08.
    controller.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    controller.Create(nullptr);
    controller.SetFallSpeed(-4.0f);
    // The result is the library's set of collision bits: 1 for the sides, 2 for above, 4 for
    // below.
    EXPECT_EQ(controller.Move(Vector3f(0.0f, -3.0f, 0.0f)), 4);
    EXPECT_EQ(controller.GetFallSpeed(), 0.0f);
    // The capsule's centre stands on the ground; the Transform one below it.
    EXPECT_NEAR(PositionOf(player).y, kStandingY - 1.0f, 3e-3f);
    EXPECT_NEAR(PositionOf(player).x, 2.0f, 1e-5f);
    EXPECT_GE(HitLog().deliveries, 1);

    // A sideways move in the air keeps the fall speed: the move's own
    // Transform update is not heard as a teleport.
    controller.SetFallSpeed(-2.0f);
    player.GetTransform()->SetPosition(Vector3f(2.0f, 5.0f, 0.0f));
    EXPECT_EQ(controller.GetFallSpeed(), 0.0f) << "a Transform move teleports and stops the fall";
    // The library's position is that of the capsule's centre, so the Transform's 5 plus the centre
    // offset of 1 gives 6.
    EXPECT_NEAR(controller.GetController()->getPosition().y, 6.0, 1e-5);
    // Set again because the teleport has just cleared it.
    controller.SetFallSpeed(-2.0f);
    EXPECT_EQ(controller.Move(Vector3f(1.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(controller.GetFallSpeed(), -2.0f);
    EXPECT_NEAR(PositionOf(player).x, 3.0f, 1e-5f);

    // Without a library controller nothing moves.
    controller.Cleanup();
    EXPECT_EQ(controller.Move(Vector3f(0.0f, -3.0f, 0.0f)), 0);
    EXPECT_NEAR(PositionOf(player).y, 5.0f, 1e-5f);
}

TEST_F(CharacterControllerTest, OwnChildrenAndIgnoredLayersDoNotBlockButOtherControllersDo)
{
    // A box below the player's Transform, in its path.
    Orvix::GameObject& player = MakePlayer(0.0f);
    Orvix::GameObject& carried = MakeGameObject("carried", {"BoxCollider"});
    carried.GetTransform()->SetParent(player.GetTransform());
    // Placed in world space after parenting, so the box lies at x = 1 in the player's path
    // whatever its local position becomes.
    carried.GetTransform()->SetPosition(Vector3f(1.0f, 1.0f, 0.0f));
    // A wall on layer 8, which the player's layer 3 ignores.
    Orvix::GameObject& wall = MakeGameObject("wall", {"BoxCollider"});
    wall.SetLayer(8);
    wall.GetTransform()->SetPosition(Vector3f(2.0f, 1.0f, 0.0f));
    player.SetLayer(3);
    m_Manager->SetLayerCollisionMatrix(std::vector<std::uint32_t>(32, 0xFFFFFFFFu));
    std::vector<std::uint32_t> matrix(32, 0xFFFFFFFFu);
    // The pair is cleared in both rows so the matrix stays symmetric: row 3 becomes 0xFFFFFEFF and
    // row 8 becomes 0xFFFFFFF7.
    matrix[3] &= ~(1u << 8);
    matrix[8] &= ~(1u << 3);
    m_Manager->SetLayerCollisionMatrix(matrix);
    CharacterController& controller = ControllerOf(player);
    controller.Create(nullptr);

    // The path from x = 0 to 3 crosses both boxes. No flag and the full distance show that neither
    // was hit.
    EXPECT_EQ(controller.Move(Vector3f(3.0f, 0.0f, 0.0f)), 0);
    EXPECT_NEAR(PositionOf(player).x, 3.0f, 1e-4f);

    // Another controller on a layer that collides with the player's blocks.
    Orvix::GameObject& other = MakePlayer(5.0f, false);
    ControllerOf(other).Create(nullptr);
    EXPECT_EQ(controller.Move(Vector3f(3.0f, 0.0f, 0.0f)), 1);
    // The two centres stay apart by both radii, 0.3 + 0.3, and one skin width of 0.08, which stops
    // the player at 4.32.
    EXPECT_NEAR(PositionOf(player).x, 5.0f - 0.6f - 0.08f, 3e-3f);
    // Once the layers ignore each other it passes.
    other.SetLayer(8);
    // The layer change counts from the next move, with no new Create: 4.32 + 3 = 7.32.
    EXPECT_EQ(controller.Move(Vector3f(3.0f, 0.0f, 0.0f)), 0);
    EXPECT_NEAR(PositionOf(player).x, 7.32f, 3e-3f);
}

TEST_F(CharacterControllerTest, HitsAreRecordedOnlyForGameObjectsThatHandleThem)
{
    for (const bool handles : {false, true})
    {
        Orvix::GameObject& player = MakePlayer(0.0f, handles);
        CharacterController& controller = ControllerOf(player);
        controller.Create(nullptr);
        // A hit filled in by hand goes straight to the report, so the recorded values are known
        // exactly and do not depend on a sweep.
        physx::PxControllerShapeHit hit;
        hit.controller = controller.GetController();
        // The record's collider is found through the shape, and this shape belongs to the
        // controller itself, so the controller is what the record must name.
        hit.shape = controller.GetShape();
        hit.worldPos = physx::PxExtendedVec3(1.0, 2.0, 3.0);
        hit.worldNormal = physx::PxVec3(0.0f, 1.0f, 0.0f);
        hit.dir = physx::PxVec3(1.0f, 0.0f, 0.0f);
        hit.length = 0.5f;
        GetControllerHitReport().onShapeHit(hit);
        std::vector<ControllerHitRecord> records;
        GetControllerHitReport().TakeRecords(records);
        ASSERT_EQ(records.size(), handles ? 1u : 0u);
        if (handles)
        {
            EXPECT_EQ(records[0].collider, &controller);
            EXPECT_EQ(records[0].point, Vector3f(1.0f, 2.0f, 3.0f));
            EXPECT_EQ(records[0].moveLength, 0.5f);
        }
        EXPECT_TRUE(GetControllerHitReport().GetRecords().empty()) << "taken out";

        // Clears the count so that it covers just the real move below, which goes from 1.09 down
        // into the ground.
        HitLog() = {};
        controller.Move(Vector3f(0.0f, -1.0f, 0.0f));
        EXPECT_EQ(HitLog().deliveries, handles ? 1 : 0);
    }
}

TEST_F(CharacterControllerTest, HandlersMayMoveAgainOrEndTheDelivery)
{
    Orvix::GameObject& player = MakePlayer(0.0f);
    Orvix::GameObject& wall = MakeGameObject("wall", {"BoxCollider"});
    wall.GetTransform()->SetPosition(Vector3f(1.0f, 1.0f, 0.0f));
    CharacterController& controller = ControllerOf(player);
    controller.Create(nullptr);

    // A move touching the wall and the ground; the first handler call moves
    // again (down only), which delivers its own ground hit at once.
    int nested = 0;
    HitLog().action = [&] {
        if (nested++ == 0)
            controller.Move(Vector3f(0.0f, -0.5f, 0.0f));
    };
    controller.Move(Vector3f(2.0f, -0.5f, 0.0f));
    EXPECT_EQ(HitLog().deliveries, 3) << "two of the outer move, one of the nested move";

    // A handler disabling the controller ends the delivery; the Transform
    // stays where it was.
    const Vector3f before = PositionOf(player);
    HitLog() = {};
    HitLog().action = [&] { controller.SetEnabled(false); };
    // Leads away from the wall and down, so the ground is the one thing touched. Hits are
    // delivered before the Transform is placed, which lets the handler's SetEnabled(false) leave
    // the Transform at its old position.
    controller.Move(Vector3f(-1.0f, -0.5f, 0.0f));
    EXPECT_EQ(HitLog().deliveries, 1);
    EXPECT_EQ(PositionOf(player), before);
    EXPECT_EQ(controller.GetController(), nullptr);
}

TEST_F(CharacterControllerTest, RootMotionMovesWithTheFallWeightedByGravityAndTurnsTheTransform)
{
    auto* time = static_cast<TimeManager*>(
        Object::CreateByClassID(TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // Object creation by class ID does not set the defaults here; Reset does, and it comes before
    // the manager is installed for the controller to read.
    time->Reset();
    SetGlobalManager(kManagerTimeManager, time);
    // The second frame after a reset advances by a fixed amount.
    time->ResetTime(true);
    time->Update();
    time->Update();
    const float dt = time->GetDeltaTime();
    // With a step of 0 the fall speed and the drop would both be 0, and the checks below would
    // prove nothing about gravity.
    ASSERT_GT(dt, 0.0f);
    struct Case
    {
        float gravityWeight;
        float expectedY;
    };
    // From 3 m up: weight 0 takes the animation's 0.5 m up; weight 1 takes
    // the fall of one frame, dt x (dt x g).
    const Case cases[] = {{0.0f, 3.5f}, {1.0f, 3.0f - dt * dt * 9.81f}};
    for (const Case& c : cases)
    {
        Orvix::GameObject& player = MakePlayer(0.0f);
        // High enough that the motion ends in the air; touching the ground would clear the fall
        // speed that is checked below.
        player.GetTransform()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
        CharacterController& controller = ControllerOf(player);
        // The rotation is a quarter turn about y, as sin 45 and cos 45 degrees are both about
        // 0.7071. The last field, handled, starts at 0.
        RootMotionRecord motion{Vector3f(0.25f, 0.5f, 0.0f), Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f),
                                c.gravityWeight, 0};
        // Carries a pointer to the local record, so the receiver can set handled in it and the
        // test can read that back after delivery.
        MessageData data = MessageData::FromPointer(&motion, kMessageOnAnimatorMoveBuiltin.parameterKind);
        player.DeliverMessage(kMessageOnAnimatorMoveBuiltin, data);
        EXPECT_EQ(motion.handled, 1) << c.gravityWeight;
        // Holds for both weights: the weight decides how far the fall moves the player, not how
        // fast the fall speed grows.
        EXPECT_NEAR(controller.GetFallSpeed(), -9.81f * dt, 1e-5f);
        EXPECT_NEAR(PositionOf(player).y, c.expectedY, 1e-4f) << c.gravityWeight;
        EXPECT_NEAR(PositionOf(player).x, 0.25f, 1e-5f);
        EXPECT_NEAR(player.GetTransform()->GetRotation().y, 0.7071068f, 1e-5f);
    }

    // A disabled controller leaves the motion to the Animator.
    Orvix::GameObject& player = MakePlayer(0.0f);
    ControllerOf(player).SetEnabled(false);
    RootMotionRecord motion{Vector3f(0.25f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0};
    MessageData data = MessageData::FromPointer(&motion, kMessageOnAnimatorMoveBuiltin.parameterKind);
    player.DeliverMessage(kMessageOnAnimatorMoveBuiltin, data);
    // The flag stays 0, which tells the sender that the motion has not been applied.
    EXPECT_EQ(motion.handled, 0);
}

TEST_F(CharacterControllerTest, ATriggerIsRefusedAndTheElapsedTimeStartsAtZero)
{
    Orvix::GameObject& player = MakePlayer(0.0f);
    CharacterController& controller = ControllerOf(player);
    LogCapture log;
    controller.SetIsTrigger(true);
    EXPECT_EQ(log.Count("A Character Controller cannot be a trigger."), 1);
    EXPECT_FALSE(controller.GetIsTrigger());
    controller.SetIsTrigger(false);
    // Setting false adds no message, so the log still holds just the one from the refused call.
    EXPECT_EQ(log.Messages().size(), 1u);

    // First move, a second move before the next step, a move a step later.
    double last = 0.0;
    // A stored time of 0 means no move yet, so the result is 0 and not 0.02 - 0. The call also
    // writes the current time into last, which makes the second call at 0.02 give 0 and the one at
    // 0.04 give 0.02.
    EXPECT_EQ(ElapsedSinceLastMove(0.02, last), 0.0f);
    EXPECT_EQ(last, 0.02);
    EXPECT_EQ(ElapsedSinceLastMove(0.02, last), 0.0f);
    EXPECT_NEAR(ElapsedSinceLastMove(0.04, last), 0.02f, 1e-7f);
    EXPECT_EQ(last, 0.04);
}

TEST_F(CharacterControllerTest, TheStoredFormReadsInEveryReaderAndVersionOneCapsTheSlope)
{
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/CharacterControllerV2LE.hex");
    const std::vector<std::uint8_t> big = ReadHexFixture("Fixtures/CharacterControllerV2BE.hex");
    ASSERT_EQ(little.size(), 64u);
    // These components belong to no GameObject, and Reset gives each the defaults that a read then
    // replaces.
    auto fresh = [] {
        auto& controller = *static_cast<CharacterController*>(Object::CreateByClassID(
            CharacterController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        controller.Reset();
        return &controller;
    };
    // The slope is a parameter because it is the one value that differs between the direct reads
    // and the version-1 conversion.
    auto expect = [](const CharacterController& controller, float slope) {
        EXPECT_EQ(controller.GetHeight(), 1.5f);
        EXPECT_EQ(controller.GetRadius(), 0.4f);
        EXPECT_EQ(controller.GetSlopeLimit(), slope);
        EXPECT_EQ(controller.GetStepOffset(), 0.25f);
        EXPECT_EQ(controller.GetSkinWidth(), 0.05f);
        EXPECT_EQ(controller.GetMinMoveDistance(), 0.002f);
        EXPECT_EQ(controller.GetCenter(), Vector3f(0.0f, 1.0f, -0.5f));
        EXPECT_TRUE(controller.GetEnabled());
    };
    CharacterController* plain = fresh();
    ASSERT_TRUE(ReadPlain(*plain, little));
    expect(*plain, 60.0f);
    EXPECT_EQ(Written(*plain), little);
    CharacterController* swapped = fresh();
    ASSERT_TRUE(ReadSwapped(*swapped, big));
    expect(*swapped, 60.0f);

    TypeTree tree;
    GenerateTypeTree(*plain, tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    // The tree describes where each value starts and how wide it is, so it is enough to turn the
    // little-endian bytes into the big-endian record.
    EXPECT_EQ(SwappedCopy(tree, little), big);
    for (const char* path : {"m_Height", "m_SkinWidth"})
        EXPECT_EQ(tree.Root().FindChildByPath(path).GetNode().m_MetaFlag & 0x800, 0x800) << path;
    EXPECT_EQ(tree.Root().FindChildByPath("m_Center").GetNode().m_MetaFlag & 0x200000, 0x200000);

    CharacterControllerV1Layout layout;
    CharacterController* old = fresh();
    // The same bytes are read again, this time described as version 1. The layout supplies just
    // the tree, so its zero values do not matter; the stored 60 degrees must come out as 45.
    ReadConverting(*old, GenerateTree(layout), little);
    expect(*old, 45.0f);

    std::vector<std::uint8_t> cut = little;
    // Leaves 59 of 64 bytes. The record ends with the 12 bytes of m_Center, so the cut removes all
    // of z and the last byte of y, and the read has to report failure.
    cut.resize(cut.size() - 5);
    LogCapture log;
    EXPECT_FALSE(ReadPlain(*fresh(), cut));
}
