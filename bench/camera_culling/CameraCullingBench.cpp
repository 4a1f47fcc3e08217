// Camera::Cull over scenes of 10,000 and 100,000 renderer nodes with 0, 1
// and all job workers, beside a single-threaded loop of IntersectAABBPlanes
// over the same boxes and planes (the plain frustum test with no layer,
// distance, list or job work).
//
// Counters: nodes_per_s (rate), visible, workers.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MatrixGfxDevice.h"
#include "tests/Support/SizedScreen.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// The smallest renderer a scene will accept. World::renderers owns these objects, while the scene
// is handed raw pointers to them.
class BenchRenderer : public BaseRenderer
{
public:
    explicit BenchRenderer(const AABB& bounds) : BaseRenderer(kRendererMesh)
    {
        // The transform data is written by hand and must agree with itself. The local box sits at
        // the origin with the same extent, and the matrix carries it to the world centre: a centre
        // of (10, 0, 0) gives a local box around 0 and a translation of 10 on x.
        m_TransformInfo.worldAABB = bounds;
        m_TransformInfo.localAABB = AABB(Vector3f(), bounds.m_Extent);
        m_TransformInfo.worldMatrix.SetTranslate(bounds.m_Center);
        // Both flags are cleared because the data above is already complete, and
        // UpdateTransformInfo below is empty and could not refill it.
        m_TransformDirty = 0;
        m_BoundsDirty = 0;
    }
    void Render(int, const ChannelAssigns&) override {}
    // This is constant; the layer that varies between nodes is passed separately to AddNode in
    // SetNodeCount.
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

// The engine brought up as far as a camera on a game object needs, once.
struct World
{
    // The device and the two surfaces are registered by address in the constructor, so they have
    // to live as long as the engine uses them. GetWorld keeps them in a static.
    MatrixGfxDevice device;
    RenderSurfaceBase backBufferColor;
    RenderSurfaceBase backBufferDepth;
    Camera* camera = nullptr;
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    Plane planes[6];

    World()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        CreateObjectRegistry();
        ClearGlobalManagerPointers();
        InitializeEngineClassesForTests();
        backBufferColor.isDefault = 1;
        backBufferColor.isColor = 1;
        backBufferDepth.isDefault = 1;
        device.SetBackBufferSurfacesForTest(&backBufferColor, &backBufferDepth);
        SetGfxDevice(&device);
        InitScreenManager(std::make_unique<SizedScreen>(1280, 720));
        CreateCameraRegistry();

