// One hundred fixed steps of 1,000 unit boxes (2D rigid bodies with box
// colliders) falling onto a ground box: through the 2D manager's step (the
// step limits, the write-back into the Transforms, the post-step contact
// pass), beside the physics library's own world step alone on the same
// bodies. The scene is built afresh, untimed, for every iteration.
//
// Counters: bodies; awake (bodies still awake after the steps, both runs
// alike when they did the same work).
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_body.h>

namespace
{
constexpr int kBoxes = 1000;
constexpr int kColumns = 100;
constexpr int kSteps = 100;
constexpr float kStepLength = 0.02f;

void StartStepBenchScene()
{
    StartEngineObjectsForTest();
    CreatePhysics2DModule();
    auto* settings = static_cast<Physics2DSettings*>(Object::CreateByClassID(
        Physics2DSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGlobalManager(kManagerPhysics2DSettings, settings);
    settings->OnAfterLoad(0);

    Orvix::GameObject& ground = *CreateGameObjectWithComponents("Ground", {"Transform"});
    ground.GetTransform()->SetPosition(Vector3f(float(kColumns) * 0.75f, -0.5f, 0.0f));
    static_cast<BoxCollider2D*>(AddComponentByName(ground, "BoxCollider2D", nullptr))
        ->SetSize(Vector2f(float(kColumns) * 1.5f + 10.0f, 1.0f));
    for (int i = 0; i < kBoxes; ++i)
    {
        Orvix::GameObject& box = *CreateGameObjectWithComponents("Box", {"Transform"});
        box.GetTransform()->SetPosition(Vector3f(float(i % kColumns) * 1.5f, 1.0f + float(i / kColumns) * 1.5f, 0.0f));
        AddComponentByName(box, "Rigidbody2D", nullptr);
        AddComponentByName(box, "BoxCollider2D", nullptr);
    }
}

void StopStepBenchScene()
{
    StopEngineObjectsForTest();
    DestroyPhysics2DModule();
}

int CountAwake()
{
    int awake = 0;
    for (const b2Body* body = GetPhysics2DWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
        awake += body->GetType() == b2_dynamicBody && body->IsAwake() ? 1 : 0;
    return awake;
}

void BM_ManagerStep(benchmark::State& state)
{
    int awake = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        StartStepBenchScene();
        Physics2DManager& manager = *GetPhysics2DManager();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            manager.StepWorld(kStepLength);
        state.PauseTiming();
        awake = CountAwake();
        StopStepBenchScene();
        state.ResumeTiming();
    }
    state.counters["bodies"] = kBoxes;
    state.counters["awake"] = awake;
}
BENCHMARK(BM_ManagerStep)->Unit(benchmark::kMillisecond);

// Baseline: the library's world step alone, same bodies, same iterations.
void BM_LibraryWorldStep(benchmark::State& state)
{
    int awake = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        StartStepBenchScene();
        b2World& world = *GetPhysics2DWorld();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            world.Step(kStepLength, 8, 3);
        state.PauseTiming();
        awake = CountAwake();
        StopStepBenchScene();
        state.ResumeTiming();
    }
    state.counters["bodies"] = kBoxes;
    state.counters["awake"] = awake;
}
BENCHMARK(BM_LibraryWorldStep)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
