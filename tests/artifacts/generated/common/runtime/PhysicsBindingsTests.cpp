// The 3D physics bodies of the scripting API reached by their registered
// names over a live physics scene: the names, null and destroyed receivers,
// casts with short and long directions, hits carrying managed colliders,
// attached bodies, joints and the controller's move; and the scripting
// API's 3D members over them.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Joints/SpringJoint.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{
using ObjectFloatBody = float (*)(ScriptingObjectPtr);
using ObjectBoolBody = ScriptingBool (*)(ScriptingObjectPtr);
using ObjectSetBoolBody = void (*)(ScriptingObjectPtr, ScriptingBool);
using ObjectObjectBody = ScriptingObjectPtr (*)(ScriptingObjectPtr);
using ObjectSetObjectBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr);
using ObjectVectorBody = void (*)(ScriptingObjectPtr, Vector3f*);
using MoveBody = std::int32_t (*)(ScriptingObjectPtr, const Vector3f*);
using RaycastAllBody = ScriptingArrayPtr (*)(const Vector3f*, const Vector3f*, float, std::int32_t, std::int32_t);
using InternalRaycastBody = ScriptingBool (*)(const Vector3f*, const Vector3f*, RaycastHit*, float, std::int32_t,
                                              std::int32_t);
using OverlapSphereBody = ScriptingArrayPtr (*)(const Vector3f*, float, std::int32_t, std::int32_t);
using ColliderRaycastBody = ScriptingBool (*)(ScriptingObjectPtr, const Ray*, RaycastHit*, float);

// The type F is taken on trust: a signature that differs from the registered body's compiles and
// then misbehaves at the call. An unknown name yields null, which the callers here do not test
// before calling.
template <class F> F Body3D(const char* name)
{
    return reinterpret_cast<F>(const_cast<void*>(ResolveInternalCall(name)));
}

// Asking twice for the same live object gives the same wrapper, which is why the tests can compare
// wrappers by pointer.
ScriptingObjectPtr Wrap(Object* object)
{
    return GetOrCreateManagedWrapper(object);
}

// The raycast bodies store a managed wrapper in the native record's collider field. The pointer
// must therefore be read back as a scripting object and never dereferenced as a Collider.
ScriptingObjectPtr HitCollider(const RaycastHit& hit)
{
    return reinterpret_cast<ScriptingObjectPtr>(hit.collider);
}

// Runs the call and expects a null reference with an empty message.
void ExpectEmptyNullReference(const std::function<void()>& call, const char* what)
{
    // ADD_FAILURE is not fatal, so a call that raises nothing is recorded and the caller's loop
    // goes on. The ASSERT below returns from this helper alone, not from the test. An exception of
    // another C++ type is not caught here and leaves the helper.
    try
    {
        call();
        ADD_FAILURE() << what << ": no exception";
    }
    catch (const ZolvacExceptionWrapper& exception)
    {
        auto* nullReference = ScriptCatch<System::NullReferenceException>(exception);
        ASSERT_NE(nullReference, nullptr) << what;
        EXPECT_EQ(ScriptingStringToUTF8(nullReference->get_Message()), "") << what;
    }
}

// Starts the physics library once for the suite and gives each test a PhysicsManager of its own,
// installed as the global one. Tests build objects with Make, fetch components with Get and call
// the bodies on their wrappers. TearDown destroys the objects before the manager, and the library
// is cleaned up after the last test.
class PhysicsBindings : public ::testing::Test
{
protected:
    // The scripting environment runs no class post-initialisation: this
    // suite does, which starts the physics library and links the colliders
    // to the manager.
    static void SetUpTestSuite()
    {
        // The check keeps the post-initialisation from running again when something earlier in the
        // process has already loaded the library.
        if (!IsPhysXLoaded())
            PostInitializeAllClasses();
    }
    // Runs after the last TearDown, when no test's manager or GameObject is left.
    static void TearDownTestSuite() { CleanupPhysics(); }

