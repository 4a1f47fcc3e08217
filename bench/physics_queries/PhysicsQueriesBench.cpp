// Scene queries and event delivery of the physics manager.
//
// 10,000 closest-hit rays (straight down onto a grid of 2,000 static box
// colliders, about half of them hitting) through PhysicsManager::Raycast
// (filter callback, the layer's broad phase and exact primitive test, the
// hit record) beside the simulation library's own rayTest with a plain
// closest-hit callback over a world of the same 2,000 boxes.
//
// 1,000 trigger pairs entering in one step through ProcessSimulationEvents
// (records, pair set, four targets per pair, two of them different
// GameObjects) beside 1,000 plain DeliverMessage calls of the same message.
//
// Counters: rays hitting (of 10,000); deliveries.
#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "tests/Support/EngineClasses.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// 2,000 boxes in rows of 50 make 40 rows. With a spacing of 2, their centres run from 0 to 98 in x
// and from 0 to 78 in z.
constexpr int kColliders = 2000;
constexpr int kGridWidth = 50;
constexpr float kSpacing = 2.0f;
constexpr int kRays = 10000;
constexpr int kTriggerPairs = 1000;

Vector3f GridPosition(int i)
{
    // The remainder picks the column and the quotient the row: box 51 is at (2, 0, 2).
    return Vector3f(kSpacing * float(i % kGridWidth), 0.0f, kSpacing * float(i / kGridWidth));
}

