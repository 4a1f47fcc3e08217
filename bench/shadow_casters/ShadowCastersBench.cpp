// Shadow-caster culling and culling groups, each beside a plain baseline in
// the same run:
//   - the casters of one directional light among 100,000 nodes (the range
//     jobs with layer, caster and compaction steps) with no job workers and
//     with every worker, against a plain loop testing each box against the
//     same plane volume;
//   - one culling group of 100,000 spheres evaluated for its camera, against
//     a plain sphere-versus-planes loop over the same spheres;
//   - the caster drawing of one shadow-map target, 5,000 parts of 16
//     materials at varied depths on the recording device, against std::sort
//     of the same 5,000 keys alone.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/ShadowMaps/ShadowCasterDrawing.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"
#include "Runtime/Lighting/Shadows/ShadowCasterCulling.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Measures shadow-caster culling, culling groups and caster drawing on worlds built once and
// shared between benchmarks. The scene starts the engine classes, makes a light and fills arrays
// of boxes, nodes and spheres, along with a camera record that the culling code and the plain
// loops both read. The culling benchmarks create the job scheduler for a chosen processor count
// and destroy it afterwards. The drawing benchmarks add a second world of casters, parts and
// ready-made sort keys, which needs the scene's engine start-up first.
constexpr int kNodeCount = 100000;
constexpr int kSphereCount = 100000;
constexpr InstanceID kBenchCamera = 2;

