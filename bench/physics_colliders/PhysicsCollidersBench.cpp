// 1,000 static box colliders: moving them by their Transforms (as the beat
// objects are pulled along the track each frame: Transform change message,
// collider, static actor pose) beside setGlobalPose on their actors
// directly; and one fixed step of the physics manager over a scene holding
// them and 100 falling boxes beside the physics layer's own step of the same
// actors (the fixed step adds the transform-message switch around it).
//
// Counters: colliders (shapes in the scene).
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/PhysicsScenes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kColliders = 1000;
constexpr int kFallingBoxes = 100;
constexpr float kStepLength = 0.02f;

struct ColliderBenchScene
{
    PhysicsManager* manager = nullptr;
    std::vector<Transform*> transforms;
    std::vector<physx::PxRigidActor*> actors;
};

// The engine with a manager, and the colliders on a row of GameObjects
// (1.5 apart along x, at y = 5, above the falling boxes' floor).
ColliderBenchScene StartColliderBenchScene()
{
    StartEngineObjectsForTest();
    ColliderBenchScene scene;
    scene.manager = static_cast<PhysicsManager*>(Object::CreateByClassID(
        PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    scene.manager->Reset();
    SetGlobalManager(kManagerPhysicsManager, scene.manager);
    for (int i = 0; i < kColliders; ++i)
    {
        Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Beat", {"Transform"});
        gameObject.GetTransform()->SetPosition(Vector3f(1.5f * float(i % 40), 5.0f, 1.5f * float(i / 40)));
        AddComponentByName(gameObject, "BoxCollider", nullptr);
        auto& box = *static_cast<BoxCollider*>(gameObject.QueryComponentExactClassID(BoxCollider::kClassID));
        scene.transforms.push_back(gameObject.GetTransform());
        scene.actors.push_back(box.GetShape()->getActor());
    }
    return scene;
}

void BM_MoveCollidersByTheirTransforms(benchmark::State& state)
{
    ColliderBenchScene scene = StartColliderBenchScene();
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset += 0.01f;
        for (Transform* transform : scene.transforms)
        {
            Vector3f position = transform->GetPosition();
            position.z += 0.01f;
            transform->SetPosition(position);
        }
    }
    benchmark::DoNotOptimize(offset);
    state.counters["colliders"] = double(scene.actors.size());
    StopEngineObjectsForTest();
}
BENCHMARK(BM_MoveCollidersByTheirTransforms)->Unit(benchmark::kMicrosecond);

// Baseline: the same actors moved by the same amount straight through the
// physics layer.
void BM_SetGlobalPoseOnTheActors(benchmark::State& state)
{
    ColliderBenchScene scene = StartColliderBenchScene();
    for (auto _ : state)
    {
        for (physx::PxRigidActor* actor : scene.actors)
        {
            physx::PxTransform pose = actor->getGlobalPose();
            pose.p.z += 0.01f;
            actor->setGlobalPose(pose, true);
        }
    }
    state.counters["colliders"] = double(scene.actors.size());
    StopEngineObjectsForTest();
}
BENCHMARK(BM_SetGlobalPoseOnTheActors)->Unit(benchmark::kMicrosecond);

void AddFallingBoxes(physx::PxScene& scene)
{
    for (int i = 0; i < kFallingBoxes; ++i)
        PhysicsScenes::AddDynamicBox(scene, *GetDefaultPxMaterial(), physx::PxVec3(0.5f),
                                     PhysicsScenes::FallingBoxPose(i, kFallingBoxes), 1.0f);
    PhysicsScenes::AddStaticBox(scene, *GetDefaultPxMaterial(),
                                PhysicsScenes::FallingBoxesFloorHalfExtents(kFallingBoxes),
                                PhysicsScenes::FallingBoxesFloorPose());
}

void BM_ManagerFixedStep(benchmark::State& state)
{
    PhysicsScenes::ScopedJobScheduler scheduler(0);
    ColliderBenchScene scene = StartColliderBenchScene();
    AddFallingBoxes(*GetPxScene());
    for (auto _ : state)
        scene.manager->StepScene(kStepLength);
    state.counters["colliders"] = double(scene.actors.size());
    StopEngineObjectsForTest();
}
BENCHMARK(BM_ManagerFixedStep)->Unit(benchmark::kMicrosecond);

// Baseline: the layer's own step of the same scene.
void BM_LayerStepOfTheSameActors(benchmark::State& state)
{
    PhysicsScenes::ScopedJobScheduler scheduler(0);
    ColliderBenchScene scene = StartColliderBenchScene();
    AddFallingBoxes(*GetPxScene());
    for (auto _ : state)
        PhysicsScenes::StepScene(*GetPxScene(), kStepLength);
    state.counters["colliders"] = double(scene.actors.size());
    StopEngineObjectsForTest();
}
BENCHMARK(BM_LayerStepOfTheSameActors)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
