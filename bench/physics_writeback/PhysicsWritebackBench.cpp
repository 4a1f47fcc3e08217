// The fixed step's write-back and the frame's interpolation over 5,000 awake
// rigid bodies on 8 hierarchy levels (625 chains, each body a child of the
// one above), beside a flat loop that sets the same poses on the same
// Transforms with Transform::SetPositionAndRotation. The bodies fall freely
// (no shapes), so every one stays awake.
//
// Counters: bodies.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/PhysicsScenes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kChains = 625;
constexpr int kLevels = 8;
constexpr float kStepLength = 0.02f;

struct WritebackBenchScene
{
    PhysicsManager* manager = nullptr;
    std::vector<Rigidbody*> bodies;
};

WritebackBenchScene StartWritebackBenchScene(int interpolation)
{
    StartEngineObjectsForTest();
    WritebackBenchScene scene;
    scene.manager = static_cast<PhysicsManager*>(Object::CreateByClassID(
        PhysicsManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    scene.manager->Reset();
    SetGlobalManager(kManagerPhysicsManager, scene.manager);
    for (int chain = 0; chain < kChains; ++chain)
    {
        Transform* parent = nullptr;
        for (int level = 0; level < kLevels; ++level)
        {
            Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Body", {"Transform"});
            gameObject.GetTransform()->SetParent(parent);
            gameObject.GetTransform()->SetPosition(Vector3f(float(chain % 25) * 2.0f, float(level), float(chain / 25) * 2.0f));
            auto* body = static_cast<Rigidbody*>(AddComponentByName(gameObject, "Rigidbody", nullptr));
            body->SetInterpolation(interpolation);
            scene.bodies.push_back(body);
            parent = gameObject.GetTransform();
        }
    }
    // Two steps: the bodies move, and the interpolated ones hold two poses.
    scene.manager->StepScene(kStepLength);
    scene.manager->StepScene(kStepLength);
    return scene;
}

void BM_WriteBack(benchmark::State& state)
{
    PhysicsScenes::ScopedJobScheduler scheduler(0);
    WritebackBenchScene scene = StartWritebackBenchScene(0);
    for (auto _ : state)
    {
        scene.manager->SetTransformMessageEnabled(false);
        scene.manager->WriteBackBodies();
        scene.manager->SetTransformMessageEnabled(true);
    }
    state.counters["bodies"] = double(scene.bodies.size());
    StopEngineObjectsForTest();
}
BENCHMARK(BM_WriteBack)->Unit(benchmark::kMicrosecond);

void BM_Interpolate(benchmark::State& state)
{
    PhysicsScenes::ScopedJobScheduler scheduler(0);
    WritebackBenchScene scene = StartWritebackBenchScene(1);
    for (Rigidbody* body : scene.bodies)
        body->GetInterpolationNode()->hold = 0;
    for (auto _ : state)
        scene.manager->InterpolateAt(10.01, 10.0, kStepLength);
    state.counters["bodies"] = double(scene.bodies.size());
    StopEngineObjectsForTest();
}
BENCHMARK(BM_Interpolate)->Unit(benchmark::kMicrosecond);

// Baseline: the same poses set on the same Transforms in list order.
void BM_FlatSetPositionAndRotation(benchmark::State& state)
{
    PhysicsScenes::ScopedJobScheduler scheduler(0);
    WritebackBenchScene scene = StartWritebackBenchScene(0);
    std::vector<Transform*> transforms;
    std::vector<Vector3f> positions;
    std::vector<Quaternionf> rotations;
    for (Rigidbody* body : scene.bodies)
    {
        transforms.push_back(body->GetTransformPtr());
        positions.push_back(body->GetPosition());
        rotations.push_back(body->GetRotation());
    }
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetPositionAndRotation(positions[i], rotations[i]);
    }
    state.counters["bodies"] = double(scene.bodies.size());
    StopEngineObjectsForTest();
}
BENCHMARK(BM_FlatSetPositionAndRotation)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