// Deterministic ray origins over the grid, 10 above it.
std::vector<Vector3f> RayOrigins()
{
    std::vector<Vector3f> origins;
    // The fixed seed gives both ray benchmarks the same origins, so their hit counters can be
    // compared.
    std::uint32_t state = 12345u;
    auto next = [&state] {
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits.
        // The low bits of such a generator repeat quickly, so the lowest 8 are dropped; the 24
        // left fit a float exactly and the result lies in [0, 1).
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    // The origins cover x from -0.5 to about 99.5 and z from -0.5 to about 79.5, beginning at the
    // outer faces of unit boxes centred on 0.
    for (int i = 0; i < kRays; ++i)
        origins.emplace_back(next() * kSpacing * kGridWidth - 0.5f, 10.0f,
                             next() * kSpacing * (kColliders / kGridWidth) - 0.5f);
    return origins;
}

// Has to run before AddBox, which needs the engine objects started. The manager is reset before it
// is registered as the global one, and callers end with StopEngineObjectsForTest.
PhysicsManager* StartManager()
{
    StartEngineObjectsForTest();
    auto* manager = static_cast<PhysicsManager*>(
        Object::CreateByClassID(PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGlobalManager(kManagerPhysicsManager, manager);
    return manager;
}

BoxCollider& AddBox(const char* name, const Vector3f& position, bool trigger)
{
    Orvix::GameObject& gameObject = *CreateGameObjectWithComponents(name, {"Transform"});
    // The Transform is placed before the collider is added, so the collider is added to an object
    // already at its final position.
    gameObject.GetTransform()->SetPosition(position);
    AddComponentByName(gameObject, "BoxCollider", nullptr);
    // The result of the lookup is used without a check: it relies on the line above having added a
    // collider of exactly this class.
    auto& box = *static_cast<BoxCollider*>(gameObject.QueryComponentExactClassID(BoxCollider::kClassID));
    box.SetIsTrigger(trigger);
    return box;
}

void BM_ManagerRaycast(benchmark::State& state)
{
    PhysicsManager* manager = StartManager();
    for (int i = 0; i < kColliders; ++i)
        AddBox("Box", GridPosition(i), false);
    const std::vector<Vector3f> origins = RayOrigins();
    const Vector3f down(0.0f, -1.0f, 0.0f);
    int hits = 0;
    for (auto _ : state)
    {
        // Cleared on every pass, so the counter reports the hits of one pass over the 10,000 rays
        // and not a sum that grows with the iteration count.
        hits = 0;
        for (const Vector3f& origin : origins)
        {
            RaycastHit hit;
            // Rays start at y = 10 and reach 100 down, well past the boxes around y = 0. The
            // baseline ends its rays at the same depth.
            hits += manager->Raycast(Ray(origin, down), hit, 0xFFFFFFFFu, 0, 100.0f) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    StopEngineObjectsForTest();
}
BENCHMARK(BM_ManagerRaycast)->Unit(benchmark::kMillisecond);

// Baseline: the simulation library's world of the same boxes and its own
// closest-hit ray test.
void BM_LibraryRayTest(benchmark::State& state)
{
    // The world keeps pointers to the three objects declared before it. Locals are destroyed in
    // reverse order, so the world goes first.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // Half extents of 0.5 make a unit box. All 2,000 objects share this one shape.
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int i = 0; i < kColliders; ++i)
    {
        auto object = std::make_unique<btCollisionObject>();
        const Vector3f p = GridPosition(i);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        object->setCollisionShape(&shape);
        // The world stores the raw pointer while the vector owns the object. Moving the
        // unique_ptr, or growing the vector, leaves the object's address unchanged.
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
    }
    // One refresh of the bounds is enough, because no box moves after this.
    world.updateAabbs();
    const std::vector<Vector3f> origins = RayOrigins();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const Vector3f& origin : origins)
        {
            const btVector3 from(origin.x, origin.y, origin.z);
            const btVector3 to(origin.x, origin.y - 100.0f, origin.z);
            // A callback keeps the closest hit found so far, so each ray needs a new one; a reused
            // one would carry over the hit of an earlier ray.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    // The objects vector is destroyed before the world, so the objects are taken out here;
    // otherwise the world's destructor would reach freed objects.
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}
BENCHMARK(BM_LibraryRayTest)->Unit(benchmark::kMillisecond);

// The three vectors run in parallel: index i in each belongs to the same pair. The collider
// pointers are not owned.
struct TriggerPairScene
{
    std::vector<BoxCollider*> triggers;
    std::vector<BoxCollider*> others;
    std::vector<physx::PxTriggerPair> pairs;
};

TriggerPairScene MakeTriggerPairs()
{
    TriggerPairScene scene;
    for (int i = 0; i < kTriggerPairs; ++i)
    {
        scene.triggers.push_back(&AddBox("Beat", Vector3f(3.0f * float(i), 0.0f, 0.0f), true));
        // The two colliders of a pair stand 10 apart in z and pairs 3 apart in x. No simulation
        // step finds these pairs; the records filled in below are what reports the touch.
        scene.others.push_back(&AddBox("Racer", Vector3f(3.0f * float(i), 0.0f, 10.0f), false));
        physx::PxTriggerPair pair;
        pair.triggerShape = scene.triggers.back()->GetShape();
        pair.otherShape = scene.others.back()->GetShape();
        // Touch found marks the pair as entering, the case this benchmark measures.
        pair.status = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND;
        scene.pairs.push_back(pair);
    }
    return scene;
}

void BM_ProcessTriggerEnterEvents(benchmark::State& state)
{
    PhysicsManager* manager = StartManager();
    TriggerPairScene scene = MakeTriggerPairs();
    for (auto _ : state)
    {
        // Calls the simulation callback by hand in place of a step, so no simulation time is
        // included. The records must be handed over before ProcessSimulationEvents, which works on
        // what the callback received.
        manager->onTrigger(scene.pairs.data(), physx::PxU32(scene.pairs.size()));
        manager->ProcessSimulationEvents();
    }
    // Computed from the constants, not counted during the run: two deliveries for each of 1,000
    // pairs, 2,000 per iteration.
    state.counters["deliveries"] = double(2 * kTriggerPairs);
    StopEngineObjectsForTest();
}
BENCHMARK(BM_ProcessTriggerEnterEvents)->Unit(benchmark::kMicrosecond);

// Baseline: the message delivered once to each trigger's GameObject.
void BM_PlainDeliverMessage(benchmark::State& state)
{
    // The returned manager is not needed, as messages go straight to the triggers; the call is
    // there to set up the same scene as the event benchmark.
    StartManager();
    TriggerPairScene scene = MakeTriggerPairs();
    for (auto _ : state)
    {
        for (int i = 0; i < kTriggerPairs; ++i)
        {
            // The message data is built inside the loop, so its cost is part of each delivery. It
            // carries the other collider under the base Collider class ID.
            MessageData data = MessageData::FromObject(scene.others[i], Collider::kClassID);
            scene.triggers[i]->DeliverMessage(kMessageOnTriggerEnter, data);
        }
    }
    // One delivery for each pair, half the number of the event benchmark, so compare the two times
    // per delivery.
    state.counters["deliveries"] = double(kTriggerPairs);
    StopEngineObjectsForTest();
}
BENCHMARK(BM_PlainDeliverMessage)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
