// The deferred shading G-buffer pass over 5,000 objects on the recording
// device (which draws nothing, so only the pass's own work is measured),
// beside the forward pass over the same list in the same run: the shader has
// one "DEFERRED" and one "FORWARDBASE" pass, so each pass draws every object
// once. The G-buffer pass also sets the stencil reference and the ambient
// harmonics per object; no render texture pool exists, so it draws into
// what is bound.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"
#include "Runtime/Lighting/Rendering/DeferredShading.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Lighting/Rendering/ForwardPass.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "bench/Support/QueuedListBench.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kObjectCount = 5000;

// Holds one list of objects and the inputs of both passes over it. The two contexts point to
// members of this scene, so it must not be moved or copied after construction.
struct GBufferScene
{
    GBufferScene()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GlobalShaderState::Create();
        // The shader keeps its deferred pass only with deferred shading on.
        GetDeviceCaps().supportsRenderingPath3 = true;

        const std::string program = "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" }";
        // Makes the text of one pass. Only the light mode differs between calls, so both passes
        // run the same programs and neither has the cheaper shader.
        auto pass = [&program](const char* mode)
        {
            return std::string("Pass { Tags { \"LightMode\"=\"") + mode + "\" } Program \"vp\" { " +
                   program + " } Program \"fp\" { " + program + " } } ";
        };
        shader = static_cast<Shader*>(Object::CreateByClassID(Shader::kClassID, kInstanceIDNone,
                                                              kMemShader, kCreateObjectDefault));
        // The device capability above has to be set before the script text is parsed, or the
        // deferred pass would not be kept and its objects would go to the leftovers.
        shader->SetScriptText("Shader \"Bench/GBuffer\" { SubShader { " + pass("Deferred") +
                                  pass("ForwardBase") + "} }",
                              0);
        UseFakeGpuPrograms(*shader->GetRuntimeShader());
        material = Orvix::Material::CreateMaterial(shader, 0);

        Orvix::GameObject& cameraObject =
            *CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
        camera = static_cast<Camera*>(cameraObject.QueryComponentExactClassID(Camera::kClassID));
        loop = camera->GetRenderLoop();
        RenderLoop::Prepare(*loop, false, false);

        // Every object uses the one material and shader, so the list holds no other kind of object
        // for either pass to handle.
        list = std::make_unique<BenchQueuedList>(kObjectCount, material, shader);
        // One offset more than there are objects, so that the last object has an end as well. All
        // are zero, so start and end are equal for each object and none of them has a light.
        lightOffsets.assign(kObjectCount + 1, 0u);
        context.loop = loop;
        context.objects = &list->objects;
        // The order is simply 0 to 4,999, so the G-buffer pass takes the objects as they stand in
        // the list and no sorting is measured.
        for (int i = 0; i < kObjectCount; ++i)
            context.sortedIndices.push_back(static_cast<std::uint32_t>(i));
        layers = BuildLayerStencilTable(0);

        // There are no light entries to point to, which fits the empty ranges given by the
        // offsets.
        objectLights.entries = nullptr;
        // Keeps the raw address of the vector's data, so lightOffsets must not be resized after
        // this.
        objectLights.offsets = lightOffsets.data();
        view.objectLights = &objectLights;
        view.worldToCamera.SetIdentity();
        view.renderRect = Rectf(0.0f, 0.0f, 64.0f, 64.0f);
        view.firstQueue = 0;
        view.lastQueue = 2501;
    }

    RecordingGfxDevice device;
    Shader* shader = nullptr;
    Orvix::Material* material = nullptr;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
    std::unique_ptr<BenchQueuedList> list;
    DeferredPassContext context;
    LayerStencilTable layers;
    std::vector<std::uint32_t> lightOffsets;
    ForwardObjectLights objectLights;
    // Stays empty: no lights are added to it, so the forward pass is given a list without lights.
    VisibleLightList lights;
    ForwardPassView view;
};

GBufferScene& Scene()
{
    // One scene serves both benchmarks, which is what gives them the same objects. It is built
    // before the timed loop of the first one and never deleted.
    static GBufferScene* s_Scene = new GBufferScene();
    return *s_Scene;
}

void BM_GBufferPass_5000Objects(benchmark::State& state)
{
    GBufferScene& scene = Scene();
    // Declared outside the loop so that it can still be counted after the last iteration.
    dynamic_array<QueuedRenderObject> leftovers(kMemTempAlloc);
    for (auto _ : state)
    {
        // Emptied before each pass, so the counter at the end shows the objects of the last pass
        // and not a sum over all iterations.
        leftovers.clear();
        bool leftoverReceivesShadows = false;
        // The bounds start inside out, with the minimum at plus and the maximum at minus infinity,
        // so the first point added sets both. With x = 3, min(inf, 3) and max(-inf, 3) both give
        // 3. If nothing is added, the minimum stays above the maximum.
        const float inf = std::numeric_limits<float>::infinity();
        Vector3f receiverMin(inf, inf, inf);
        Vector3f receiverMax = -receiverMin;
        // All targets start as null in each iteration, so no pass sees what an earlier one put
        // there.
        RenderTexture* targets[kGBufferTargetCount] = {};
        RenderGBufferPass(scene.context, nullptr, scene.layers, leftovers, leftoverReceivesShadows,
                          receiverMin, receiverMax, targets, false);
        // Marks the bounds as used, so that the compiler keeps the work behind them.
        benchmark::DoNotOptimize(receiverMax);
    }
    // Every object has a deferred pass: none may come back.
    state.counters["leftovers"] = static_cast<double>(leftovers.size());
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_GBufferPass_5000Objects)->Unit(benchmark::kMillisecond);

void BM_ForwardPass_SameList(benchmark::State& state)
{
    // The same scene as above, so the forward pass goes over the identical list with the same
    // material.
    GBufferScene& scene = Scene();
    for (auto _ : state)
        RenderForwardPass(scene.view, scene.list->objects, true, false, &scene.lights, false);
    // Counts objects as the G-buffer benchmark does, so the times per item of the two passes can
    // be compared directly.
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ForwardPass_SameList)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
