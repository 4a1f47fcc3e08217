// Character controller moves.
//
// 1,000 CharacterController::Move calls of a capsule (height 2, radius 0.3)
// walking back and forth across a field of 100 low boxes (steps of 0.2) and
// up a 20 degree ramp under a steady push down (up, side and down passes,
// filters, the Transform update) beside 1,000 closest-hit capsule sweeps of
// the simulation library (convexSweepTest) with the same displacements from
// the same positions, over a world of the same boxes and ramp.
//
// Counters: moves that ended touching the ground (of 1,000); sweeps that hit.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "tests/Support/EngineClasses.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kMoves = 1000;
constexpr int kBoxes = 100;
constexpr int kGridWidth = 10;
constexpr float kSpacing = 1.5f;
// The box height is also used by BoxPosition to rest each box on the ground.
const Vector3f kBoxSize(0.6f, 0.2f, 0.6f);
// With its centre at y = -0.5, a height of 1 puts the ground's surface at y = 0.
const Vector3f kGroundSize(60.0f, 1.0f, 60.0f);
const Vector3f kRampSize(6.0f, 1.0f, 4.0f);
constexpr float kRampDegrees = 20.0f;
// One unit before the first column of boxes, and half way along the field's 13.5 units in z.
const Vector3f kStart(-1.0f, 1.1f, 6.75f);

// Box 37 is column 7 of row 3, at (10.5, 0.1, 4.5). Half the box height as y puts the bottom face
// at 0.
Vector3f BoxPosition(int i)
{
    return Vector3f(kSpacing * float(i % kGridWidth), kBoxSize.y * 0.5f, kSpacing * float(i / kGridWidth));
}