        // Objects are created, Reset, attached and then told they are loaded. The game object is
        // activated last, once both the transform and the camera are attached to it.
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Orvix::Component*>(Object::CreateByClassID(
            Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        camera = static_cast<Camera*>(
            Object::CreateByClassID(Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        AttachComponent(gameObject, *camera);
        camera->OnAfterLoad(kAfterLoadCreatedAtRuntime);
        gameObject.Activate();
        // The far distance equals the half-width of the cube that SetNodeCount fills, whose
        // coordinates run from -200 to 200.
        camera->SetFar(200.0f);
        float distances[kLayerCount] = {};
        // Only layer 3 gets a non-zero distance, shorter than the far distance of 200. Layers are
        // drawn evenly from 0 to 9, so about a tenth of the nodes carry it.
        distances[3] = 60.0f;
        camera->SetLayerCullDistances(distances);
        // Every layer bit is set except bit 7, which leaves about one node in ten outside the
        // mask. The plain plane loop ignores layers, so the two visible counts need not match.
        camera->SetCullingMask(~(1u << 7));
    }

    // Boxes spread over a cube of 400 units around the camera, layers 0-9;
    // about a tenth of them in view.
    void SetNodeCount(int count)
    {
        RendererScene& scene = GetSceneRendererRegistry();
        // The library may call a benchmark function several times with the same arguments while it
        // settles on an iteration count; an unchanged count keeps the existing scene and planes.
        if (scene.GetNodeCount() == count)
            return;
        // The scene is emptied before renderers.clear() destroys the objects it points to.
        // Removing the last index each time keeps the index valid as the count shrinks.
        while (scene.GetNodeCount() > 0)
            scene.RemoveRenderer(scene.GetNodeCount() - 1);
        renderers.clear();
        // The fixed seed is applied again on each rebuild, so a given count produces the same
        // boxes whichever benchmark asks first.
        std::mt19937 random(77);
        std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
        std::uniform_int_distribution<int> layer(0, 9);
        for (int i = 0; i < count; ++i)
        {
            const AABB bounds(Vector3f(coordinate(random), coordinate(random), coordinate(random)),
                              Vector3f(1, 1, 1));
            renderers.push_back(std::make_unique<BenchRenderer>(bounds));
            scene.AddNode(renderers.back().get(), layer(random), bounds);
        }
        // The planes come from the same camera that BM_CameraCull uses. They are refreshed only on
        // a rebuild, so a camera change made later would not reach the plain loop until the count
        // changes.
        CullingParameters parameters;
        camera->CalculateCullingParameters(parameters);
        for (int i = 0; i < 6; ++i)
            planes[i] = parameters.cullingPlanes[i];
    }
};

World& GetWorld()
{
    // Built on first use, inside a running benchmark, and then shared by both benchmarks.
    static World world;
    return world;
}

// -1 stands for "all": one worker per processor but the calling thread.
int ResolveWorkers(std::int64_t arg)
{
    if (arg >= 0)
        return static_cast<int>(arg);
    // With 8 processors this gives 7 workers; with one, or when sysconf fails and returns -1, it
    // gives 0.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return processors > 1 ? static_cast<int>(processors - 1) : 0;
}

void BM_CameraCull(benchmark::State& state)
{
    World& world = GetWorld();
    const int nodes = static_cast<int>(state.range(0));
    const int workers = ResolveWorkers(state.range(1));
    world.SetNodeCount(nodes);
    // The override counts the calling thread too, so 1 worker is asked for as 2 processors. It has
    // to be set before the scheduler is created, and goes back to -1 afterwards.
    SetJobSchedulerProcessorCountOverride(workers + 1);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
    int visible = 0;
    for (auto _ : state)
    {
        // A new output is set up and released in each iteration, so that cost is part of the
        // timing. WaitForJobs comes before Release so that no job is still working on the output
        // when it is let go.
        CullingOutput output;
        output.Init();
        world.camera->CullForFrame(output);
        visible = output.visibleRenderers.size();
        output.WaitForJobs();
        output.Release();
    }
    // Destroying the scheduler here lets the next run create one with a different worker count.
    JobSchedulerDestroy();
    // The rate is nodes times iterations over elapsed time: 10,000 nodes over 1,000 iterations in
    // 0.5 s reports 20 million per second.
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["visible"] = visible;
    state.counters["workers"] = workers;
}

void BM_IntersectAABBPlanesLoop(benchmark::State& state)
{
    World& world = GetWorld();
    const int nodes = static_cast<int>(state.range(0));
    world.SetNodeCount(nodes);
    const RendererScene& scene = GetSceneRendererRegistry();
    // Fetched after SetNodeCount, since a rebuild replaces the scene's nodes.
    const AABB* bounds = scene.GetDynamicBounds();
    int visible = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reports one pass and not the sum of all iterations.
        visible = 0;
        for (int i = 0; i < nodes; ++i)
            visible += IntersectAABBPlanes(bounds[i], world.planes, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["visible"] = visible;
}
} // namespace

// Two node counts times three worker settings make six runs. Wall-clock time is used because the
// main thread's CPU time would miss work done on the workers.
BENCHMARK(BM_CameraCull)
    ->ArgNames({"nodes", "workers"})
    ->ArgsProduct({{10000, 100000}, {0, 1, -1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_IntersectAABBPlanesLoop)->ArgName("nodes")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