// A stub that answers the renderer interface without drawing. Its layer 0 is included in the
// all-ones culling mask, so the mask rejects none of these nodes.
class BenchCaster : public BaseRenderer
{
public:
    BenchCaster() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

// Installed as the event sender for culling groups, so that changes of state are dropped at no
// real cost.
void IgnoreEvents(CullingGroup&, const CullingGroupEvent*, int) {}

struct CasterScene
{
    std::vector<AABB> bounds;
    // nodes[i] and bounds[i] describe the same object, because the culling input takes the two
    // arrays with one shared count.
    std::vector<SceneNode> nodes;
    // Owns the renderers that the nodes point to. They live on the heap, so those pointers stay
    // valid when the vector grows or the scene is moved.
    std::vector<std::unique_ptr<BenchCaster>> renderers;
    std::vector<Vector4f> spheres;
    Light* sun = nullptr;
    Matrix4x4f worldToClip;
    ShadowCullData cullData;
};

// The engine's classes, a directional light shining across a camera at the
// origin looking along +Z, and 100,000 unit boxes and spheres around it.
CasterScene& GetScene()
{
    static CasterScene s_Scene = [] {
        // The order matters: classes are registered before they are initialised, the message table
        // is created before it is built, and objects are made only after all of this.
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        CreateCullingGroupList();
        SetCullingGroupEventSender(&IgnoreEvents);

        CasterScene scene;
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        auto* transform = static_cast<Transform*>(
            Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform->Reset();
        AttachComponent(gameObject, *transform);
        // Tilts the light so that it does not run along an axis. The squares add up to 0.9961, so
        // the quaternion is close to unit length.
        transform->SetLocalRotation(Quaternionf(0.3f, 0.5f, 0.0f, 0.81f));
        scene.sun = static_cast<Light*>(
            Object::CreateByClassID(Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        scene.sun->Reset();
        scene.sun->SetType(kLightDirectional);
        scene.sun->SetShadows(kShadowsSoft);
        AttachComponent(gameObject, *scene.sun);
        gameObject.Activate();
        // Called last, when rotation, type and activation are set, so that what it prepares
        // reflects the final light.
        scene.sun->Precalc();

        // The fixed seed gives the same boxes and spheres in every run, which keeps results
        // comparable.
        std::mt19937 random(117);
        std::uniform_real_distribution<float> across(-150.0f, 150.0f);
        for (int i = 0; i < kNodeCount; ++i)
        {
            // The height is scaled down to -30 to 30 while x and z span -150 to 150, giving a
            // flat, wide field of boxes.
            const Vector3f at(across(random), across(random) * 0.2f, across(random));
            scene.bounds.emplace_back(at, Vector3f(1.0f, 1.0f, 1.0f));
            scene.renderers.push_back(std::make_unique<BenchCaster>());
            SceneNode node;
            node.renderer = scene.renderers.back().get();
            scene.nodes.push_back(node);
        }
        for (int i = 0; i < kSphereCount; ++i)
            scene.spheres.emplace_back(across(random), across(random), across(random), 1.0f);

        // The camera's record as a cull with lights leaves it: planes at a
        // shadow distance of 50 of a 0.3 .. 100 view.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 100.0f);
        Matrix4x4f view;
        // The projection expects a view that looks down -Z, so flipping Z makes the camera look
        // along +Z.
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MulMatrix4x4(projection, view, scene.worldToClip);
        ShadowCullData& data = scene.cullData;
        data.cameraWorldToClip = data.shadowWorldToClip = scene.worldToClip;
        InvertMatrix4x4Full(scene.worldToClip, data.clipToWorld);
        ExtractProjectionPlanes(scene.worldToClip, data.cameraFrustumPlanes);
        for (Plane& plane : data.cameraFrustumPlanes)
        {
            // Dividing normal and d by the same length leaves the plane where it is but turns d
            // into a distance: a normal of length 2 with d = 6 becomes length 1 with d = 3. The
            // far-plane change below relies on this.
            const float length = Magnitude(plane.normal);
            plane.normal = plane.normal * (1.0f / length);
            plane.d /= length;
        }
        for (int i = 0; i < 6; ++i)
            data.shadowFrustumPlanes[i] = data.cameraFrustumPlanes[i];
        // With the camera at the origin and a normalised plane, d is the plane's distance from the
        // camera, so this pulls the far plane in from 100 to 50. The camera planes keep their own
        // far distance.
        data.shadowFrustumPlanes[kFrustumPlaneFar].d = 50.0f;
        data.shadowDistance = 50.0f;
        data.projectionNear = 0.3f;
        data.projectionFar = 100.0f;
        // Must agree with the two values above: 50 / 100 = 0.5.
        data.shadowDistanceOverFar = 0.5f;
        // Uses the full camera planes and not the shortened shadow ones; the culling group
        // benchmarks read these parameters.
        data.cullingParameters.SetCullingPlanes(data.cameraFrustumPlanes, 6);
        data.cullingParameters.cullingMask = 0xFFFFFFFFu;
        return scene;
    }();
    return s_Scene;
}

// One cull's output around the scene: the node list, the light and its record.
struct CasterCull
{
    CullingOutput output;
    // The output only points at this list, so the list has to outlive the jobs that read it.
    VisibleLightList lights;

    explicit CasterCull(CasterScene& scene)
    {
        output.Init();
        SceneCullingInput& input = output.sceneCullingInput;
        input.parameters.cullingMask = 0xFFFFFFFFu;
        input.renderPath = 1;
        // Points straight at the scene's arrays without copying them, so they must not change
        // while a cull runs.
        input.nodeLists[kCullDynamicRenderers] = RendererNodeList{scene.bounds.data(), scene.nodes.data(), kNodeCount};
        // Each cull gets its own copy of the record, so the shared scene data stays as it was
        // built.
        output.shadowCullData = new ShadowCullData(scene.cullData);
        VisibleLight& entry = lights.lights.emplace_back();
        entry.light = scene.sun;
        entry.type = kLightDirectional;
        output.visibleLights = &lights;
        ShadowedLight* record = new ShadowedLight();
        // Index 0 refers to the single entry added to the light list above.
        record->lightIndex = 0;
        output.shadowedLights.push_back(record);
    }
    ~CasterCull()
    {
        // Waiting comes first because jobs may still be reading these structures. The light list
        // is then detached, since it is a member of this struct and not something for Release to
        // deal with.
        output.WaitForJobs();
        output.visibleLights = nullptr;
        output.Release();
    }
};

// A processor count of 0 runs without workers and -1 lifts the override. The override is set
// before the scheduler is created and is lifted again at the end, so the next benchmark starts
// from the default.
void RunCasterCulling(benchmark::State& state, int processors)
{
    CasterScene& scene = GetScene();
    SetJobSchedulerProcessorCountOverride(processors);
    JobSchedulerCreate();
    int casters = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Building the cull is kept out of the time, and so is tearing it down after the
        // measurement.
        auto cull = std::make_unique<CasterCull>(scene);
        state.ResumeTiming();
        CullShadowCastersForDirectionalLights(1, cull->output.sceneCullingInput.parameters, cull->output);
        // The culling runs in jobs, so the fence has to be passed before the caster list is read.
        // The wait is part of the measured time.
        SyncFence(cull->output.shadowedLights[0]->fence);
        casters = cull->output.shadowedLights[0]->casters[kCullDynamicRenderers].size;
        state.PauseTiming();
        cull.reset();
        state.ResumeTiming();
    }
    // Reports how many nodes survived in the last iteration, so runs with different worker counts
    // can be compared.
    state.counters["casters"] = casters;
    JobSchedulerDestroy();
    SetJobSchedulerProcessorCountOverride(-1);
}

void BM_DirectionalCasters_NoWorkers(benchmark::State& state)
{
    RunCasterCulling(state, 0);
}

void BM_DirectionalCasters_AllWorkers(benchmark::State& state)
{
    RunCasterCulling(state, -1);
}

// The same plane volume, one box at a time.
void BM_DirectionalCasters_PlainBoxLoop(benchmark::State& state)
{
    CasterScene& scene = GetScene();
    const ShadowCullData& data = scene.cullData;
    ShadowCasterPlaneVolume volume;
    // Builds the volume from the same light, shadow planes and distances as the scene record. It
    // is done once before the loop, so only the box tests are timed.
    CalculateLightShadowCasterPlanes(false, data.shadowFrustumPlanes, data.clipToWorld, data.eyePosition, *scene.sun,
                                     volume, 1.0f, data.shadowDistanceOverFar);
    PreparedPlaneGroup prepared[kMaxCullingPlaneGroups];
    // Rearranges the planes into the grouped form that BoxVersusPlaneQuads takes; the return value
    // is the number of groups and not of planes.
    const int preparedCount = TransposePlanes(volume.planes, volume.count, prepared);
    std::vector<int> kept(kNodeCount);
    for (auto _ : state)
    {
        int count = 0;
        for (int i = 0; i < kNodeCount; ++i)
        {
            // count never exceeds i, so the write stays inside the kNodeCount entries even if
            // every box passes.
            if (BoxVersusPlaneQuads(scene.bounds[static_cast<std::size_t>(i)], prepared, preparedCount))
                kept[static_cast<std::size_t>(count++)] = i;
        }
        benchmark::DoNotOptimize(count);
    }
}

void RunCullingGroup(benchmark::State& state, int processors)
{
    CasterScene& scene = GetScene();
    SetJobSchedulerProcessorCountOverride(processors);
    JobSchedulerCreate();
    CullingGroup group;
    // The same camera id is passed to Run below, which ties this group to that run.
    group.SetTargetCamera(kBenchCamera);
    // The group is given the scene's sphere array, which lives for the whole program.
    group.SetBoundingSpheres(scene.spheres.data(), kSphereCount);
    group.Register();
    bool useOcclusion = false;
    for (auto _ : state)
    {
        // Evaluates without occlusion data and with an empty wait handle, so there is no earlier
        // job to wait for.
        CullingGroupManager::Run(kBenchCamera, scene.cullData.cullingParameters, &useOcclusion, nullptr,
                                 JobWaitHandle());
        benchmark::DoNotOptimize(group.GetStates());
    }
    // The group is a local, so it leaves the manager before it goes out of scope and before the
    // scheduler is destroyed.
    group.Unregister();
    JobSchedulerDestroy();
    SetJobSchedulerProcessorCountOverride(-1);
}

void BM_CullingGroup_NoWorkers(benchmark::State& state)
{
    RunCullingGroup(state, 0);
}

void BM_CullingGroup_AllWorkers(benchmark::State& state)
{
    RunCullingGroup(state, -1);
}

void BM_CullingGroup_PlainSphereLoop(benchmark::State& state)
{
    CasterScene& scene = GetScene();
    const CullingParameters& parameters = scene.cullData.cullingParameters;
    std::vector<std::uint8_t> states(kSphereCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kSphereCount; ++i)
        {
            const Vector4f& s = scene.spheres[static_cast<std::size_t>(i)];
            // The first three components are the centre and w is the radius, which is 1 for every
            // sphere in the scene.
            const bool visible = SphereVersusPlaneQuads(Sphere(Vector3f(s.x, s.y, s.z), s.w),
                                                        parameters.transposedPlanes, parameters.transposedPlaneCount);
            states[static_cast<std::size_t>(i)] = visible ? 0x80 : 0;
        }
        benchmark::DoNotOptimize(states.data());
    }
}

// Caster drawing -----------------------------------------------------------------

constexpr int kDrawnCasterCount = 5000;
// 5,000 does not divide evenly by 16: materials 0 to 7 get 313 casters each and 8 to 15 get 312.
constexpr int kDrawnCasterMaterials = 16;

class BenchDrawnCaster : public BaseRenderer
{
public:
    explicit BenchDrawnCaster(int meshKey) : BaseRenderer(kRendererMesh), m_MeshKey(meshKey) {}
    // Adds one for subset 0, giving each draw a visible side effect at almost no cost.
    void Render(int subsetIndex, const ChannelAssigns&) override { drawn += subsetIndex + 1; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
    int GetMeshInternalID() const override { return m_MeshKey; }
    void UpdateTransformInfo() override {}

    // Shared by all casters and never reset, so it is a running total that only serves to keep the
    // draws observable.
    static inline long drawn = 0;

private:
    int m_MeshKey;
};

// 5,000 one-part casters: 16 materials of one caster shader, 64 meshes,
// depths spread over the view.
struct CasterDrawWorld
{
    CasterDrawWorld()
    {
        // Called for its side effect: the classes must be registered before the shader and
        // materials below can be created.
        GetScene();
        // Both device pointers are set before the shader text is parsed, so that its programs are
        // made for the recording device.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
        const std::string pass = "Program \"vp\" { " + program + " } Program \"fp\" { " + program + " }";
        shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText("Shader \"Bench/Caster\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } "
                              "SubShader { Pass { Tags { \"LightMode\"=\"ShadowCaster\" } " +
                                  pass + " } } }",
                              0);
        for (int m = 0; m < kDrawnCasterMaterials; ++m)
            materials[m] = Orvix::Material::CreateMaterial(shader, 0);
        std::mt19937 random(211);
        std::uniform_real_distribution<float> depth(-5.0f, 5.0f);
        // The caster records keep pointers into this vector. Without the reserve, a later
        // emplace_back could move the boxes and leave those pointers dangling.
        bounds.reserve(kDrawnCasterCount);
        for (int i = 0; i < kDrawnCasterCount; ++i)
        {
            // Mesh keys repeat every 64 and materials every 16, so one mesh key always goes with
            // one material: key 37 goes with material 5.
            renderers.push_back(std::make_unique<BenchDrawnCaster>(i % 64));
            bounds.emplace_back(Vector3f(0.0f, 0.0f, depth(random)), Vector3f(1.0f, 1.0f, 1.0f));
            CasterRendererEntry entry;
            entry.renderer = renderers.back().get();
            entries.push_back(entry);
            CasterPartRecord part;
            part.material = materials[i % kDrawnCasterMaterials];
            part.shader = shader;
            parts.push_back(part);
            CasterRecord caster;
            caster.bounds = &bounds.back();
            caster.entryIndex = i;
            // Parts form a half-open range, so caster i owns exactly part i.
            caster.firstPart = i;
            caster.endPart = i + 1;
            casters.push_back(caster);
        }
        // The keys DrawCasterParts makes of them, for the baseline.
        for (int i = 0; i < kDrawnCasterCount; ++i)
        {
            CasterDrawKey key;
            // The mesh key and the depth are computed just as the casters and the matrix below
            // have them. A centre at z = 2 gives a depth of 0.7, and the range -5 to 5 maps to 0
            // to 1.
            key.key = MakeCasterSortKey(false, parts[static_cast<std::size_t>(i)].material->GetShadowCasterHash(),
                                        i % 64, bounds[static_cast<std::size_t>(i)].m_Center.z * 0.1f + 0.5f);
            key.casterIndex = static_cast<std::uint64_t>(i);
            key.partIndex = static_cast<std::uint64_t>(i);
            keys.push_back(key);
        }
        // Identity but for depth: clip z = 0.1 z + 0.5, within 0..1.
        cull.cameraWorldToClip.SetIdentity();
        // Has to match the depth formula used for the keys above, or the two benchmarks would sort
        // different values.
        cull.cameraWorldToClip.Get(2, 2) = 0.1f;
        cull.cameraWorldToClip.Get(2, 3) = 0.5f;
    }

    RecordingGfxDevice device;
    Shader* shader = nullptr;
    Orvix::Material* materials[kDrawnCasterMaterials] = {};
    std::vector<std::unique_ptr<BenchDrawnCaster>> renderers;
    std::vector<AABB> bounds;
    dynamic_array<CasterRecord> casters;
    dynamic_array<CasterPartRecord> parts;
    dynamic_array<CasterRendererEntry> entries;
    std::vector<CasterDrawKey> keys;
    ShadowCullData cull;
};

CasterDrawWorld& GetCasterDrawWorld()
{
    static CasterDrawWorld s_World;
    return s_World;
}

void BM_DrawCasterParts(benchmark::State& state)
{
    CasterDrawWorld& world = GetCasterDrawWorld();
    GlobalShaderState& global = GetGlobalShaderState();
    // The same casters, parts and entries are submitted in every iteration, and the device set in
    // the world's constructor receives the draws.
    for (auto _ : state)
        DrawCasterParts(0, world.cull, global, world.casters, world.parts, world.entries);
    benchmark::DoNotOptimize(BenchDrawnCaster::drawn);
    state.counters["parts"] = kDrawnCasterCount;
}

// The sort alone: the same keys copied back and sorted each time.
void BM_DrawCasterParts_SortKeysOnly(benchmark::State& state)
{
    CasterDrawWorld& world = GetCasterDrawWorld();
    std::vector<CasterDrawKey> keys(world.keys.size());
    for (auto _ : state)
    {
        // std::sort works in place, so without a fresh copy every iteration after the first would
        // sort keys already in order. The copy is included in the time.
        std::copy(world.keys.begin(), world.keys.end(), keys.begin());
        // Compares the key alone; casters with equal keys may end up in any order among
        // themselves.
        std::sort(keys.begin(), keys.end(), [](const CasterDrawKey& a, const CasterDrawKey& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(keys.data());
    }
}
} // namespace

BENCHMARK(BM_DirectionalCasters_NoWorkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectionalCasters_AllWorkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectionalCasters_PlainBoxLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullingGroup_NoWorkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullingGroup_AllWorkers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullingGroup_PlainSphereLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCasterParts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCasterParts_SortKeysOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
