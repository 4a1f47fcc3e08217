// One hundred steps of 1,000 unit boxes falling onto a floor: through the
// physics layer (filter shader, touch comparison and events, the step as a
// task on the engine's job threads, the fixed step's polling loop), beside
// the same bodies stepped by the simulation library's own stepSimulation on
// one thread with the same solver iteration count (the layer's default 4
// position + 1 velocity iterations) and sleep rule (the layer's 0.4 s below
// 0.005 of kinetic energy per unit mass, taken as 0.1 m/s and 0.1 rad/s),
// so the two do the same work and the ratio shows the layer's cost.
//
// Arguments: job worker threads for the layer (-1: one per processor but the
// calling thread). Counters: steps_per_s; contact_reports (layer only) shows
// the events were made.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/PhysicsScenes.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <unistd.h>

#include <memory>
#include <vector>

using namespace physx;

namespace
{
constexpr int kBoxes = 1000;
constexpr int kSteps = 100;
constexpr float kStepLength = 0.02f;
constexpr int kSolverIterations = 5;

class CountingEvents final : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            points += pairs[i].extractContacts(buffer, 16);
        reports += count;
    }
    void onTrigger(PxTriggerPair*, PxU32 count) override { reports += count; }

    long reports = 0;
    long points = 0;

private:
    PxContactPairPoint buffer[16];
};

unsigned ResolveWorkers(std::int64_t arg)
{
    if (arg >= 0)
        return static_cast<unsigned>(arg);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return processors > 1 ? static_cast<unsigned>(processors - 1) : 0;
}

void ReleaseScene(PxScene& scene)
{
    std::vector<PxActor*> actors(scene.getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC |
                                                   PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    scene.getActors(PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC,
                    actors.data(), static_cast<PxU32>(actors.size()));
    for (PxActor* actor : actors)
        actor->release();
    scene.release();
}

void BM_LayerStep(benchmark::State& state)
{
    StartEngineBaseForTests();
    const unsigned workers = ResolveWorkers(state.range(0));
    PhysicsScenes::ScopedJobScheduler scheduler(workers);
    CountingEvents events;
    PhysicsScenes::PhysicsInstance instance;
    if (!instance.IsValid())
    {
        state.SkipWithError("the physics layer did not start");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        PxScene* scene = instance.CreateScene(PhysicsScenes::ReportingFilterShader, &events);
        PhysicsScenes::BuildFallingBoxes(*scene, instance.Material(), kBoxes);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            PhysicsScenes::StepScene(*scene, kStepLength);
        state.PauseTiming();
        ReleaseScene(*scene);
        state.ResumeTiming();
    }
    state.counters["workers"] = workers;
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSteps), benchmark::Counter::kIsRate);
    state.counters["contact_reports"] =
        static_cast<double>(events.reports) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LayerStep)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same floor and boxes in the simulation library's own world.
struct DirectWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape floorShape;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    DirectWorld()
        : floorShape(btVector3(PhysicsScenes::FallingBoxesFloorHalfExtents(kBoxes).x,
                               PhysicsScenes::FallingBoxesFloorHalfExtents(kBoxes).y,
                               PhysicsScenes::FallingBoxesFloorHalfExtents(kBoxes).z))
    {
        world.setGravity(btVector3(0, PhysicsScenes::kGravity, 0));
        world.getSolverInfo().m_numIterations = kSolverIterations;
        const PxVec3 floor = PhysicsScenes::FallingBoxesFloorPose().p;
        Add(floorShape, 0.0f, btVector3(floor.x, floor.y, floor.z));
        for (int i = 0; i < kBoxes; ++i)
        {
            const PxVec3 p = PhysicsScenes::FallingBoxPose(i, kBoxes).p;
            Add(boxShape, 1.0f, btVector3(p.x, p.y, p.z));
        }
    }
    ~DirectWorld()
    {
        for (const auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    void Add(btBoxShape& shape, float mass, const btVector3& position)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = 0.6f;
        info.m_restitution = 0.0f;
        info.m_linearSleepingThreshold = 0.1f;
        info.m_angularSleepingThreshold = 0.1f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
};

void BM_DirectStepSimulation(benchmark::State& state)
{
    StartEngineBaseForTests();
    // The library's sleep delay is process-wide.
    const btScalar deactivationTime = gDeactivationTime;
    gDeactivationTime = 0.4f;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<DirectWorld>();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            world->world.stepSimulation(kStepLength, 0);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    gDeactivationTime = deactivationTime;
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSteps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectStepSimulation)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
