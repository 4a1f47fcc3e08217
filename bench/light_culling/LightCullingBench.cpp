// Culling 1,000 point and spot lights for one camera (gathering, the sphere
// jobs with screen rectangles, and the visible-list build) with no job
// workers and with every worker, beside the plain baseline: one loop of
// DistanceOutsidePlanes over the same spheres.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Both benchmarks draw on one scene that GetScene builds on first use: real engine lights, a
// sphere recorded for each of them, and the camera's matrix and planes. BM_CullLights creates the
// job scheduler before its timed loop and destroys it afterwards, since the processor override has
// to be in place when the scheduler starts. The plain loop reads just the stored spheres and
// planes, so it needs no scheduler.
constexpr int kLightCount = 1000;

struct Scene
{
    LightCullingParameters parameters;
    std::vector<Sphere> spheres;
};

// The engine's classes, the light list and 1,000 lights scattered in front
// of a camera at the origin looking along +Z, a third of them spots.
const Scene& GetScene()
{
    // Built once, on the first call. Both benchmarks call GetScene ahead of their loops, so this
    // set-up is not timed. The class tables and the light manager come first because the loop
    // below creates objects by class ID and activates lights.
    static const Scene s_Scene = [] {
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        CreateLightManager();

        Scene scene;
        std::mt19937 random(1000);
        std::uniform_real_distribution<float> across(-80.0f, 80.0f);
        // Depth starts behind the camera so that some lights can be rejected: a point light at z =
        // -20 with range 15 reaches only z = -5, short of the near plane at 0.3.
        std::uniform_real_distribution<float> depth(-20.0f, 150.0f);
        std::uniform_real_distribution<float> range(1.0f, 15.0f);
        for (int i = 0; i < kLightCount; ++i)
        {
            auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
                Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            gameObject.Reset();
            auto* transform = static_cast<Transform*>(Object::CreateByClassID(
                Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            transform->Reset();
            AttachComponent(gameObject, *transform);
            transform->SetPosition(Vector3f(across(random), across(random), depth(random)));
            auto* light = static_cast<Light*>(Object::CreateByClassID(
                Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            light->Reset();
            light->SetType(i % 3 == 0 ? kLightSpot : kLightPoint);
            light->SetRange(range(random));
            AttachComponent(gameObject, *light);
            gameObject.Activate();
            light->Precalc();
            // A flat-ended cone has its rim at range / cos(half angle) from the tip, so a spot
            // needs a larger sphere than its range: range 10 with a half angle of 30 degrees gives
            // about 11.55.
            const float radius =
                light->GetRange() * (light->GetType() == kLightSpot ? light->GetInvCosHalfSpotAngle() : 1.0f);
            scene.spheres.emplace_back(light->GetWorldPosition(), radius);
        }

        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        Matrix4x4f view;
        // Flips Z, because the projection looks down -Z while this camera looks along +Z: a light
        // at z = 10 lands at -10 in view space.
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        LightCullingParameters& p = scene.parameters;
        MulMatrix4x4(projection, view, p.worldToClip);
        // Taken from the combined matrix, so the planes are in world space like the sphere
        // centres.
        ExtractProjectionPlanes(p.worldToClip, p.cullingPlanes);
        p.cullingPlaneCount = 6;
        p.nearClip = 0.3f;
        p.farClip = 1000.0f;
        p.shadowDistance = 150.0f;
        return scene;
    }();
    return s_Scene;
}

void BM_CullLights(benchmark::State& state)
{
    const Scene& scene = GetScene();
    // Arg 0 poses as a single processor; arg 1 passes -1, the same value that clears the override
    // at the end.
    SetJobSchedulerProcessorCountOverride(state.range(0) == 0 ? 1 : -1);
    JobSchedulerCreate();
    VisibleLightList list;
    for (auto _ : state)
    {
        CullLights(scene.parameters, list);
        benchmark::DoNotOptimize(list.lights.data());
    }
    state.counters["workers"] = double(GetJobWorkerCount());
    state.counters["listed"] = double(list.lights.size());
    JobSchedulerDestroy();
    SetJobSchedulerProcessorCountOverride(-1);
}
// Wall time, because work done on job threads would not show in the main thread's CPU time.
BENCHMARK(BM_CullLights)->Arg(0)->Arg(1)->ArgName("allWorkers")->UseRealTime();

void BM_DistanceOutsidePlanesLoop(benchmark::State& state)
{
    const Scene& scene = GetScene();
    const LightCullingParameters& p = scene.parameters;
    for (auto _ : state)
    {
        int visible = 0;
        // A sphere counts while its radius exceeds the distance: at distance 5, radius 7 counts
        // and radius 5 does not.
        for (const Sphere& sphere : scene.spheres)
            visible += sphere.radius > DistanceOutsidePlanes(sphere.center, p.cullingPlanes, p.cullingPlaneCount);
        benchmark::DoNotOptimize(visible);
    }
}
BENCHMARK(BM_DistanceOutsidePlanesLoop)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