Quaternionf RampRotation()
{
    // A quaternion holds half the rotation angle, so dividing by 360 turns the 20 degrees straight
    // into 10 degrees in radians. The rotation is about z, which makes the ramp rise towards +x.
    const float half = kRampDegrees * 3.14159265f / 360.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// The ramp's bottom edge meets the ground just past the field.
Vector3f RampPosition()
{
    // Works from the surface inwards. The bottom edge is at x = 16, y = 0; going 3 units up the
    // slope gives the middle of the top face, about (18.82, 1.03). Moving half the thickness
    // against the face's normal then gives the centre, about (18.99, 0.56).
    const float angle = kRampDegrees * 3.14159265f / 180.0f;
    const float along = kRampSize.x * 0.5f;
    const Vector3f top(16.0f + along * std::cos(angle), along * std::sin(angle), 6.75f);
    return top - Vector3f(-std::sin(angle), std::cos(angle), 0.0f) * (kRampSize.y * 0.5f);
}

// 400 moves out across the field and up the ramp, then back, and again.
Vector3f Displacement(int move)
{
    // Integer division picks the direction: moves 0 to 399 go out, 400 to 799 come back, and 800
    // to 999 go out again. The result depends on the index alone, so the controller and the sweeps
    // get identical displacements.
    const float side = (move / 400) % 2 == 0 ? 0.05f : -0.05f;
    return Vector3f(side, -0.05f, 0.004f * std::sin(float(move) * 0.05f));
}

// Plain pointers to engine objects, usable only until StopEngineObjectsForTest.
struct ControllerScene
{
    CharacterController* controller = nullptr;
    Transform* transform = nullptr;
};

// Starts the engine and builds the whole scene anew, so each caller must pair it with
// StopEngineObjectsForTest. The physics manager is registered before the first collider is added.
ControllerScene StartScene()
{
    StartEngineObjectsForTest();
    auto* manager = static_cast<PhysicsManager*>(
        Object::CreateByClassID(PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGlobalManager(kManagerPhysicsManager, manager);
    // The object is posed before its collider is added, so the collider starts out in its final
    // place; the size is set afterwards on the component found by class.
    auto addBox = [](const Vector3f& position, const Quaternionf& rotation, const Vector3f& size) {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Box", {"Transform"});
        gameObject.GetTransform()->SetPositionAndRotation(position, rotation);
        AddComponentByName(gameObject, "BoxCollider", nullptr);
        static_cast<BoxCollider*>(gameObject.QueryComponentExactClassID(BoxCollider::kClassID))->SetSize(size);
    };
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    addBox(Vector3f(0.0f, -0.5f, 0.0f), identity, kGroundSize);
    for (int i = 0; i < kBoxes; ++i)
        addBox(BoxPosition(i), identity, kBoxSize);
    addBox(RampPosition(), RampRotation(), kRampSize);

    Orvix::GameObject& player = *CreateGameObjectWithComponents("Player", {"Transform"});
    player.GetTransform()->SetPosition(kStart);
    AddComponentByName(player, "CharacterController", nullptr);
    ControllerScene scene;
    scene.controller = static_cast<CharacterController*>(player.QueryComponentExactClassID(CharacterController::kClassID));
    // Only the radius is set here; the height stays at the component's own default.
    scene.controller->SetRadius(0.3f);
    scene.transform = player.GetTransform();
    return scene;
}

void BM_CharacterControllerMove(benchmark::State& state)
{
    ControllerScene scene = StartScene();
    int grounded = 0;
    for (auto _ : state)
    {
        // Going back to the start makes each iteration walk the same path. The count is cleared as
        // well, so the counter shows one pass of 1,000 moves and not a sum over iterations.
        scene.transform->SetPosition(kStart);
        grounded = 0;
        // Move returns a set of flags, and a move counts as grounded when the bit with value 4 is
        // set, whatever other bits accompany it.
        for (int move = 0; move < kMoves; ++move)
            grounded += (scene.controller->Move(Displacement(move)) & 4) != 0 ? 1 : 0;
        benchmark::DoNotOptimize(grounded);
    }
    state.counters["grounded"] = double(grounded);
    StopEngineObjectsForTest();
}
BENCHMARK(BM_CharacterControllerMove)->Unit(benchmark::kMillisecond);

// The positions the controller starts each move from, for the baseline.
std::vector<Vector3f> ControllerPath()
{
    // Runs a complete scene of its own, unmeasured, and stops the engine before returning. The
    // positions are plain values, so they stay usable afterwards.
    ControllerScene scene = StartScene();
    scene.transform->SetPosition(kStart);
    std::vector<Vector3f> path;
    for (int move = 0; move < kMoves; ++move)
    {
        // Recorded before the move, so that entry n is where move n begins and the sweep can add
        // the same displacement to it.
        path.push_back(scene.transform->GetPosition());
        scene.controller->Move(Displacement(move));
    }
    StopEngineObjectsForTest();
    return path;
}

// Both quaternion types are passed as x, y, z, w, with the real part last.
btTransform ToBulletPose(const Vector3f& p, const Quaternionf& q)
{
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
}

// Baseline: the simulation library's world of the same boxes and ramp and
// its own closest-hit capsule sweep (the capsule grown by the skin).
void BM_LibraryCapsuleSweep(benchmark::State& state)
{
    const std::vector<Vector3f> path = ControllerPath();
    // The world keeps pointers to the configuration, dispatcher and broadphase. Declaring it after
    // them means it is destroyed before them.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // btBoxShape takes half extents, while the scene constants are full sizes.
    auto half = [](const Vector3f& size) { return btVector3(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f); };
    btBoxShape groundShape(half(kGroundSize));
    btBoxShape boxShape(half(kBoxSize));
    btBoxShape rampShape(half(kRampSize));
    // The world stores raw pointers to the objects. Holding them through unique_ptr keeps their
    // addresses fixed when the vector grows.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    auto add = [&](btCollisionShape& shape, const btTransform& pose) {
        auto object = std::make_unique<btCollisionObject>();
        object->setWorldTransform(pose);
        object->setCollisionShape(&shape);
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
    };
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    add(groundShape, ToBulletPose(Vector3f(0.0f, -0.5f, 0.0f), identity));
    for (int i = 0; i < kBoxes; ++i)
        add(boxShape, ToBulletPose(BoxPosition(i), identity));
    add(rampShape, ToBulletPose(RampPosition(), RampRotation()));
    // Nothing moves after this point, so the bounds are brought up to date once, outside the timed
    // loop.
    world.updateAabbs();
    // The second argument is the distance between the cap centres, not the full height: 2 - 2 x
    // 0.3 = 1.4. The radius is 0.3 plus a skin of 0.08.
    btCapsuleShape capsule(0.3f + 0.08f, 1.4f);
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int move = 0; move < kMoves; ++move)
        {
            const Vector3f from = path[std::size_t(move)];
            const Vector3f to = from + Displacement(move);
            // A new callback for each sweep, because it remembers the closest hit so far and would
            // otherwise carry it into the next one.
            btCollisionWorld::ClosestConvexResultCallback callback(btVector3(from.x, from.y, from.z),
                                                                   btVector3(to.x, to.y, to.z));
            // Both ends have the identity rotation, so the capsule stays upright along y and only
            // translates.
            world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), callback.m_convexFromWorld),
                                  btTransform(btQuaternion::getIdentity(), callback.m_convexToWorld), callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    // The objects vector is declared after the world and is destroyed first, so the world has to
    // let go of the objects before their memory is freed.
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}
BENCHMARK(BM_LibraryCapsuleSweep)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