    void SetUp() override
    {
        // The static's initialiser runs once per process, so later tests do not register the
        // bodies again.
        static const int s_Registered = RegisterScriptBindings();
        (void)s_Registered;
        // Stops before a manager is created if the suite's setup did not load the library.
        // TearDown still runs in that case.
        ASSERT_TRUE(IsPhysXLoaded());
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByClassID(
            PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // Comes before the manager is made global, so nothing reaches it through the global slot
        // until it has been reset.
        m_Manager->Reset();
        SetGlobalManager(kManagerPhysicsManager, m_Manager);
    }
    void TearDown() override
    {
        // The manager is still installed at this point, so the components are destroyed while
        // their manager can be reached.
        for (Orvix::GameObject* gameObject : m_GameObjects)
            DestroyGameObjectHierarchy(*gameObject);
        // The slot is cleared before the manager is destroyed, so it never points at a dead
        // object.
        SetGlobalManager(kManagerPhysicsManager, nullptr);
        DestroyObjectNow(m_Manager);
    }

    // The position is set before the components are added, so colliders, bodies and controllers
    // are created on an object already in its place. Components are added in the order of the
    // list, which is why the tests name Rigidbody ahead of SpringJoint. The fixture keeps the
    // GameObject and destroys it in TearDown.
    Orvix::GameObject& Make(const char* name, std::initializer_list<const char*> components,
                            const Vector3f& position)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(position);
        for (const char* component : components)
            AddComponentByName(*gameObject, component, nullptr);
        return *gameObject;
    }
    // The component must be present, because the query's result is dereferenced without a null
    // check. It returns a reference into the GameObject, valid until that component is destroyed.
    template <class T> static T& Get(Orvix::GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentDerivedFrom(T::kClassID));
    }

    // Created anew in each SetUp and destroyed in TearDown.
    PhysicsManager* m_Manager = nullptr;
    std::vector<Orvix::GameObject*> m_GameObjects;
};
} // namespace

TEST_F(PhysicsBindings, TheFortyThreeBodiesAreRegisteredByName)
{
    const char* const names[] = {
        "OrvixEngine.Physics::INTERNAL_get_gravity",
        "OrvixEngine.Physics::INTERNAL_CALL_RaycastAll",
        "OrvixEngine.Physics::INTERNAL_CALL_OverlapSphere",
        "OrvixEngine.Physics::INTERNAL_CALL_CapsuleCastAll",
        "OrvixEngine.Physics::INTERNAL_CALL_Internal_Raycast",
        "OrvixEngine.Rigidbody::INTERNAL_get_velocity",
        "OrvixEngine.Rigidbody::INTERNAL_set_velocity",
        "OrvixEngine.Rigidbody::INTERNAL_set_angularVelocity",
        "OrvixEngine.Rigidbody::get_drag",
        "OrvixEngine.Rigidbody::set_drag",
        "OrvixEngine.Rigidbody::get_angularDrag",
        "OrvixEngine.Rigidbody::set_angularDrag",
        "OrvixEngine.Rigidbody::set_useGravity",
        "OrvixEngine.Rigidbody::get_isKinematic",
        "OrvixEngine.Rigidbody::set_isKinematic",
        "OrvixEngine.Rigidbody::INTERNAL_CALL_AddForce",
        "OrvixEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
        "OrvixEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
        "OrvixEngine.Rigidbody::INTERNAL_get_rotation",
        "OrvixEngine.Rigidbody::INTERNAL_set_rotation",
        "OrvixEngine.Rigidbody::INTERNAL_CALL_MoveRotation",
        "OrvixEngine.Joint::get_connectedBody",
        "OrvixEngine.Joint::set_connectedBody",
        "OrvixEngine.Joint::INTERNAL_set_anchor",
        "OrvixEngine.SpringJoint::set_spring",
        "OrvixEngine.SpringJoint::set_damper",
        "OrvixEngine.SpringJoint::set_maxDistance",
        "OrvixEngine.Collider::get_enabled",
        "OrvixEngine.Collider::set_enabled",
        "OrvixEngine.Collider::get_attachedRigidbody",
        "OrvixEngine.Collider::get_isTrigger",
        "OrvixEngine.Collider::set_isTrigger",
        "OrvixEngine.Collider::INTERNAL_CALL_Internal_Raycast",
        "OrvixEngine.BoxCollider::INTERNAL_get_center",
        "OrvixEngine.BoxCollider::INTERNAL_set_center",
        "OrvixEngine.BoxCollider::INTERNAL_get_size",
        "OrvixEngine.BoxCollider::INTERNAL_set_size",
        "OrvixEngine.SphereCollider::INTERNAL_get_center",
        "OrvixEngine.SphereCollider::INTERNAL_set_center",
        "OrvixEngine.SphereCollider::get_radius",
        "OrvixEngine.SphereCollider::set_radius",
        "OrvixEngine.CapsuleCollider::set_height",
        "OrvixEngine.CharacterController::INTERNAL_CALL_Move",
    };
    // Ties the list to the number in the test's name: adding or removing an entry stops the build
    // until this count is changed as well.
    static_assert(sizeof(names) / sizeof(names[0]) == 43);
    // A missing name does not end the loop, so one run lists every absent body.
    for (const char* name : names)
        EXPECT_NE(ResolveInternalCall(name), nullptr) << name;
}

