// Directional shadow set-up for a four-cascade light over 1,000 casters,
// beside a plain loop that only unions the same boxes, in the same run:
//   - the whole job: caster entries and material table, map size, then the
//     projection set-up (caster parts, caster bounds, cascades, caster
//     masks), run on the calling thread;
//   - the cascade fit alone over the unioned bounds, in the stable and the
//     receiver-fitted modes.
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/ShadowMaps/ShadowMapJob.h"
#include "Runtime/Lighting/ShadowMaps/ShadowProjection.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Support/CountingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Sizes the random boxes, the node list and the caster index list, and is the item count of each
// iteration, so the three benchmarks report rates per caster that can be compared.
constexpr int kCasterCount = 1000;

// Input shared by the benchmarks. The job scene hands out a raw pointer to the casters buffer, so
// the vector must not be resized once built; GetScene returns it const.
struct SetupScene
{
    std::vector<AABB> casters;
    CascadeFitParams params;
};

// Builds the scene on the first call and returns the same object afterwards. Callers fetch it
// ahead of their timed loop, so the construction is not measured.
const SetupScene& GetScene()
{
    static const SetupScene scene = []
    {
        SetupScene s;
        // A fixed seed gives the same boxes on every run of one build, which keeps timings
        // comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-80.0f, 80.0f);
        std::uniform_real_distribution<float> size(0.5f, 3.0f);
        // Centres fall in x from -80 to 80, y from 0.5 to 3 and z from -160 to 0, with half sizes
        // from 0.5 to 3. Boxes can therefore reach y = -2.5 or 6, beyond the receiver box's -1 to
        // 4.
        for (int i = 0; i < kCasterCount; ++i)
            s.casters.emplace_back(Vector3f(position(random), size(random), position(random) - 80.0f),
                                   Vector3f(size(random), size(random), size(random)));
        CascadeFitParams& p = s.params;
        p.fieldOfView = 60.0f;
        p.aspect = 16.0f / 9.0f;
        p.nearDistance = 0.3f;
        p.farDistance = 1000.0f;
        p.shadowDistance = 150.0f;
        p.cameraToWorld.SetTranslate(Vector3f(0.0f, 2.0f, 0.0f));
        Matrix4x4f projection, viewProjection, worldToCamera;
        projection.SetPerspective(p.fieldOfView, p.aspect, p.nearDistance, p.farDistance);
        // The camera matrix must be set before this. clipToWorld is the inverse of projection
        // times worldToCamera, so it takes clip-space points back to the world.
        InvertMatrix4x4Full(p.cameraToWorld, worldToCamera);
        MulMatrix4x4(projection, worldToCamera, viewProjection);
        InvertMatrix4x4Full(viewProjection, p.clipToWorld);
        // A quaternion holds the half angle, so 0.6 gives a turn of 1.2 radians, about 69 degrees,
        // around x. Sine and cosine of one angle keep it at unit length.
        const float c = std::cos(0.6f), sn = std::sin(0.6f);
        p.lightRotation = Quaternionf(sn, 0.0f, 0.0f, c);
        p.receiverBounds = MinMaxBox(Vector3f(-90.0f, -1.0f, -170.0f), Vector3f(90.0f, 4.0f, 10.0f));
        p.splits.cascadeCount = 4;
        // Four cascades need five edges. Each ratio is mapped onto the range from near plane to
        // shadow distance: 0.067 gives 0.3 + 149.7 * 0.067, about 10.3, and the edges come to 0.3,
        // 10.3, 30.2, 70.2 and 150.
        const float ratios[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
        for (int k = 0; k < 5; ++k)
        {
            p.splits.ratios[k] = ratios[k];
            p.splits.distances[k] = p.nearDistance + (p.shadowDistance - p.nearDistance) * ratios[k];
        }
        p.mapWidth = 4096;
        p.mapHeight = 4096;
        return s;
    }();
    return scene;
}

// Two opposite corners are enough for an axis-aligned box: centre 2 with half size 1 contributes 1
// and 3 on that axis. The fit benchmark calls this too, so both time the same union.
MinMaxBox UnionCasterBounds(const std::vector<AABB>& casters)
{
    MinMaxBox bounds;
    for (const AABB& box : casters)
    {
        bounds.Encapsulate(box.m_Center - box.m_Extent);
        bounds.Encapsulate(box.m_Center + box.m_Extent);
    }
    return bounds;
}

void BM_PlainCasterBoundsUnion(benchmark::State& state)
{
    const SetupScene& scene = GetScene();
    for (auto _ : state)
    {
        MinMaxBox bounds = UnionCasterBounds(scene.casters);
        // Makes the compiler produce the bounds; nothing else reads them, so the loop could
        // otherwise be dropped.
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}
BENCHMARK(BM_PlainCasterBoundsUnion);

void BM_FitFourCascades(benchmark::State& state)
{
    const SetupScene& scene = GetScene();
    // A private copy, because the shared scene is const and both the mode and the caster bounds
    // are written here.
    CascadeFitParams params = scene.params;
    params.projectionMode = int(state.range(0));
    CascadeFitResult result;
    for (auto _ : state)
    {
        // The union is inside the timed loop, so the plain union's time has to be subtracted to
        // see the cost of the fit itself.
        params.casterBounds = UnionCasterBounds(scene.casters);
        FitDirectionalCascades(params, result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}
// Registers two runs; the argument arrives through state.range(0) as the projection mode.
BENCHMARK(BM_FitFourCascades)->Arg(0)->Arg(1);

// The least a renderer can be for the set-up: it draws nothing, sits on layer 0 and reports one
// material, whose ID is filled in when the job scene is built.
class SetupCaster : public BaseRenderer
{
public:
    SetupCaster() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return material; }
    void UpdateTransformInfo() override {}

    InstanceID material = kInstanceIDNone;
};

// The same casters as renderers of one node list, all listed for a
// four-cascade directional light, with one material whose shader casts.
struct JobScene
{
    // SetGfxDevice receives this member's address, so the scene has to outlive every use of the
    // device.
    CountingDevice device;
    std::vector<SceneNode> nodes;
    // Nodes keep raw pointers to these renderers. Holding each through unique_ptr keeps its
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<SetupCaster>> renderers;
    std::vector<std::int32_t> casterIndices;
    CullingOutput output;
    ShadowedLight record;
    VisibleLight light;
};

JobScene& GetJobScene()
{
    // The engine start-up below must run once per process, while the benchmark library may enter a
    // benchmark function several times to settle its iteration count. The scene is not deleted, so
    // the pointers handed to the engine stay valid.
    static JobScene* s_JobScene = [] {
        const SetupScene& scene = GetScene();
        auto* world = new JobScene();
        // Classes are registered and initialised first because the CreateByClassID calls below
        // depend on them; the message table is created before post-initialisation and built after
        // it.
        RunStartupCallbacks();
        RegisterEngineClasses();
        InitializeAllClasses();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        SetGfxDevice(&world->device);
        if (!PropertyNameRegistry::Exists())
            PropertyNameRegistry::Create();
        InitBuiltinShaderParamNames();
        ShaderKeywordMap::Initialize();
        ShaderTagRegistry::Create();
        GlobalShaderState::Create();
        // Capabilities are written by hand, so they do not vary with the machine's graphics
        // hardware.
        DeviceCaps& caps = GetDeviceCaps();
        caps.isDesktopGL = true;
        caps.hasNativeShadowMap = true;
        caps.videoMemoryMB = 1024.0f;
        caps.maxRenderbufferSize = 4096;

        auto* quality = static_cast<QualitySettings*>(Object::CreateByClassID(
            QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerQualitySettings, quality);
        // Leaves a single quality level at index 0. The reference to it is taken after the push,
        // which could otherwise move the element.
        quality->GetLevels().clear();
        quality->GetLevels().push_back(QualitySetting());
        QualitySetting& level = quality->GetLevels()[0];
        level.shadows = 2;
        level.shadowCascades = 4;
        level.shadowProjection = 1;
        // The same distance as in the direct fit, so both paths cover the same depth range.
        level.shadowDistance = scene.params.shadowDistance;

        const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
        auto* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        // The vertex and fragment programs reuse one text, and the LightMode tag marks the pass as
        // the one for shadow casters.
        shader->SetScriptText("Shader \"Bench/Caster\" { SubShader { Pass { Tags { \"LightMode\"=\"ShadowCaster\" } "
                              "Program \"vp\" { " + program + " } Program \"fp\" { " + program + " } } } }",
                              0);
        const InstanceID material = Orvix::Material::CreateMaterial(shader, 0)->GetInstanceID();

        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        auto* transform = static_cast<Transform*>(
            Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform->Reset();
        AttachComponent(gameObject, *transform);
        // The light takes the rotation used by the direct fit, so both benchmarks project along
        // the same direction.
        transform->SetLocalRotation(scene.params.lightRotation);
        auto* sun = static_cast<Light*>(
            Object::CreateByClassID(Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        sun->Reset();
        sun->SetType(kLightDirectional);
        sun->SetShadows(kShadowsSoft);
        AttachComponent(gameObject, *sun);
        // Activation waits until transform and light are both attached, and Precalc until type,
        // shadows and rotation are set.
        gameObject.Activate();
        sun->Precalc();

        // Entry i of the nodes, of the index list and of the scene's boxes describes the same
        // caster, so the three must stay equal in length and order.
        for (int i = 0; i < kCasterCount; ++i)
        {
            world->renderers.push_back(std::make_unique<SetupCaster>());
            world->renderers.back()->material = material;
            SceneNode node;
            node.renderer = world->renderers.back().get();
            world->nodes.push_back(node);
            world->casterIndices.push_back(i);
        }
        // Buffer addresses are taken only after the loop, since a later push_back could move the
        // storage.
        world->output.sceneCullingInput.nodeLists[kCullDynamicRenderers] =
            RendererNodeList{scene.casters.data(), world->nodes.data(), kCasterCount};
        auto* data = new ShadowCullData();
        data->clipToWorld = scene.params.clipToWorld;
        data->viewWidth = 1920.0f;
        data->viewHeight = 1080.0f;
        data->shadowDistance = scene.params.shadowDistance;
        data->projectionNear = scene.params.nearDistance;
        data->projectionFar = scene.params.farDistance;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        // i / 2 picks the axis and the parity picks the sign, so plane 3 faces along -y. At 1e6
        // from the origin the planes lie far outside casters that stay within about 163 units on
        // each axis.
        for (int i = 0; i < 6; ++i)
            data->shadowFrustumPlanes[i] = Plane(axes[i / 2] * (i % 2 == 0 ? 1.0f : -1.0f), 1e6f);
        world->output.shadowCullData = data;
        world->record.casters[kCullDynamicRenderers] =
            IndexList(world->casterIndices.data(), kCasterCount, kCasterCount);
        world->light.light = sun;
        world->light.type = kLightDirectional;
        world->light.shadowData = &world->record;
        return world;
    }();
    return *s_JobScene;
}

void BM_ShadowJobFourCascades(benchmark::State& state)
{
    // Fetched before the loop, so engine start-up and scene building stay out of the timing.
    JobScene& world = GetJobScene();
    const SetupScene& scene = GetScene();
    int casters = 0;
    for (auto _ : state)
    {
        // Without a job scheduler the set-up runs at once on this thread.
        ShadowMapJobHeader* job = CreateShadowMapJob(world.output, world.light, scene.params.receiverBounds);
        if (job == nullptr)
        {
            // SkipWithError only marks the run as failed; the break is what leaves the loop before
            // the null job is read.
            state.SkipWithError("no shadow map job");
            break;
        }
        // Has to be read before the job is released below.
        casters = static_cast<int>(job->casters.size());
        benchmark::DoNotOptimize(job->worldToShadow);
        // Releasing in every iteration keeps jobs from piling up, and its cost is part of the
        // measured time.
        GetGfxDevice().ReleaseAsyncCommandArg(job);
    }
    // Shows how many casters the last job held; a figure under 1,000 means the job dropped some
    // and did less work than the item rate suggests.
    state.counters["casters"] = casters;
    state.SetItemsProcessed(state.iterations() * kCasterCount);
}
BENCHMARK(BM_ShadowJobFourCascades);
} // namespace

// Defines main, so it must stand outside the anonymous namespace.
BENCHMARK_MAIN();