TEST_F(PhysicsBindings, NullAndDestroyedReceiversRaiseAnEmptyNullReferenceAndDoNothingElse)
{
    Orvix::GameObject& body = Make("body", {"Rigidbody", "BoxCollider", "SpringJoint"}, Vector3f(0.0f, 5.0f, 0.0f));
    Orvix::GameObject& player = Make("player", {"CharacterController"}, Vector3f(5.0f, 5.0f, 0.0f));
    // One call to try on a null and on a dead receiver. The object pointer serves just to obtain
    // the wrapper while the object is alive; after the destruction below it dangles and must not
    // be used.
    struct Receiver
    {
        const char* name;
        Object* object;
        std::function<void(ScriptingObjectPtr)> call;
    };
    const Receiver receivers[] = {
        {"Rigidbody::get_drag", &Get<Rigidbody>(body),
         [](ScriptingObjectPtr w) { Body3D<ObjectFloatBody>("OrvixEngine.Rigidbody::get_drag")(w); }},
        {"Collider::get_attachedRigidbody", &Get<BoxCollider>(body),
         [](ScriptingObjectPtr w) { Body3D<ObjectObjectBody>("OrvixEngine.Collider::get_attachedRigidbody")(w); }},
        {"BoxCollider::INTERNAL_get_center", &Get<BoxCollider>(body),
         [](ScriptingObjectPtr w) {
             Vector3f out;
             Body3D<ObjectVectorBody>("OrvixEngine.BoxCollider::INTERNAL_get_center")(w, &out);
         }},
        {"Joint::set_connectedBody", &Get<Orvix::SpringJoint>(body),
         [](ScriptingObjectPtr w) {
             Body3D<ObjectSetObjectBody>("OrvixEngine.Joint::set_connectedBody")(w, nullptr);
         }},
        {"CharacterController::INTERNAL_CALL_Move", &Get<CharacterController>(player), [](ScriptingObjectPtr w) {
             const Vector3f motion(1.0f, 0.0f, 0.0f);
             Body3D<MoveBody>("OrvixEngine.CharacterController::INTERNAL_CALL_Move")(w, &motion);
         }}};
    // The first pass uses null while all the components are alive, so the exceptions come from the
    // null receiver alone.
    for (const Receiver& receiver : receivers)
        ExpectEmptyNullReference([&] { receiver.call(nullptr); }, receiver.name);

    const Vector3f playerBefore = player.GetTransform()->GetPosition();
    // Wrappers are taken now because they can be asked for only while the native objects live.
    // They stay in step with receivers by index; entries 1 and 2 are the same wrapper, since both
    // rows name the BoxCollider.
    std::vector<ScriptingObjectPtr> wrappers;
    for (const Receiver& receiver : receivers)
        wrappers.push_back(Wrap(receiver.object));
    // The joint is destroyed before the Rigidbody it sits on. The GameObjects themselves remain,
    // so TearDown can still destroy them and the player's transform can still be read below.
    DestroyObjectNow(&Get<CharacterController>(player));
    DestroyObjectNow(&Get<Orvix::SpringJoint>(body));
    DestroyObjectNow(&Get<BoxCollider>(body));
    DestroyObjectNow(&Get<Rigidbody>(body));
    for (std::size_t i = 0; i < wrappers.size(); ++i)
        ExpectEmptyNullReference([&] { receivers[i].call(wrappers[i]); }, receivers[i].name);
    // Move was called with a motion of 1 along x, once on null and once on the dead controller. An
    // unchanged position shows that both calls raised before moving anything.
    EXPECT_EQ(player.GetTransform()->GetPosition(), playerBefore);
}

TEST_F(PhysicsBindings, CastsNormaliseTheirDirectionAndShortOnesFindNothing)
{
    Orvix::GameObject& box = Make("box", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 3.0f));
    const auto raycastAll = Body3D<RaycastAllBody>("OrvixEngine.Physics::INTERNAL_CALL_RaycastAll");
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // Not zero, but too short to be normalised, so it has to behave like the zero vector: an empty
    // array and no error.
    const Vector3f tiny(0.0f, 0.0f, 0.00001f);
    // Length 5, so the cast shows whether the direction is normalised. The box is centred at z = 3
    // with its near face at 2.5, and the distance must come out as 2.5 world units, not as 0.5 of
    // this vector.
    const Vector3f along(0.0f, 0.0f, 5.0f);
    for (const Vector3f* shortDirection : {&zero, &tiny})
    {
        auto* none = reinterpret_cast<ScriptArray<OrvixEngine::RaycastHit>*>(
            raycastAll(&origin, shortDirection, 100.0f, -1, 0));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->Length(), 0);
    }
    auto* hits = reinterpret_cast<ScriptArray<OrvixEngine::RaycastHit>*>(raycastAll(&origin, &along, 100.0f, -1, 0));
    ASSERT_NE(hits, nullptr);
    ASSERT_EQ(hits->Length(), 1);
    OrvixEngine::RaycastHit& first = hits->At(0);
    EXPECT_NEAR(first.m_Distance, 2.5f, 1e-4f) << "cast along (0, 0, 1)";
    EXPECT_NEAR(first.m_Point.z, 2.5f, 1e-4f);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(first.m_Collider), Wrap(&Get<BoxCollider>(box)));

    const auto raycast = Body3D<InternalRaycastBody>("OrvixEngine.Physics::INTERNAL_CALL_Internal_Raycast");
    RaycastHit hit;
    // A marker that is never dereferenced. Finding null afterwards proves that the body wrote the
    // field, and did not just leave it alone.
    hit.collider = reinterpret_cast<Collider*>(0x1234);
    const Vector3f away(0.0f, 0.0f, -2.0f);
    EXPECT_EQ(raycast(&origin, &away, &hit, 100.0f, -1, 0), 0);
    EXPECT_EQ(hit.collider, nullptr) << "a failed cast leaves the collider null";
    // The previous cast cleared the field, so the marker is put back to check the path for
    // directions that are too short on its own.
    hit.collider = reinterpret_cast<Collider*>(0x1234);
    EXPECT_EQ(raycast(&origin, &zero, &hit, 100.0f, -1, 0), 0);
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_EQ(raycast(&origin, &along, &hit, 100.0f, -1, 0), 1);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
    EXPECT_EQ(HitCollider(hit), Wrap(&Get<BoxCollider>(box)));

    // The collider's own cast names the wrapper it was called on.
    const auto colliderCast = Body3D<ColliderRaycastBody>("OrvixEngine.Collider::INTERNAL_CALL_Internal_Raycast");
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    RaycastHit own;
    EXPECT_EQ(colliderCast(Wrap(&Get<BoxCollider>(box)), &ray, &own, 100.0f), 1);
    EXPECT_EQ(HitCollider(own), Wrap(&Get<BoxCollider>(box)));
    // Straight up from the origin, the ray never meets the box, which lies between z = 2.5 and
    // 3.5. The record still holds the wrapper from the hit above, so the null below shows that a
    // miss clears it.
    const Ray missing(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(colliderCast(Wrap(&Get<BoxCollider>(box)), &missing, &own, 100.0f), 0);
    EXPECT_EQ(HitCollider(own), nullptr);

    // Overlaps give an array of Collider wrappers.
    const auto overlap = Body3D<OverlapSphereBody>("OrvixEngine.Physics::INTERNAL_CALL_OverlapSphere");
    const Vector3f centre(0.0f, 0.0f, 3.0f);
    // A sphere of radius 1 about the box's own centre. The array's elements are wrappers, which is
    // why the result can be read as an array of script colliders.
    auto* colliders = reinterpret_cast<ScriptArray<OrvixEngine::Collider*>*>(overlap(&centre, 1.0f, -1, 0));
    ASSERT_NE(colliders, nullptr);
    ASSERT_EQ(colliders->Length(), 1);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(colliders->At(0)), Wrap(&Get<BoxCollider>(box)));
}

TEST_F(PhysicsBindings, BodiesJointsAndControllersAnswerThroughTheirWrappers)
{
    const auto attached = Body3D<ObjectObjectBody>("OrvixEngine.Collider::get_attachedRigidbody");
    // The objects in this test stand well apart, so the controller's move further down meets none
    // of them.
    Orvix::GameObject& alone = Make("alone", {"BoxCollider"}, Vector3f(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(attached(Wrap(&Get<BoxCollider>(alone))), nullptr);
    Orvix::GameObject& carried = Make("carried", {"Rigidbody", "BoxCollider", "SpringJoint"},
                                      Vector3f(5.0f, 10.0f, 0.0f));
    // The Rigidbody is on the same GameObject as the collider, and the getter returns that
    // component's wrapper.
    EXPECT_EQ(attached(Wrap(&Get<BoxCollider>(carried))), Wrap(&Get<Rigidbody>(carried)));

    // The joint's connected body, and null for the world.
    Orvix::GameObject& other = Make("other", {"Rigidbody"}, Vector3f(8.0f, 10.0f, 0.0f));
    auto& joint = Get<Orvix::SpringJoint>(carried);
    const auto setConnected = Body3D<ObjectSetObjectBody>("OrvixEngine.Joint::set_connectedBody");
    const auto getConnected = Body3D<ObjectObjectBody>("OrvixEngine.Joint::get_connectedBody");
    setConnected(Wrap(&joint), Wrap(&Get<Rigidbody>(other)));
    EXPECT_EQ(getConnected(Wrap(&joint)), Wrap(&Get<Rigidbody>(other)));
    // A null argument is valid here and detaches the joint from the other body, whereas a null
    // receiver raises.
    setConnected(Wrap(&joint), nullptr);
    EXPECT_EQ(getConnected(Wrap(&joint)), nullptr);
    physx::PxRigidActor* actor0 = nullptr;
    physx::PxRigidActor* actor1 = nullptr;
    // Guards the next line, which calls through this pointer.
    ASSERT_NE(joint.GetPhysXJoint(), nullptr);
    // Asks PhysX itself, not just the getter. In PhysX a null actor in a joint means that side is
    // fixed to the world frame.
    joint.GetPhysXJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor1, nullptr) << "attached to the world";

    // Booleans: any non-zero value is true.
    const auto setKinematic = Body3D<ObjectSetBoolBody>("OrvixEngine.Rigidbody::set_isKinematic");
    const auto getKinematic = Body3D<ObjectBoolBody>("OrvixEngine.Rigidbody::get_isKinematic");
    // The script boolean is passed as an integer. The 7 must be stored as true and come back as
    // exactly 1, not as 7.
    setKinematic(Wrap(&Get<Rigidbody>(carried)), 7);
    EXPECT_EQ(getKinematic(Wrap(&Get<Rigidbody>(carried))), 1);

    // A controller without a library controller moves nothing; a trigger
    // request is refused.
    Orvix::GameObject& player = Make("player", {"CharacterController"}, Vector3f(0.0f, 20.0f, 0.0f));
    auto& controller = Get<CharacterController>(player);
    const auto move = Body3D<MoveBody>("OrvixEngine.CharacterController::INTERNAL_CALL_Move");
    const Vector3f down(0.0f, -1.0f, 0.0f);
    // Drops the library's controller while the component stays alive, so Move has a valid receiver
    // but nothing to move.
    controller.Cleanup();
    EXPECT_EQ(move(Wrap(&controller), &down), 0);
    EXPECT_EQ(player.GetTransform()->GetPosition().y, 20.0f);
    // Brings the library controller back. Both moves return 0, the second because it touches
    // nothing, so the position alone tells them apart: y stays at 20 the first time and becomes 19
    // the second.
    controller.Create(nullptr);
    EXPECT_EQ(move(Wrap(&controller), &down), 0);
    EXPECT_NEAR(player.GetTransform()->GetPosition().y, 19.0f, 1e-4f);
    // The request raises nothing; the refusal can be seen only by reading the value back, which is
    // still 0.
    Body3D<ObjectSetBoolBody>("OrvixEngine.Collider::set_isTrigger")(Wrap(&controller), 1);
    EXPECT_EQ(Body3D<ObjectBoolBody>("OrvixEngine.Collider::get_isTrigger")(Wrap(&controller)), 0);
}

// The scripting API's 3D members over these bodies.
TEST_F(PhysicsBindings, ScriptQueriesAndMovesReachTheScene)
{
    using OrvixEngine::Physics;
    Orvix::GameObject& box = Make("box", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 3.0f));
    // Gravity is read through the manager that SetUp reset and installed, so this also shows that
    // the script call reaches that manager.
    EXPECT_EQ(Physics::get_gravity().y, -9.81f);
    OrvixEngine::RaycastHit hit{};
    // The script form takes the hit by reference and returns a bool. The box's near face at z =
    // 2.5 is well within the 10 units allowed.
    ASSERT_TRUE(Physics::Raycast(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f}, OrvixEngine::Vector3{0.0f, 0.0f, 1.0f}, hit,
                                 10.0f));
    EXPECT_NEAR(hit.get_distance(), 2.5f, 1e-4f);
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(hit.get_collider()), Wrap(&Get<BoxCollider>(box)));
    EXPECT_FALSE(Physics::Raycast(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f}, OrvixEngine::Vector3{0.0f, 1.0f, 0.0f},
                                  hit, 10.0f));

    Orvix::GameObject& player = Make("player", {"CharacterController"}, Vector3f(0.0f, 0.0f, 0.0f));
    // The wrapper is the script object itself, so its pointer can be used as the script class once
    // the native type is known to match.
    auto* controller = reinterpret_cast<OrvixEngine::CharacterController*>(Wrap(&Get<CharacterController>(player)));
    // Asks for 10 units towards the box. The controller is stopped by the near face at z = 2.5 and
    // reports a sideways contact; its centre has to stay short of that face.
    EXPECT_EQ(controller->Move(OrvixEngine::Vector3{0.0f, 0.0f, 10.0f}), OrvixEngine::CollisionFlags::Sides);
    EXPECT_LT(player.GetTransform()->GetPosition().z, 2.5f);
}
